// A tournament that answers every player-side read with an empty value, for
// tests that need only a few of TTournamentIntf's members: derive and
// override what the test looks at.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/core/tournament_services.h"

// Acts as a tournament without tables, players, costs or rights, so a derived fake overrides only
// what its test needs, as FakeTournament does. GameID, GameStatus and Password have no answer here
// and are left to the derived class. Calls that would change something are dropped, so nothing is
// remembered between calls.
class TTournamentStub : public TTournamentIntf {
 public:
  void QueueAdd(std::string_view) override {}
  void StartGame(std::string_view) override {}
  void StopGame(std::string_view) override {}
  // Null matches the table count of 0 below: a loop bounded by GetTableCount never asks for a
  // table. Code that fetches one directly must expect null.
  std::shared_ptr<TTourneyTableIntf> GetTable(int) const override { return nullptr; }
  int GetTableCount() const override { return 0; }
  int TablesRemaining() const override { return 0; }
  // Seat and waiting position are 0 for every name, so no player is ever found here.
  int IsSeated(std::string_view, int) const override { return 0; }
  std::string SeatedTable(std::string_view) const override { return {}; }
  int WaitPosition(std::string_view) const override { return 0; }
  int WaitCount() const override { return 0; }
  int WaitLanguage(std::string_view) const override { return 0; }
  bool PlayerPaid(std::string_view) const override { return false; }
  bool IsSitnGo() const override { return false; }
  std::string ShortMix() const override { return {}; }
  std::string GetInfoPacket(std::string_view, int) const override { return {}; }
  std::string GetLobbyPacket(int) const override { return {}; }
  std::string GetPlayerPacket() const override { return {}; }
  std::string GetWaitPacket() const override { return {}; }
  // This is the only yes-or-no answer that is true; the others are false.
  bool PrimaryCurrency() const override { return true; }
  // Buy-in, entry fee and both rebuy amounts are zero, so sums built on them stay zero.
  TMoney BuyIn() const override { return 0; }
  TMoney EntryFee() const override { return 0; }
  TMoney RebuyCost() const override { return 0; }
  TMoney RebuyFee() const override { return 0; }
  bool CanResign() const override { return false; }
  std::string PermObserverChat() const override { return {}; }
  std::string PermPlayerChat() const override { return {}; }
  std::string TableColorOn() const override { return {}; }
  std::string TableColorOff() const override { return {}; }
  std::string PermObserve() const override { return {}; }
  std::string PermRegister() const override { return {}; }
  std::string PermUnregister() const override { return {}; }
  bool PrivateGame() const override { return false; }
  int32_t StartCode() const override { return 0; }
  int32_t RebuyLevels() const override { return 0; }
  bool AddOnPeriod() const override { return false; }
  bool RebuyPeriod() const override { return false; }
  std::string Ticket() const override { return {}; }
  bool TicketRequired() const override { return false; }
  bool TicketFunded() const override { return false; }
  bool UnregLogout() const override { return false; }
  // An empty JSON array, so a caller that embeds or parses the counts still gets valid JSON; the
  // packet getters above return an empty text, which is not JSON.
  std::string PlayerCounts() const override { return "[]"; }
  // The core's walks and schedule tick.
  bool AutoStart() const override { return false; }
  std::string Validate() const override { return {}; }
  int PlayersRemaining() const override { return 0; }
  // The all-zero date keeps the usual shape of a date text, and FakeTournament starts with the
  // same value.
  std::string StartTime() const override { return "0000-00-00 00:00"; }
  int StartTimeHold() const override { return 0; }
  // The minimum is 0 here, while FakeTournament starts with 2; a test that depends on a minimum
  // must set its own.
  int MinPlayers() const override { return 0; }
  int RegMinutes() const override { return 0; }
  int RecurMinutes() const override { return 0; }
  bool PreRegistration() const override { return false; }
  bool PreRegPeriod() const override { return false; }
  // The value is discarded: after SetPreRegPeriod(true), PreRegPeriod still answers false. A test
  // that follows this state needs an override of both, backed by a field.
  void SetPreRegPeriod(bool) override {}
  int StartMinutes() const override { return 0; }
  // Likewise, StartMinutes stays 0 whatever is set, so a countdown kept through this pair does not
  // advance.
  void SetStartMinutes(int) override {}
  void SetStopReset(bool) override {}
  void SetStartReason(TStartReason) override {}
  void SetNextStartTime() override {}
  void UnregisterPlayers() override {}
  void SetLobbyPacket() override {}
  void TimerCallback(std::string_view, int) override {}
};
