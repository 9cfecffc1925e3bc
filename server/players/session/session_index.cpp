/*
 * Maps folded string keys to sorted buckets of session pointers and turns a key into opened
 * handles. Writers fold the key, take the one mutex, edit a bucket through Insert or Erase and
 * apply the returned number to the atomic counts, which is how AnyWatchers and AnyNames follow the
 * table and name maps; the viewer map has no count. Look-ups take the same mutex, call OpenObj on
 * entries of a single bucket and hand back those that opened.
 */
#include "server/players/session/session_index.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "server/players/session/player_session.h"
#include "shared/text_case.h"

namespace session_index {
namespace {

// ID is a copy, so ordering a bucket never reads the session. S is a plain pointer that keeps
// nothing alive.
struct TEntry {
  std::string ID;
  TPlayerSession* S;
};
using TBucket = std::vector<TEntry>;

struct TIndex {
  std::mutex mu;
  std::unordered_map<std::string, TBucket> byTable;  // guarded by mu
  std::unordered_map<std::string, TBucket> byName;   // guarded by mu
  std::unordered_map<std::string, TBucket> byView;   // guarded by mu
};

// Never destroyed: sessions may be freed by static destructors at exit.
TIndex& Index() {
  static TIndex* index = new TIndex;
  return *index;
}

// Returns the entries added (0 or 1).
size_t Insert(TBucket& b, const std::string& ID, TPlayerSession* S) {
  // Text order: "A2" lands between "A1" and "A3", but "10" sorts before "9". The duplicate scan
  // covers equal IDs only, so a session must be passed with the same ID each time.
  auto it = std::lower_bound(b.begin(), b.end(), ID, [](const TEntry& e, const std::string& id) { return e.ID < id; });
  for (auto j = it; j != b.end() && j->ID == ID; ++j)
    if (j->S == S) return 0;
  b.insert(it, TEntry{ID, S});
  return 1;
}

// Returns the entries removed.
size_t Erase(std::unordered_map<std::string, TBucket>& m, const std::string& key, TPlayerSession* S) {
  auto it = m.find(key);
  if (it == m.end()) return 0;
  auto& b = it->second;
  size_t before = b.size();
  // Matches by pointer, so callers need no ID, at the price of scanning the whole bucket.
  b.erase(std::remove_if(b.begin(), b.end(), [S](const TEntry& e) { return e.S == S; }), b.end());
  size_t removed = before - b.size();
  // The number removed is taken first because erasing the map entry leaves b dangling.
  if (b.empty()) m.erase(it);
  return removed;
}

}  // namespace

void AddWatcher(TPlayerSession* S, const std::string& ID, std::string_view Key) {
  std::string k = FoldCase(Key);
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  // A repeated add returns 0, so adding a watcher twice under one key counts 1 and a single
  // RemoveWatcher brings it back to 0.
  counts::tableEntries += Insert(ix.byTable[k], ID, S);
}

void RemoveWatcher(TPlayerSession* S, std::string_view Key) {
  std::string k = FoldCase(Key);
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  counts::tableEntries -= Erase(ix.byTable, k, S);
}

void SetName(TPlayerSession* S, const std::string& ID, std::string_view OldName, std::string_view NewName) {
  std::string o = FoldCase(OldName), n = FoldCase(NewName);
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  if (!OldName.empty()) counts::nameEntries -= Erase(ix.byName, o, S);
  if (!NewName.empty()) counts::nameEntries += Insert(ix.byName[n], ID, S);
}

void SetViewing(TPlayerSession* S, const std::string& ID, std::string_view OldKey, std::string_view NewKey) {
  std::string o = FoldCase(OldKey), n = FoldCase(NewKey);
  // Compares folded keys, so a change of case alone leaves the entry where it is.
  if (o == n) return;
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  if (!OldKey.empty()) Erase(ix.byView, o, S);
  if (!NewKey.empty()) Insert(ix.byView[n], ID, S);
}

// Walks every bucket of the three maps because it is not told the keys; the cost grows with the
// whole index, and the mutex is held throughout.
void RemoveSession(TPlayerSession* S) {
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  for (auto* m : {&ix.byTable, &ix.byName, &ix.byView}) {
    size_t removed = 0;
    for (auto it = m->begin(); it != m->end();) {
      auto& b = it->second;
      size_t before = b.size();
      b.erase(std::remove_if(b.begin(), b.end(), [S](const TEntry& e) { return e.S == S; }), b.end());
      removed += before - b.size();
      it = b.empty() ? m->erase(it) : std::next(it);
    }
    if (m == &ix.byTable) counts::tableEntries -= removed;
    if (m == &ix.byName) counts::nameEntries -= removed;
  }
}


namespace {

std::vector<DVHandle<TPlayerSession>> OpenBucket(std::unordered_map<std::string, TBucket> TIndex::*Map,
                                                 std::string_view Key) {
  std::vector<DVHandle<TPlayerSession>> out;
  std::string k = FoldCase(Key);
  TIndex& ix = Index();
  // Taken after out is declared, so if an exception unwinds, the mutex is left before the handles
  // in out are released.
  std::lock_guard lock(ix.mu);
  auto& m = ix.*Map;
  auto it = m.find(k);
  if (it == m.end()) return out;
  out.reserve(it->second.size());
  for (const TEntry& e : it->second)
    if (e.S->OpenObj()) out.push_back(DVHandle<TPlayerSession>::Adopt(e.S));
  return out;
}

}  // namespace

std::vector<DVHandle<TPlayerSession>> OpenWatchers(std::string_view Key) { return OpenBucket(&TIndex::byTable, Key); }

std::vector<DVHandle<TPlayerSession>> OpenViewers(std::string_view Key) { return OpenBucket(&TIndex::byView, Key); }

DVHandle<TPlayerSession> OpenFirstByName(std::string_view Name) {
  if (Name.empty()) return {};
  std::string k = FoldCase(Name);
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  auto it = ix.byName.find(k);
  if (it == ix.byName.end()) return {};
  // Stops at the first session that opens: if the first of three entries is killed, the second is
  // returned and the third is not touched.
  for (const TEntry& e : it->second)
    if (e.S->OpenObj()) return DVHandle<TPlayerSession>::Adopt(e.S);
  return {};
}

std::vector<DVHandle<TPlayerSession>> OpenAllByName(std::string_view Name) {
  std::vector<DVHandle<TPlayerSession>> out;
  if (Name.empty()) return out;
  std::string k = FoldCase(Name);
  TIndex& ix = Index();
  std::lock_guard lock(ix.mu);
  auto it = ix.byName.find(k);
  if (it == ix.byName.end()) return out;
  for (const TEntry& e : it->second)
    if (e.S->OpenObj()) out.push_back(DVHandle<TPlayerSession>::Adopt(e.S));
  return out;
}

}  // namespace session_index
