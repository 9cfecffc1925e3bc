// The lobby-list collector and "DV_GameList" (see game_list_manager.h).
#include "server/players/lobby/game_list_manager.h"

#include <algorithm>
#include <climits>
#include <thread>
#include <utility>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/lobby/lobby_thread.h"
#include "shared/text_case.h"

namespace {

// Marks a stamp after which nothing has been sent yet. It must be tested for equality before any
// arithmetic, because subtracting INT64_MIN from the clock would overflow.
constexpr int64_t kNever = INT64_MIN;

// The caller holds the manager's lock. An empty queue gives "", which the lobby sends read as a
// request for the full list, so the pass checks that something is queued before it joins.
std::string JoinLines(std::vector<std::string>& q) {
  std::string out;
  for (const std::string& id : q) out.append(id).append("\r\n");
  q.clear();
  return out;
}

// The gap must be exceeded, not just reached: with a stamp of 5000 and a gap of 1000, 6000 is too
// early and 6001 is due.
bool Due(int64_t now, int64_t stamp, int64_t gap) { return stamp == kNever || now - stamp > gap; }

std::mutex g_threadMu;
std::jthread* g_thread = nullptr;  // guarded by g_threadMu

}  // namespace

// Requires Lock. An ID already waiting keeps its first place and spelling, so a game that changes
// many times between batches is sent once.
void TGameListManager::AddOnce(std::vector<std::string>& Queue, std::string_view Game) {
  for (const std::string& id : Queue)
    if (SameText(id, Game)) return;
  Queue.emplace_back(Game);
}

void TGameListManager::UpdateRingGame(std::string_view Game) {
  // Counted before the ID is queued, so whoever takes the ID from the queue already sees this
  // change in the count.
  RingGameLobbyChanged();
  std::lock_guard lock(Lock);
  AddOnce(RingGameQueue, Game);
  Work.Signal();
}
void TGameListManager::UpdateTournament(std::string_view Game) {
  TournamentLobbyChanged();
  std::lock_guard lock(Lock);
  AddOnce(TournamentQueue, Game);
  Work.Signal();
}
// No change is counted here, since the kept lobby lists do not hold the player packets.
void TGameListManager::UpdateTournamentPlayers(std::string_view Game) {
  std::lock_guard lock(Lock);
  AddOnce(TournamentPlayersQueue, Game);
  Work.Signal();
}
void TGameListManager::UpdateTournamentWaiters(std::string_view Game) {
  std::lock_guard lock(Lock);
  AddOnce(TournamentWaitersQueue, Game);
  Work.Signal();
}

bool TGameListManager::RefreshRingGameList() {
  std::lock_guard lock(Lock);
  return FRefreshRingGameList;
}
void TGameListManager::SetRefreshRingGameList(bool Value) {
  if (Value) RingGameLobbyChanged();
  std::lock_guard lock(Lock);
  FRefreshRingGameList = Value;
  // Emptied for false as well: the thread clears the flag just before it builds the full list,
  // which covers the IDs queued until then.
  RingGameQueue.clear();
  if (Value) Work.Signal();
}
bool TGameListManager::RefreshTournamentList() {
  std::lock_guard lock(Lock);
  return FRefreshTournamentList;
}
void TGameListManager::SetRefreshTournamentList(bool Value) {
  if (Value) TournamentLobbyChanged();
  std::lock_guard lock(Lock);
  FRefreshTournamentList = Value;
  TournamentQueue.clear();
  if (Value) Work.Signal();
}

bool TGameListManager::RingGamesQueued() {
  std::lock_guard lock(Lock);
  return !RingGameQueue.empty();
}
bool TGameListManager::TournamentsQueued() {
  std::lock_guard lock(Lock);
  return !TournamentQueue.empty();
}
bool TGameListManager::PlayersQueued() {
  std::lock_guard lock(Lock);
  return !TournamentPlayersQueue.empty();
}
bool TGameListManager::WaitersQueued() {
  std::lock_guard lock(Lock);
  return !TournamentWaitersQueue.empty();
}

std::string TGameListManager::RingGameList() {
  std::lock_guard lock(Lock);
  return JoinLines(RingGameQueue);
}
std::string TGameListManager::TournamentList() {
  std::lock_guard lock(Lock);
  return JoinLines(TournamentQueue);
}

void TGameListManager::BroadcastTournamentPlayers() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(Lock);
    // The swap leaves an empty queue behind, so an ID arriving during the sends below is kept for
    // the next batch.
    ids.swap(TournamentPlayersQueue);
  }
  // Sent after the lock is left: producers never wait for the sessions.
  for (const std::string& id : ids) SendPlayerInfo(id, "T");
}

void TGameListManager::BroadcastTournamentWaiters() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(Lock);
    ids.swap(TournamentWaitersQueue);
  }
  for (const std::string& id : ids) SendWaiting(id, "T");
}

