// TGUIUpdate: a queue of grid-row refresh requests for the admin consoles,
// and the five global queues, one per producing area.
//
// A request line is Command "=" Key: "Add" (a row for Key was created), "Del"
// (removed), "Ref" (changed), "Pause" and "Resume" with the key "*" (around a
// change that touches many rows at once). Lines leave first in, first out. A
// "Ref" for a key that already has a "Ref" waiting is dropped (one refresh
// shows the latest state); every other line is kept, repeats included.
//
// Producers are any thread (game, connection and console threads); the only
// consumer is the GUI thread, which drains the five queues once a second in
// the order AccountsGUIUpdate, AdminConnectionsQueue, SessionsGUIUpdate,
// RingGameUpdateQueue, TournamentUpdateQueue.
//
// Thread safety: every method is safe from any thread. Lock (a plain mutex:
// every session thread adds a "Ref" per message it sends, so the hold is kept
// to the queue operation itself, the line and the folded key being made
// before it) guards Queue and pendingRefs_. Invariant: pendingRefs_ holds the
// folded key of exactly the "Ref" lines in Queue.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>


class TGUIUpdate {
 public:
  TGUIUpdate() = default;
  TGUIUpdate(const TGUIUpdate&) = delete;
  TGUIUpdate& operator=(const TGUIUpdate&) = delete;

  void QueueAdd(std::string_view Command, std::string_view Key);
  int QueueCount() const;
  // Pops the oldest line into Command (text before its first "=") and Key
  // (the rest). False, with both set empty, when the queue is empty.
  bool QueueNext(std::string& Command, std::string& Key);

 private:
  mutable std::mutex Lock;
  std::deque<std::string> Queue;
  std::unordered_set<std::string> pendingRefs_;
};

// The grid queues of accounts, admin sessions, player sessions, ring games
// and tournaments.
extern TGUIUpdate AccountsGUIUpdate;
extern TGUIUpdate AdminConnectionsQueue;
extern TGUIUpdate SessionsGUIUpdate;
extern TGUIUpdate RingGameUpdateQueue;
extern TGUIUpdate TournamentUpdateQueue;
