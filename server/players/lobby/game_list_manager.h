// The lobby lists: changed ring-game and tournament IDs are collected and
// sent in batches by "DV_GameList", at most once a second per list (tournament
// player lists every five seconds), or as a full list when something happened
// that an update cannot express (a game closed, games put on or off line).
//
// Four stamps (ring list, tournament list, tournament players, tournament
// waiting lists) move only when something is sent, so the first change after
// a quiet second goes out at once; later changes within the same second
// wait and go out together. Between batches the thread sleeps until the
// next one is due or a change arrives: with nothing queued it never wakes.
//
// Thread safety: `Lock` guards every field. Producers (table and tournament
// threads, console, API) call the Update and Refresh members from any thread;
// the thread is the only consumer. The ring and tournament lobby lists are
// taken out under the lock and sent after it is released; the tournament
// player and waiting lists are copied out under the lock and sent after it
// is released too. Stamps run on the 64-bit monotonic clock (clock.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/players/lobby/lobby_thread.h"

class TGameListManager {
 public:
  void UpdateRingGame(std::string_view Game);
  void UpdateTournament(std::string_view Game);
  void UpdateTournamentPlayers(std::string_view Game);
  void UpdateTournamentWaiters(std::string_view Game);
  bool RefreshRingGameList();
  // Stores the value and empties the ring queue (the full list covers it).
  void SetRefreshRingGameList(bool Value);
  bool RefreshTournamentList();
  void SetRefreshTournamentList(bool Value);
  bool RingGamesQueued();
  bool TournamentsQueued();
  bool PlayersQueued();
  bool WaitersQueued();
  // The queued IDs, one per line in queue order; the queue emptied.
  std::string RingGameList();
  std::string TournamentList();
  // Send each queued tournament's PlayerInfo / Waiting packet to its lobby
  // viewers and empty the queue.
  void BroadcastTournamentPlayers();
  void BroadcastTournamentWaiters();
  // Empties everything (game-server start).
  void Reset();
  // Signalled by every change the thread has to send.
  lobby_thread::TWork Work;

 private:
  static void AddOnce(std::vector<std::string>& Queue, std::string_view Game);
  std::mutex Lock;
  // Guarded by Lock.
  std::vector<std::string> RingGameQueue, TournamentQueue, TournamentPlayersQueue, TournamentWaitersQueue;
  bool FRefreshRingGameList = false;
  bool FRefreshTournamentList = false;
};

// The one manager (lives for the process).
TGameListManager& GameListManager();

// The thread's pacing, as one pass over four stamps (tests drive it).
struct TGameListStamps {
  int64_t Ring = 0, Tournament = 0, Players = 0, Waiters = 0;
  bool Started = false;
};
void GameListThreadPass(TGameListStamps& Stamps);
// Milliseconds until the next queued batch is due after a pass (0: now), or
// -1 when nothing is queued.
int64_t GameListNextWaitMs(const TGameListStamps& Stamps);

void StartGameListThread();
void StopGameListThread();