void TGameListManager::Reset() {
  // A start: the kept full lists are built again at their next read.
  RingGameLobbyChanged();
  TournamentLobbyChanged();
  DropLobbyLists();
  // Taken only after the drop, which may wait for a running batch; producers are not held up
  // meanwhile.
  std::lock_guard lock(Lock);
  RingGameQueue.clear();
  TournamentQueue.clear();
  TournamentPlayersQueue.clear();
  TournamentWaitersQueue.clear();
  FRefreshRingGameList = FRefreshTournamentList = false;
}

TGameListManager& GameListManager() {
  // Never deleted, so threads still running at process exit can use it.
  static TGameListManager* m = new TGameListManager;
  return *m;
}

// One pass on the lobby thread. For each list a full refresh goes before queued IDs, and a stamp
// moves only after its send has returned.
void GameListThreadPass(TGameListStamps& S) {
  if (!S.Started) {
    S.Ring = S.Tournament = S.Players = S.Waiters = kNever;
    S.Started = true;
  }
  TGameListManager& m = GameListManager();
  int64_t t = Clock().NowMs();
  if (Due(t, S.Ring, 1000)) {
    if (m.RefreshRingGameList()) {
      // Cleared before the send: a change made while the list goes out stays queued, whereas
      // clearing afterwards would discard it.
      m.SetRefreshRingGameList(false);
      SendRingGameLobby("");
      S.Ring = t;
    } else if (m.RingGamesQueued()) {
      SendRingGameLobby(m.RingGameList());
      S.Ring = t;
    }
  }
  if (Due(t, S.Tournament, 1000)) {
    if (m.RefreshTournamentList()) {
      m.SetRefreshTournamentList(false);
      SendTournamentLobby("");
      S.Tournament = t;
    } else if (m.TournamentsQueued()) {
      SendTournamentLobby(m.TournamentList());
      S.Tournament = t;
    }
  }
  if (Due(Clock().NowMs(), S.Players, 5000) && m.PlayersQueued()) {
    m.BroadcastTournamentPlayers();
    S.Players = t;
  }
  if (Due(t, S.Waiters, 1000) && m.WaitersQueued()) {
    m.BroadcastTournamentWaiters();
    S.Waiters = t;
  }
}

int64_t GameListNextWaitMs(const TGameListStamps& S) {
  if (!S.Started) return 0;
  TGameListManager& m = GameListManager();
  const int64_t now = Clock().NowMs();
  int64_t wait = -1;
  // A batch is due once its gap has passed since the last one went out.
  auto due = [&](bool pending, int64_t stamp, int64_t gap) {
    if (!pending) return;
    // The added 1 matches the strict test in Due. With stamp 5000, gap 1000 and now 5300 the wait
    // is 701; without it the thread would wake at 6000 and find nothing due.
    const int64_t w = stamp == kNever ? 0 : std::max<int64_t>(0, stamp + gap + 1 - now);
    if (wait < 0 || w < wait) wait = w;
  };
  due(m.RefreshRingGameList() || m.RingGamesQueued(), S.Ring, 1000);
  due(m.RefreshTournamentList() || m.TournamentsQueued(), S.Tournament, 1000);
  due(m.PlayersQueued(), S.Players, 5000);
  due(m.WaitersQueued(), S.Waiters, 1000);
  return wait;
}

void StartGameListThread() {
  std::lock_guard lock(g_threadMu);
  // A second start while the thread exists does nothing.
  if (g_thread != nullptr) return;
  // From now on every change reaches the readers in a batch of the thread:
  // a login may take the full lists its last pass built.
  KeepLobbyListsByThread(true);
  g_thread = new std::jthread([](std::stop_token Stop) {
    NameThread("DV_GameList");
    TGameListStamps stamps;
    TGameListManager& m = GameListManager();
    while (!Stop.stop_requested()) {
      // Read before the pass, so a change signalled during it is not slept through.
      const uint64_t seen = m.Work.Seen();
      int64_t wait = 25;  // after an error: as before, a short pause
      try {
        GameListThreadPass(stamps);
        wait = GameListNextWaitMs(stamps);
      } catch (const std::exception& e) {
        lobby_thread::LogLoopError("GameListThread error: ", "GameListhread", e.what());
      }
      m.Work.Wait(Stop, seen, wait);
    }
  });
}

void StopGameListThread() {
  std::jthread* t = nullptr;
  {
    std::lock_guard lock(g_threadMu);
    // Taken out under the lock but joined outside it; a second stop finds null and returns.
    t = std::exchange(g_thread, nullptr);
  }
  if (t == nullptr) return;
  t->request_stop();
  t->join();
  delete t;
  // Only after the join, when no pass can run any more; readers then rebuild a changed list
  // themselves.
  KeepLobbyListsByThread(false);
}
