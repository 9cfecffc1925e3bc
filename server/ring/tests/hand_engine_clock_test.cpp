// The turn clock on the manual clock: the warning, the ping at three
// seconds, the time bank and the disconnect bank, AutoCheck, the pause that
// loses no second, and the reconnect that gives the warning time back once.
#include <gtest/gtest.h>

#include "server/ring/tests/support/engine_fixture.h"

namespace {

struct TurnClock : EngineFixture {
  void SetUp() override {
    host.seats = 2;
    host.settings.TurnClock = 20;
    host.settings.TurnWarning = 10;
    host.Sit(1, "P1", WholeMoney(100));
    host.Sit(2, "P2", WholeMoney(100));
    host.state.Dealer = 2;  // seat 1 (button, small blind) acts first
    host.seat[2].TimeBank = 0;
    host.seat[1].TimeBank = 0;
    host.seat[1].DisTimeBank = 0;
    // Seat 2 folds when it is asked; seat 1 is the one on the clock.
    host.actor = [](int n, const TButtonsPacket&) {
      return std::make_pair(n == 2 ? std::string("Fold") : std::string(), std::string());
    };
  }
  int64_t TurnStart() { return host.When("Buttons 1 Fold"); }
  // The clock at seat 1's fold badge (action paFold after the turn began).
  int64_t FoldAt() {
    const std::string fold = " " + std::to_string(paFold) + " ";
    for (size_t i = 0; i < host.events.size(); ++i)
      if (host.events[i].rfind("ActionChips 1 ", 0) == 0 && host.eventMs[i] >= TurnStart() &&
          host.events[i].find(fold) != std::string::npos)
        return host.eventMs[i];
    return -1;
  }
  int64_t TurnLength(const std::string& endEvent) { return host.When(endEvent) - TurnStart(); }
};

TEST_F(TurnClock, TimeOutWarnsPingsSitsOutAndFolds) {
  host.engine.PlayHand();
  EXPECT_TRUE(host.Has("TimeLeft 1 beep 10"));
  EXPECT_TRUE(std::find(host.dealerChat.begin(), host.dealerChat.end(), "P1, you have 10 seconds to act") !=
              host.dealerChat.end());
  EXPECT_EQ(host.pings, 1);
  EXPECT_NEAR(host.When("Ping send") - TurnStart(), 17000, 20);
  EXPECT_TRUE(Line("P1 has timed out"));
  EXPECT_NEAR(TurnLength("TimeLeft 1 0"), 20000, 20);
  EXPECT_EQ(host.seat[1].Status, ssSitOut);
  EXPECT_TRUE(host.Has("SitOut 1 No"));
  EXPECT_EQ(host.TotalChips(), WholeMoney(200));
}

struct AutoCase {
  bool autoCheck;
  int dealer;          // who is on the clock with nothing to call
  const char* line;
};

TEST_F(TurnClock, AutoCheckOnlyWithNothingToCall) {
  // With Dealer 1 the button is seat 2; seat 1 is the big blind and has
  // nothing to call after seat 2 calls.
  for (const AutoCase& c : {AutoCase{true, 1, "P1 checks"}, AutoCase{false, 1, "P1 has timed out"}}) {
    TRecordingHost h;
    h.seats = 2;
    h.settings.AutoCheck = c.autoCheck;
    h.Sit(1, "P1", WholeMoney(100));
    h.Sit(2, "P2", WholeMoney(100));
    h.state.Dealer = c.dealer;
    h.actor = [](int n, const TButtonsPacket& p) {
      return std::make_pair(n == 2 ? p.Button2 : std::string(), std::string());
    };
    h.engine.PlayHand();
    bool found = false;
    for (const auto& l : h.history) found = found || l == c.line;
    EXPECT_TRUE(found) << c.autoCheck;
  }
}

TEST_F(TurnClock, TimeBankAddsItsSecondsOnce) {
  host.seat[1].TimeBank = 30;
  int presses = 0;
  host.actor = [&](int n, const TButtonsPacket&) -> std::pair<std::string, std::string> {
    if (n == 2) return {"Fold", ""};
    if (presses < 2 && Clock().NowMs() - TurnStart() > 5000) {
      ++presses;
      return {"Time", ""};
    }
    return {"", ""};
  };
  host.engine.PlayHand();
  EXPECT_EQ(std::count(host.dealerChat.begin(), host.dealerChat.end(), "P1 has activated time bank"), 1);
  EXPECT_TRUE(host.Has("TimeLeft 1 45"));  // bank 30 + 15 seconds left
  EXPECT_NEAR(TurnLength("TimeLeft 1 0"), 50000, 50);
  EXPECT_EQ(host.seat[1].TimeBank, 0);
}

TEST_F(TurnClock, BankSyncHidesTheBankUntilTheWarning) {
  host.settings.BankSync = true;
  host.seat[1].TimeBank = 30;
  host.engine.PlayHand();
  ASSERT_GE(host.buttonsOf[1].size(), 2u);
  EXPECT_EQ(host.buttonsOf[1][0].TimeBank, 0);
  EXPECT_EQ(host.buttonsOf[1][1].TimeBank, 30);
}

struct DisconnectCase {
  int64_t pingAnswer;  // 0: the player sent nothing since the ping
  bool protectedTurn;
};

TEST_F(TurnClock, DisconnectBankOnlyWithoutAnAnswer) {
  for (const DisconnectCase& c : {DisconnectCase{0, true}, DisconnectCase{7, false}}) {
    TRecordingHost h;
    h.seats = 2;
    h.Sit(1, "P1", WholeMoney(100));
    h.Sit(2, "P2", WholeMoney(100));
    h.state.Dealer = 2;
    h.seat[1].DisTimeBank = 15;
    h.seat[1].TimeBank = 30;
    h.actor = [](int n, const TButtonsPacket&) {
      return std::make_pair(n == 2 ? std::string("Fold") : std::string(), std::string());
    };
    int calls = 0;
    h.onQueue = [&] {
      // The session answers the ping (a message handled after it).
      if (c.pingAnswer && h.pings > 0 && ++calls == 1) h.pingAnswer = c.pingAnswer;
    };
    h.engine.PlayHand();
    const bool used = std::find(h.dealerChat.begin(), h.dealerChat.end(),
                                "Disconnect protection activated for P1") != h.dealerChat.end();
    EXPECT_EQ(used, c.protectedTurn);
    EXPECT_EQ(h.seat[1].DisTimeBank, c.protectedTurn ? 0 : 15);
    EXPECT_EQ(h.seat[1].TimeBank, 30);  // the disconnect bank goes first; the time bank was never asked for
  }
}

TEST_F(TurnClock, PauseStopsTheClock) {
  bool paused = false;
  host.onQueue = [&] {
    const int64_t t = TurnStart();
    if (t < 0) return;
    const int64_t now = Clock().NowMs() - t;
    if (!paused && now > 5000) {
      paused = true;
      host.run = hrPaused;
    }
    if (host.run == hrPaused && now > 65000) host.run = hrRunning;
  };
  host.engine.PlayHand();
  EXPECT_TRUE(paused);
  EXPECT_TRUE(host.Has("TimeLeft 1 0"));
  EXPECT_TRUE(Line("P1 has timed out"));
  // 20 seconds of clock plus the minute of pause.
  EXPECT_NEAR(FoldAt() - TurnStart(), 80000, 100);
}

TEST_F(TurnClock, ReconnectGivesTheWarningTimeBackOnce) {
  int reconnects = 0;
  host.onQueue = [&] {
    const int64_t t = TurnStart();
    if (t < 0) return;
    const int64_t now = Clock().NowMs() - t;
    if ((reconnects == 0 && now > 15000) || (reconnects == 1 && now > 22000)) {
      ++reconnects;
      host.seat[1].Reconnect = true;
    }
  };
  host.engine.PlayHand();
  EXPECT_EQ(reconnects, 2);
  // 15 s, back to 10 s left: the turn ends 25 s after it began; the second
  // reconnect (at 22 s, 3 s left) gives nothing.
  EXPECT_NEAR(FoldAt() - TurnStart(), 25000, 100);
}

TEST_F(TurnClock, CloseNowEndsTheTurnAndTheHandUnfinished) {
  host.onQueue = [&] {
    const int64_t t = TurnStart();
    if (t >= 0 && Clock().NowMs() - t > 3000) host.run = hrAbort;
  };
  host.engine.PlayHand();
  EXPECT_EQ(host.handsFinished, 0);
  // The void rule pays LastChips: every seat still has its hand-start stack there.
  EXPECT_EQ(host.seat[1].LastChips + host.seat[2].LastChips, WholeMoney(200));
}

}  // namespace
