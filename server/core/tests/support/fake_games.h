// Ring tables and tournaments with plain public fields, for tests of the
// core's walks over RingGameList() and TournamentList() (and of anything else
// that reaches tables through the list interfaces). Each records the calls it
// receives; a test adds them to the lists and clears the lists afterwards.
//
// Thread safety: the recorded fields are atomics or guarded by mu, so a test
// may run the timer or the status refresh on another thread.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/core/tests/support/tournament_stub.h"

class FakeRingGame : public TRingGameIntf {
 public:
  explicit FakeRingGame(std::string ID, TRingStatus Status = rsClosed, int Seated = 0)
      : id(std::move(ID)), status(Status), players(Seated) {}
  std::string GameID() const override { return id; }
  TRingStatus GameStatus() const override { return status; }
  std::string Password() const override { return password; }
  int Players() const override { return players; }
  bool AutoStart() const override { return autoStart; }
  std::string Validate() const override { return invalid; }
  void StartGame(std::string_view Source) override {
    std::lock_guard<std::mutex> l(mu);
    started.emplace_back(Source);
  }
  void StopGameNow(std::string_view Source) override {
    std::lock_guard<std::mutex> l(mu);
    stopped.emplace_back(Source);
    if (closeOnStop) status = rsClosed;
  }

  std::string id, password, invalid;
  std::atomic<TRingStatus> status;
  std::atomic<int> players;
  bool autoStart = false;
  // A told table closes at once, as a real one with nobody seated does; a
  // test that plays the table's own close clears it.
  bool closeOnStop = true;
  mutable std::mutex mu;
  std::vector<std::string> started, stopped;  // sources, guarded by mu
};

class FakeTournament : public TTournamentStub {
 public:
  explicit FakeTournament(std::string ID, TTrnyStatus Status = tsClosed) : id(std::move(ID)), status(Status) {}
  std::string GameID() const override {
    if (throws) throw std::runtime_error("broken");
    return id;
  }
  TTrnyStatus GameStatus() const override { return status; }
  std::string Password() const override { return password; }
  void QueueAdd(std::string_view) override {}
  void StartGame(std::string_view Source) override {
    std::lock_guard<std::mutex> l(mu);
    started.emplace_back(Source);
  }
  void StopGame(std::string_view Source) override {
    std::lock_guard<std::mutex> l(mu);
    stopped.emplace_back(Source);
    if (closeOnStop) status = tsClosed;
  }
  bool AutoStart() const override { return autoStart; }
  std::string Validate() const override { return invalid; }
  int PlayersRemaining() const override { return remaining; }
  std::string StartTime() const override { return start; }
  int StartTimeHold() const override { return hold; }
  int MinPlayers() const override { return min; }
  int RegMinutes() const override { return regMinutes; }
  int RecurMinutes() const override { return recur; }
  int WaitCount() const override { return count; }
  bool PreRegistration() const override { return preRegistration; }
  bool PreRegPeriod() const override { return preRegPeriod; }
  void SetPreRegPeriod(bool v) override { preRegPeriod = v; }
  int StartMinutes() const override { return minutes; }
  void SetStartMinutes(int v) override { minutes = v; }
  void SetStopReset(bool v) override { stopReset = v; }
  void SetStartReason(TStartReason v) override { reason = v; }
  void SetNextStartTime() override { ++nextStarts; }
  void UnregisterPlayers() override { ++unregisters; }
  void SetLobbyPacket() override { ++lobbyPackets; }
  void TimerCallback(std::string_view Timer, int Count) override {
    std::lock_guard<std::mutex> l(mu);
    timerCallbacks.push_back(std::string(Timer) + "=" + std::to_string(Count));
  }

  std::string id, password, invalid, start = "0000-00-00 00:00";
  std::atomic<TTrnyStatus> status;
  bool autoStart = false, throws = false, preRegistration = false, preRegPeriod = false, stopReset = false;
  bool closeOnStop = true;  // as FakeRingGame
  int remaining = 0, hold = 0, min = 2, regMinutes = 0, recur = 0, count = 0, minutes = 0;
  int nextStarts = 0, unregisters = 0, lobbyPackets = 0;
  TStartReason reason = srNone;
  mutable std::mutex mu;
  std::vector<std::string> started, stopped, timerCallbacks;  // guarded by mu
};
