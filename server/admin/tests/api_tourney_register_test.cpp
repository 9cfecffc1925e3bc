// TournamentsRegister against a tournament's own running thread, on a real
// Accounts.db: a registration the thread took but had not answered when the
// asker's wait ran out is answered with what the thread did (Ok, charged
// once) and leaves no answer behind; a thread that ends while the asker waits
// ends the wait; a refusal gives its own reason (never the buy-in text for a
// player who can pay it).
//
// Model: the thread's notices pass a gate the test holds, so the thread
// stops inside a registration after the charge and before its answer; the
// asker's steps (queued, the take-back failed) are seen through its seam.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/sqlite/sqlite_faults.h"
#include "server/admin/api_commands.h"
#include "server/admin/game_rules.h"
#include "server/admin/tests/api_handler_test.h"
#include "server/core/write_behind.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tourney_run.h"

// Readable answers in a failure's message.
void PrintTo(TAdminRegister R, std::ostream* Os) {
  static const char* const kNames[] = {"Ok",        "Offline",   "NotOpen",      "AlreadyRegistered", "CannotBuyIn",
                                       "NotServed", "NoAccount", "PlayedMax", "StoreRefused", "NoSeat"};
  *Os << kNames[static_cast<int>(R)];
}

namespace {

// Only a hang reaches these.
constexpr int kHangMs = 120000;
constexpr auto kHang = std::chrono::milliseconds(kHangMs);

// The thread's WaitingAdd notice (sent after the charge, before the answer)
// held at a gate once armed; optionally failing once let through.
class TGatedSends : public TRecordingSends {
 public:
  void WaitingAdd(const std::string& P, const std::string& G) override {
    TRecordingSends::WaitingAdd(P, G);
    std::unique_lock l(mu_);
    if (!armed_) return;
    armed_ = false;
    held_ = true;
    cv_.notify_all();
    cv_.wait_for(l, kHang, [&] { return open_; });
    if (fail_) throw std::runtime_error("a notice failed");
  }
  void Arm(bool Fail) {
    std::lock_guard l(mu_);
    armed_ = true;
    open_ = false;
    fail_ = Fail;
    held_ = false;
  }
  bool WaitHeld() {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, kHang, [&] { return held_; });
  }
  void Open() {
    std::lock_guard l(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool armed_ = false, open_ = true, fail_ = false, held_ = false;
};

class APITourneyRegister : public TourneyRegFixture {
 protected:
  void SetUp() override {
    TourneyRegFixture::SetUp();
    RegisterAPICommands();
    gate_ = std::make_shared<TGatedSends>();
    gate_->Watch(t_);
    sends_ = gate_;
    SetTourneySends(sends_);
    TourneyStepHook() = [this](TTournament&) {
      std::lock_guard l(stepMu_);
      ++steps_;
      stepCv_.notify_all();
    };
    RegisterWaitHook() = [this](TRegisterWaitStep S) {
      if (S == TRegisterWaitStep::Queued) {
        // The thread has taken it before the asker's first look.
        EXPECT_TRUE(tabletest::WaitFor([&] { return t_->QueueEmpty(); }, kHangMs));
        return;
      }
      std::lock_guard l(stepMu_);
      theirs_ = true;
      stepCv_.notify_all();
    };
    for (const char* n : {"Ann", "Bob"}) Account(n, 100);
    t_->SetGameStatus(tsClosed);
    t_->StartGame("*Test*");
    ASSERT_TRUE(t_->ThreadAlive());
  }
  void TearDown() override {
    gate_->Open();
    if (t_->ThreadAlive()) {
      t_->StopGame("*Test*");
      EXPECT_TRUE(tabletest::WaitFor([&] { return !t_->ThreadAlive(); }, kHangMs)) << "the thread never ended";
    }
    RegisterWaitHook() = nullptr;
    TourneyStepHook() = nullptr;
    TourneyRegFixture::TearDown();
  }

  // Asks for Player's registration with a wait that is over at once; the
  // thread is held inside it (charged, unanswered) until the asker has
  // failed to take it back - or has answered already.
  TAdminRegister AskWhileTheThreadHoldsIt(const std::string& Player, bool ThreadFails) {
    gate_->Arm(ThreadFails);
    auto asker = std::async(std::launch::async, [&] { return RegisterThroughThread(*t_, Player, false, 0); });
    EXPECT_TRUE(gate_->WaitHeld());
    EXPECT_TRUE(tabletest::WaitFor(
        [&] {
          std::lock_guard l(stepMu_);
          return theirs_ || asker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        kHangMs));
    {
      std::lock_guard l(stepMu_);
      stepsAtOpen_ = steps_;
    }
    gate_->Open();
    if (asker.wait_for(kHang) != std::future_status::ready) {
      ADD_FAILURE() << "the asker never answered";
      std::abort();  // it would outlive the tournament
    }
    return asker.get();
  }
  // Waits until the thread is past the command it held (its next wait step).
  bool ThreadServedIt() {
    std::unique_lock l(stepMu_);
    return stepCv_.wait_for(l, kHang, [&] { return steps_ > stepsAtOpen_ || !t_->ThreadAlive(); });
  }
  size_t AnswersKept() {
    TReadGuard g(t_->TrnyLock());
    return t_->RegisterAnswers.size();
  }
  std::string Register(const std::string& Player) {
    return CallAPIHandler("Command=TournamentsRegister&Name=T1&Player=" + Player + "&Negative=skip", true);
  }
  static std::string Error(const std::string& Text) { return "{\"Result\":\"Error\",\"Error\":\"" + Text + "\"}"; }

  std::shared_ptr<TGatedSends> gate_;
  std::mutex stepMu_;
  std::condition_variable stepCv_;
  int steps_ = 0, stepsAtOpen_ = 0;
  bool theirs_ = false;
};

// The take-back fails while the thread charges him: the answer waits for
// the thread's own, Ok, charged once, and no answer is left behind.
TEST_F(APITourneyRegister, ATakeBackTooLateAnswersWhatTheThreadDid) {
  EXPECT_EQ(AskWhileTheThreadHoldsIt("Ann", false), TAdminRegister::Ok);
  ASSERT_TRUE(ThreadServedIt());
  EXPECT_EQ(t_->WaitPosition("Ann"), 1);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(89));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Ann'"), "89\n");
  EXPECT_EQ(AnswersKept(), 0u);
  EXPECT_EQ(Total(), 0);
}

// The thread fails inside the registration and ends: the asker learns it
// (an error), and the close has refunded what the thread had taken.
TEST_F(APITourneyRegister, AThreadThatEndsWhileTheAskerWaitsEndsTheWait) {
  EXPECT_EQ(AskWhileTheThreadHoldsIt("Ann", true), TAdminRegister::NotServed);
  ASSERT_TRUE(tabletest::WaitFor([&] { return !t_->ThreadAlive(); }, kHangMs));
  EXPECT_EQ(t_->WaitPosition("Ann"), 0);
  EXPECT_EQ(Acct("Ann")->Balance(), WholeMoney(100));
  EXPECT_EQ(AnswersKept(), 0u);
  EXPECT_EQ(Total(), 0);
}

// The thread's refusals as the API says them: its own reason, nothing
// charged, no answer left; never "cannot meet the buy-in" for a player who
// can pay it.
TEST_F(APITourneyRegister, ARefusalSaysItsOwnReason) {
  ASSERT_EQ(Register("Ann"), "{\"Result\":\"Ok\"}");
  EXPECT_EQ(Register("ann"), Error("Player already registered"));
  // The last run: the thread charges nobody.
  t_->SetLastGame(true);
  EXPECT_EQ(Register("Bob"), Error("Tournament is offline"));
  t_->SetLastGame(false);
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(100));
  // Accounts.db stops taking bookings (its disk full): reopened on the
  // faulting file layer, then a change the writer's next pass fails on.
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_TRUE(Restart());
  {
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    Account("Cy", 100);
    ASSERT_TRUE(tabletest::WaitFor([] { return !AccountsManager.DBReady(); }, kHangMs));
  }
  EXPECT_EQ(Register("Bob"), Error("Server error"));
  EXPECT_EQ(Acct("Bob")->Balance(), WholeMoney(100));
  EXPECT_EQ(t_->WaitPosition("Bob"), 0);
  EXPECT_EQ(AnswersKept(), 0u);
  t_->StopGame("*Test*");
  ASSERT_TRUE(tabletest::WaitFor([&] { return !t_->ThreadAlive(); }, kHangMs));
  ClearStoreFatalError();
}

}  // namespace
