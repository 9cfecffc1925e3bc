/*
 * Keyed calls use binary search over a vector sorted by CompareText, while calls given an object
 * scan the entries by pointer. An object is opened while the list's mutex is still held, so a
 * removal through the list cannot delete it between being found and being counted. Removals note
 * under the mutex what FreeNow left to them and delete it after the lock's scope has ended.
 */
#include "server/core/dv_object_list.h"

#include <algorithm>
#include <memory>

#include "shared/text_case.h"

namespace {

// The searches and the insert positions must share this one order; an entry placed by another
// comparison could be missed by Find.
bool KeyBefore(const DVListEntry& e, std::string_view key) { return CompareText(e.Key, key) < 0; }

// Deletes objects whose FreeNow answered true, after the list's mutex is left.
void DeleteAll(std::vector<DVObject*>& doomed) {
  for (DVObject* o : doomed) delete o;
  doomed.clear();
}

}  // namespace

DVObjectList::~DVObjectList() { Clear(false); }

// The caller holds CS. lower_bound may land on a greater key, hence the second comparison: with
// keys "a" and "c", a search for "b" stops at "c" and answers 2, the size.
size_t DVObjectList::Find(std::string_view key) const {
  auto it = std::lower_bound(KeyList.begin(), KeyList.end(), key, KeyBefore);
  if (it != KeyList.end() && CompareText(it->Key, key) == 0) return it - KeyList.begin();
  return KeyList.size();
}

size_t DVObjectList::FindObject(const DVObject* obj) const {
  auto it = std::find_if(KeyList.begin(), KeyList.end(),
                         [obj](const DVListEntry& e) { return e.Obj == obj; });
  return it - KeyList.begin();
}

bool DVObjectList::IsObject(std::string_view key) const {
  try {
    std::lock_guard g(CS);
    return Find(key) < KeyList.size();
  } catch (...) {
    return false;
  }
}

bool DVObjectList::AddKeyObject(std::string_view key, DVObject* obj) {
  try {
    std::lock_guard g(CS);
    auto it = std::lower_bound(KeyList.begin(), KeyList.end(), key, KeyBefore);
    if (it != KeyList.end() && CompareText(it->Key, key) == 0) return false;
    // Inserting where lower_bound stopped keeps the order without a sort. If memory runs out here
    // the list is unchanged, so answering false truthfully leaves the object with the caller.
    KeyList.insert(it, DVListEntry{std::string(key), obj});
    return true;
  } catch (...) {
    return false;
  }
}

DVObject* DVObjectList::OpenKey(std::string_view key) {
  try {
    std::lock_guard g(CS);
    size_t i = Find(key);
    if (i >= KeyList.size()) return nullptr;
    DVObject* o = KeyList[i].Obj;
    return o && o->OpenObj() ? o : nullptr;
  } catch (...) {
    return nullptr;
  }
}

DVObject* DVObjectList::OpenIndex(int index) {
  try {
    std::lock_guard g(CS);
    if (index < 0 || static_cast<size_t>(index) >= KeyList.size()) return nullptr;
    DVObject* o = KeyList[index].Obj;
    return o && o->OpenObj() ? o : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool DVObjectList::OpenListed(const DVObject* obj) {
  if (!obj) return false;
  try {
    std::lock_guard g(CS);
    size_t i = FindObject(obj);
    return i < KeyList.size() && KeyList[i].Obj->OpenObj();
  } catch (...) {
    return false;
  }
}

std::string DVObjectList::GetKeyList() const {
  try {
    std::lock_guard g(CS);
    std::string out;
    for (const auto& e : KeyList) {
      out += e.Key;
      out += "\r\n";
    }
    return out;
  } catch (...) {
    return {};
  }
}

bool DVObjectList::RemoveKey(std::string_view key) {
  std::vector<DVObject*> doomed;
  bool removed = false;
  try {
    std::lock_guard g(CS);
    size_t i = Find(key);
    if (i < KeyList.size() && KeyList[i].Obj) {
      // Room is made before the kill because FreeNow answers true only once: a push_back that
      // threw afterwards would lose that answer and leak the object.
      doomed.reserve(1);
      if (KeyList[i].Obj->FreeNow()) doomed.push_back(KeyList[i].Obj);
      KeyList.erase(KeyList.begin() + i);
      removed = true;
    }
  } catch (...) {
    removed = false;
  }
  DeleteAll(doomed);
  return removed;
}

bool DVObjectList::RemoveObject(DVObject* obj) {
  if (!obj) return false;
  bool removed = false;
  bool freeIt = false;
  try {
    std::lock_guard g(CS);
    // The kill comes before the search so that an unlisted object is killed too. The answer is
    // kept outside the lock's scope, for the delete after it.
    freeIt = obj->FreeNow();
    size_t i = FindObject(obj);
    if (i < KeyList.size()) {
      KeyList.erase(KeyList.begin() + i);
      removed = true;
    }
  } catch (...) {
    removed = false;
  }
  if (freeIt) delete obj;
  return removed;
}

bool DVObjectList::ResortObject(DVObject* obj, std::string_view newKey) {
  if (!obj) return false;
  try {
    std::lock_guard g(CS);
    size_t i = FindObject(obj);
    if (i >= KeyList.size()) return true;
    // When only the letter case changes, this finds the object's own entry, which is no clash.
    size_t clash = Find(newKey);
    // Two entries under one key would make one of them unreachable.
    if (clash < KeyList.size() && KeyList[clash].Obj != obj) return false;
    std::string key(newKey);  // allocate before changing anything
    KeyList.erase(KeyList.begin() + i);
    // The position is searched after the erase, which shifts later entries down: moving "a" to "d"
    // among "a", "b", "c" needs position 2, not 3.
    auto it = std::lower_bound(KeyList.begin(), KeyList.end(), key, KeyBefore);
    KeyList.insert(it, DVListEntry{std::move(key), obj});  // capacity kept: no throw
    return true;
  } catch (...) {
    return false;
  }
}

void DVObjectList::Clear(bool /*force*/) {
  std::vector<DVObject*> doomed;
  try {
    std::lock_guard g(CS);
    // Should this allocation fail, no object has been killed yet and the list stays as it was.
    doomed.reserve(KeyList.size());
    for (auto& e : KeyList)
      if (e.Obj && e.Obj->FreeNow()) doomed.push_back(e.Obj);
    KeyList.clear();
  } catch (...) {
  }
  DeleteAll(doomed);
}

int DVObjectList::Count() const {
  try {
    std::lock_guard g(CS);
    return static_cast<int>(KeyList.size());
  } catch (...) {
    return 0;
  }
}

// CS is still locked on return, and the same thread must unlock it, once for each call; DVListLock
// pairs the two.
const std::vector<DVListEntry>& DVObjectList::LockList() {
  CS.lock();
  return KeyList;
}

void DVObjectList::UnlockList() { CS.unlock(); }
