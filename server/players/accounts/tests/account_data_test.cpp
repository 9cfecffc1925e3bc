// The account record moves money exactly and tells everyone in the fixed
// order: each balance operation changes the balance, moves the house Player
// sum by the same amount, logs, books a transaction and (for real changes)
// asks for a refresh and a callback. Refusals (negative amounts, short
// balances under negSkip, results outside the money range) change nothing.
// Tokens, tickets, bonus tickets, the flood check and deletion follow their
// rules.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "server/core/global_var.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

// Fixture for the account tests. Each test starts with an empty refresh queue, reads the queue
// back as text lines, and turns callbacks on only where it needs them.
class AccountData : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    std::string c, k;
    // The update queue is global, so whatever is still waiting is drained here; otherwise GuiLines
    // would return lines that the test did not cause.
    while (AccountsGUIUpdate.QueueNext(c, k)) {
    }
  }
  // Reading consumes the queue: a second call returns only what was added since the first.
  std::vector<std::string> GuiLines() {
    std::vector<std::string> out;
    std::string c, k;
    while (AccountsGUIUpdate.QueueNext(c, k)) out.push_back(c + "=" + k);
    return out;
  }
  // A balance callback needs the running server, the general switch and the switch of its own
  // currency, so tests can turn one of them off afterwards and see its effect alone.
  void CallbacksOn() {
    GlobalVar.SetRunning(true);
    Setting::CallbackEnable.SetbValue(true);
    Setting::CallbackBalance.SetbValue(true);
    Setting::CallbackBalance2.SetbValue(true);
  }
};

// One credit followed through every channel. With 10000 units to a whole, WholeMoney(12) + 5000 is
// 12.50, and that same figure must appear in the balance, the house sum, the event, the
// transaction and the callback.
TEST_F(AccountData, CreditLogsBooksRefreshesAndCallsBack) {
  CallbacksOn();
  TAccountData a("Ann");
  EXPECT_TRUE(a.IncBalance(WholeMoney(12) + 5000, "R1 cashout"));
  EXPECT_EQ(a.Balance(), WholeMoney(12) + 5000);
  EXPECT_EQ(HouseAccounts.PlayerBalance(), WholeMoney(12) + 5000);
  EXPECT_TRUE(a.Modified());
  EXPECT_EQ(Captured().Events(), std::vector<std::string>{"Account|Ann +12.50 balance 12.50 (R1 cashout)"});
  EXPECT_EQ(Captured().Transactions(), std::vector<std::string>{"Ann|Primary|12.50|12.50|R1 cashout"});
  EXPECT_EQ(GuiLines(), std::vector<std::string>{"Ref=Ann"});
  EXPECT_EQ(Captured().Callbacks(),
            std::vector<std::string>{"Event=Balance\rPlayer=Ann\rChange=12.50\rBalance=12.50\rSource=R1 cashout"});
}

TEST_F(AccountData, SecondaryTwinUsesItsOwnWordsAndSwitch) {
  CallbacksOn();
  // With the primary switch off, the credit to the first balance sends no callback, so the two
  // callbacks expected below both come from the second balance.
  Setting::CallbackBalance.SetbValue(false);
  TAccountData a("Bo");
  a.IncBalance(WholeMoney(1), "x");
  a.IncBalance2(WholeMoney(3), "y");
  // SetBalance2 answers the signed change, not the new balance: going from 3 to 1 gives -2.
  EXPECT_EQ(a.SetBalance2(WholeMoney(1), "z"), -WholeMoney(2));
  EXPECT_EQ(HouseAccounts.PlayerBalance2(), WholeMoney(1));
  auto ev = Captured().Events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1], "Account|Bo +3 balance2 3 (y)");
  EXPECT_EQ(ev[2], "Account|Bo set balance2 1 net -2 (z)");
  EXPECT_EQ(Captured().Callbacks(),
            (std::vector<std::string>{"Event=Balance2\rPlayer=Bo\rChange=3\rBalance2=3\rSource=y",
                                      "Event=Balance2\rPlayer=Bo\rChange=-2\rBalance2=1\rSource=z"}));
  EXPECT_EQ(Captured().Transactions().back(), "Bo|Secondary|-2|1|z");
}

// A credit of zero is accepted and leaves its trace in the log and the transactions, but as no
// amount changed there is nothing for the console or a callback receiver to learn.
TEST_F(AccountData, ZeroCreditLogsButSendsNoRefreshOrCallback) {
  CallbacksOn();
  TAccountData a("Cy");
  a.IncBalance(0, "nothing");
  EXPECT_TRUE(a.Modified());
  EXPECT_EQ(Captured().Events(), std::vector<std::string>{"Account|Cy +0 balance 0 (nothing)"});
  EXPECT_EQ(Captured().Transactions(), std::vector<std::string>{"Cy|Primary|0|0|nothing"});
  EXPECT_TRUE(GuiLines().empty());
  EXPECT_TRUE(Captured().Callbacks().empty());
}

// Stopping the server silences the callback only; the console refresh is still queued.
TEST_F(AccountData, NoCallbackWhileTheServerIsStopped) {
  CallbacksOn();
  GlobalVar.SetRunning(false);
  TAccountData a("Di");
  a.IncBalance(WholeMoney(1), "s");
  EXPECT_TRUE(Captured().Callbacks().empty());
  EXPECT_EQ(GuiLines(), std::vector<std::string>{"Ref=Di"});
}

// Takes 10 from a balance of 5 in each mode: negSkip takes nothing, negZero takes the 5 that are
// there, negAllow takes the full 10 and leaves -5. The answer is the amount really taken.
TEST_F(AccountData, DebitModes) {
  struct Case {
    TAllowNegative mode;
    TMoney answer, left;
    const char* line;
  };
  const Case cases[] = {
      {negSkip, 0, WholeMoney(5), "Account|Ed -0 balance 5 (t)"},
      {negZero, WholeMoney(5), 0, "Account|Ed -5 balance 0 (t)"},
      {negAllow, WholeMoney(10), -WholeMoney(5), "Account|Ed -10 balance -5 (t)"},
  };
  for (const auto& c : cases) {
    Captured().Clear();
    HouseAccounts.Reset();
    TAccountData a("Ed");
    a.LoadBalance(WholeMoney(5));
    // LoadBalance sets the account without moving the house sum, so the sum is brought level by
    // hand; only then can it be compared with what the debit leaves.
    HouseAccounts.IncPlayerBalance(WholeMoney(5));
    EXPECT_EQ(a.DecBalance(WholeMoney(10), "t", c.mode), c.answer) << c.mode;
    EXPECT_EQ(a.Balance(), c.left) << c.mode;
    EXPECT_EQ(HouseAccounts.PlayerBalance(), c.left) << c.mode;
    // A debit that took nothing must not mark the account as changed.
    EXPECT_EQ(a.Modified(), c.answer > 0) << c.mode;
    EXPECT_EQ(Captured().Events(), std::vector<std::string>{c.line});
    // Even the skipped debit books a transaction, in the same way that it logs its "-0" line.
    EXPECT_EQ(Captured().Transactions().size(), 1u);
  }
  TAccountData a("Ed");
  // A negative debit would be a hidden credit, so it is refused even in the mode that permits
  // negative balances.
  EXPECT_EQ(a.DecBalance(-WholeMoney(1), "neg", negAllow), 0);
  EXPECT_EQ(a.Balance(), 0);
}

TEST_F(AccountData, ZeroModeNeverRaisesANegativeBalance) {
  // Taking "at most the balance" from a balance already below zero takes
  // nothing; it must not lift the balance to zero out of thin air.
  TAccountData a("Fi");
  a.LoadBalance(-WholeMoney(5));
  HouseAccounts.IncPlayerBalance(-WholeMoney(5));
  // The answer must be 0 and not -5: the lesser of 10 and the balance is negative here, and
  // subtracting it would raise the account.
  EXPECT_EQ(a.DecBalance(WholeMoney(10), "t", negZero), 0);
  EXPECT_EQ(a.Balance(), -WholeMoney(5));
  EXPECT_EQ(HouseAccounts.PlayerBalance(), -WholeMoney(5));
}

// Setting the value already held answers a net change of 0 and skips the log and the booking, but
// still marks the account modified. This differs from a zero credit, which does log and book.
TEST_F(AccountData, SetToTheSameValueOnlyMarksModified) {
  TAccountData a("Gus");
  a.LoadBalance(WholeMoney(7));
  EXPECT_EQ(a.SetBalance(WholeMoney(7), "same"), 0);
  EXPECT_TRUE(a.Modified());
  EXPECT_TRUE(Captured().Events().empty());
  EXPECT_TRUE(Captured().Transactions().empty());
}

TEST_F(AccountData, ResultsOutsideTheMoneyRangeAreRefused) {
  const TMoney max = std::numeric_limits<TMoney>::max();
  TAccountData a("Hal");
  a.LoadBalance(max - 1);
  // The balance stands one unit below the maximum, so adding 2 units would pass it by one.
  EXPECT_FALSE(a.IncBalance(2, "big"));
  EXPECT_EQ(a.Balance(), max - 1);
  TAccountData b("Ivy");
  b.LoadBalance(std::numeric_limits<TMoney>::min() + 1);
  EXPECT_EQ(b.DecBalance(2, "low", negAllow), 0);
  // The target itself is in range, but the change is not: from min + 1 up to max is about twice
  // what TMoney can hold, so the set is refused as well.
  EXPECT_EQ(b.SetBalance(max, "set"), 0);
  EXPECT_EQ(b.Balance(), std::numeric_limits<TMoney>::min() + 1);
  EXPECT_EQ(HouseAccounts.PlayerBalance(), 0);
  EXPECT_TRUE(Captured().Events().empty());
  // One error for each of the three refusals, and no event line.
  EXPECT_EQ(Captured().Errors().size(), 3u);
  // The refused 2 units are 0.0002, which the error text shows rounded to cents as +0.00.
  EXPECT_TRUE(Captured().HasErrorStartingWith("Hal +0.00 balance "));
}

// The rake and fee totals and the login count run quietly: they ask for a refresh but write no
// event. The first argument of IncRake goes to ERake and the second to PRake, and the
// second-currency totals stay separate.
TEST_F(AccountData, TotalsAndLogins) {
  TAccountData a("Jo");
  a.IncRake(WholeMoney(1), 5000);
  a.IncRake2(2, 3);
  a.IncFees(WholeMoney(2));
  a.IncFees2(WholeMoney(3));
  EXPECT_EQ(a.ERake(), WholeMoney(1));
  EXPECT_EQ(a.PRake(), 5000);
  EXPECT_EQ(a.ERake2(), 2);
  EXPECT_EQ(a.PRake2(), 3);
  EXPECT_EQ(a.TFees(), WholeMoney(2));
  EXPECT_EQ(a.TFees2(), WholeMoney(3));
  EXPECT_EQ(a.IncLogins(), 1);
  EXPECT_EQ(a.IncLogins(), 2);
  EXPECT_TRUE(Captured().Events().empty());
  EXPECT_EQ(GuiLines(), std::vector<std::string>{"Ref=Jo"});  // repeats fold into one
}

TEST_F(AccountData, Permissions) {
  TAccountData a("Kim");
  // Surrounding blanks are trimmed before the token is stored, so the plain "VIP" on the next line
  // counts as a duplicate.
  EXPECT_TRUE(a.AddPermission("  VIP ", "adm"));
  EXPECT_FALSE(a.AddPermission("VIP", "adm"));
  EXPECT_FALSE(a.AddPermission("TOOLONGTOKEN12345", "adm"));
  EXPECT_TRUE(a.AddPermission("Alpha", "adm"));
  EXPECT_EQ(a.Permissions(), "Alpha, VIP");
  // A leading minus asks for the absence of a token: "-VIP" fails because Kim holds VIP, "-Gold"
  // passes because Gold is missing. An empty requirement passes for anyone.
  EXPECT_FALSE(a.HasPermission("-VIP"));
  EXPECT_TRUE(a.HasPermission("-Gold"));
  EXPECT_TRUE(a.HasPermission(""));
  EXPECT_TRUE(a.HasPermission("VIP"));
  // Tokens are compared with regard to case, unlike player names and email addresses.
  EXPECT_FALSE(a.HasPermission("vip"));
  EXPECT_EQ(a.CountPermissions(), 2);
  EXPECT_TRUE(a.DeletePermission(" VIP", "adm"));
  EXPECT_FALSE(a.DeletePermission("VIP", "adm"));
  EXPECT_EQ(Captured().Events(), (std::vector<std::string>{"Account|Permission VIP added to Kim (adm)",
                                                           "Account|Permission Alpha added to Kim (adm)",
                                                           "Account|Permission VIP removed from Kim (adm)"}));
  // Setting the whole list normalises it: blanks trimmed, empty items and repeats dropped, the
  // rest sorted.
  a.SetPermissions("b, a,, b , c");
  EXPECT_EQ(a.Permissions(), "a, b, c");
}

TEST_F(AccountData, TicketsWithAndWithoutDuplicates) {
  TAccountData a("Lu");
  EXPECT_TRUE(a.AddTicket("SAT1", "T9"));
  // Until AllowDupeTickets is turned on, a second copy of a ticket is refused, and a refusal books
  // no transaction; this is why only two additions appear in the list checked at the end.
  EXPECT_FALSE(a.AddTicket("SAT1", "T9"));
  Setting::AllowDupeTickets.SetbValue(true);
  EXPECT_TRUE(a.AddTicket("SAT1", "T9"));
  EXPECT_EQ(a.HasTicket("SAT1"), 2);
  EXPECT_EQ(a.Tickets(), "SAT1, SAT1");
  // Deleting removes a single copy, so one of the two SAT1 tickets remains.
  EXPECT_TRUE(a.DeleteTicket("SAT1", "reg"));
  EXPECT_EQ(a.HasTicket("SAT1"), 1);
  EXPECT_FALSE(a.DeleteTicket("", "reg"));
  EXPECT_EQ(a.HasTicket(""), 0);
  EXPECT_EQ(Captured().Transactions(),
            (std::vector<std::string>{"Lu|Ticket|+SAT1||T9", "Lu|Ticket|+SAT1||T9", "Lu|Ticket|-SAT1||reg"}));
  EXPECT_EQ(Captured().Events().back(), "Account|Lu -ticket SAT1 (reg)");
}

// A bonus ticket is the given prefix followed by a number. The ticket is used up only when that
// number is positive; "BONUS500" answers 500 and goes, while "BONUSX" has no number, answers 0 and
// stays.
TEST_F(AccountData, BonusTickets) {
  struct Case {
    const char* tickets;
    int answer;
    const char* left;
  };
  const Case cases[] = {
      {"BONUS500, BONUSX", 500, "BONUSX"},
      {"BONUSX", 0, "BONUSX"},
      {"BONUS99999999999", 0, "BONUS99999999999"},  // beyond 32 bits: not a number
      {"BONUS-5", -5, "BONUS-5"},  // answered, but only a positive number redeems
      {"Other", 0, "Other"},
  };
  for (const auto& c : cases) {
    TAccountData a("Max");
    a.SetTickets(c.tickets);
    EXPECT_EQ(a.RedeemBonusTicket("BONUS", "T1"), c.answer) << c.tickets;
    EXPECT_EQ(a.Tickets(), c.left) << c.tickets;
  }
  TAccountData a("Max");
  a.SetTickets("BONUS5");
  // With an empty prefix nothing is redeemed, even though the account holds a ticket.
  EXPECT_EQ(a.RedeemBonusTicket("", "T1"), 0);
}

TEST_F(AccountData, FloodCheckBarsChatAfterTheLimit) {
  uint32_t tick = 1000;
  auto& h = AccountHooks();
  // The clock is read through a reference to the local variable, so the loops below move time
  // forward without waiting.
  h.Tick = [&tick] { return tick; };
  Setting::ChatFloodMax.SetiValue(3);
  Setting::ChatFloodPeriod.SetiValue(10);
  Setting::ChatFloodPenalty.SetiValue(1);
  TAccountData a("Ned");
  // Three lines at 1000, 2000 and 3000 ticks fill the limit of 3. The fourth comes at 4000, still
  // inside the period, and is the one that sets the chat bar.
  for (int i = 0; i < 3; ++i, tick += 1000) EXPECT_TRUE(a.FloodCheck());
  EXPECT_EQ(a.Chat(), "0000-00-00 00:00");
  EXPECT_FALSE(a.FloodCheck());
  EXPECT_NE(a.Chat(), "0000-00-00 00:00");
  TAccountData b("Oz");
  for (int i = 0; i < 6; ++i, tick += 4000) EXPECT_TRUE(b.FloodCheck()) << i;  // old lines fall out
}

// The deletion's booking: both balances to the Masters, the row's
// PlayerDelete in the same commit, and from then on the account takes no
// money and writes no row (a late record would bring the row back).
TEST_F(AccountData, ADeletedAccountTakesNoMoneyAndWritesNoRow) {
  ASSERT_TRUE(Load());
  // With the writer stopped, queued records stay in the queue where the test can read them.
  AccountsManager.StopWriter();
  TAccountData a("Pat");
  a.IncBalance(WholeMoney(4), "in");
  a.IncBalance2(WholeMoney(6), "in");
  {
    // The move collects both balance changes, the house entries and the deletion, and they take
    // effect together at Commit.
    TMoneyMove m({&a});
    EXPECT_EQ(m.SetBalance(a, false, 0, "del"), WholeMoney(-4));
    EXPECT_EQ(m.SetBalance(a, true, 0, "del"), WholeMoney(-6));
    // The Masters receive exactly what the account gives up, 4 and 6, so no money appears or
    // vanishes.
    EXPECT_TRUE(m.House(hbMaster, WholeMoney(4), "del"));
    EXPECT_TRUE(m.House(hbMaster2, WholeMoney(6), "del"));
    m.Delete(a);
    EXPECT_FALSE(a.Deleted());  // only once committed
    ASSERT_TRUE(m.Commit());
  }
  EXPECT_TRUE(a.Deleted());
  auto q = AccountsManager.QueueSnapshot();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.front(), (TAccountsRecord{"PlayerDelete", "Pat"}));
  EXPECT_EQ(HouseAccounts.PlayerBalance(), 0);
  EXPECT_EQ(HouseAccounts.MasterBalance(), WholeMoney(4));
  // Counted after the deletion is queued; the attempts below must leave this number unchanged.
  const size_t queued = AccountsManager.QueueCount();
  EXPECT_FALSE(a.IncBalance(WholeMoney(1), "late credit"));
  EXPECT_EQ(a.DecBalance2(WholeMoney(1), "late debit", negAllow), 0);
  EXPECT_EQ(a.SetBalance(WholeMoney(9), "late set"), 0);
  {
    TMoneyMove m({&a});
    EXPECT_FALSE(m.Credit(a, false, WholeMoney(1), "late refund"));
    // A refused credit does not spoil the move: with nothing left to apply, the commit still
    // succeeds.
    EXPECT_TRUE(m.Commit());
  }
  // Gives the save something to write, so an unchanged queue shows that the row is withheld
  // because of the deletion and not for lack of changes.
  a.SetEmail("late@x.org");
  a.SaveAccount();
  EXPECT_EQ(a.Balance(), 0);
  EXPECT_EQ(a.Balance2(), 0);
  EXPECT_EQ(HouseAccounts.PlayerBalance(), 0);
  EXPECT_EQ(AccountsManager.QueueCount(), queued);
  EXPECT_TRUE(Captured().HasErrorStartingWith("Pat balance change refused, the account is deleted (late credit)"));
}

// The save has to call the account's getters while holding its write lock, so a getter that
// blocked on that lock would hang here.
TEST_F(AccountData, SaveAccountReadsItsOwnGettersUnderItsWriteLock) {
  TAccountData a("Quin");
  a.SetEmail("q@x.org");
  a.SaveAccount();  // not ready: nothing, still modified
  EXPECT_TRUE(a.Modified());
  ASSERT_TRUE(Load());
  AccountsManager.StopWriter();
  a.SaveAccount();
  EXPECT_FALSE(a.Modified());
  auto q = AccountsManager.QueueSnapshot();
  ASSERT_EQ(q.size(), 1u);
  // The record kind comes first and the 42 columns follow, so a column's index in the record
  // counts from 1.
  ASSERT_EQ(q[0].size(), 43u);
  EXPECT_EQ(q[0][0], "PlayerInsert");  // its first record creates the row
  EXPECT_EQ(q[0][1], "Quin");
  EXPECT_EQ(q[0][27], "q@x.org");  // column 27 is Email
  a.SetEmail("r@x.org");
  a.SaveAccount();
  q = AccountsManager.QueueSnapshot();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1][0], "PlayerUpdate");  // later ones change it, never create it
}

TEST_F(AccountData, EmailInUseIgnoresCaseAndTheOwner) {
  auto* a = new TAccountData("Rae");
  a->SetEmail("Rae@Example.org");
  ASSERT_TRUE(AccountList.AddKeyObject("Rae", a));
  EXPECT_TRUE(EmailInUse("rae@example.ORG", "Sam"));
  // The owner is left out of the check, and the name is matched without regard to case too. An
  // empty address counts as unused, so accounts without one do not clash.
  EXPECT_FALSE(EmailInUse("rae@example.org", "RAE"));
  EXPECT_FALSE(EmailInUse("", "Sam"));
}

// The duplicate check follows every change of who holds an address: a new
// account, a changed address, a renamed holder, a second holder, a removed
// account, and an object that was never listed (it holds nothing).
TEST_F(AccountData, EmailInUseFollowsEveryChangeOfTheAccounts) {
  // Sets the address before listing the account, so the look-up must pick up an address already
  // present at the moment of adding.
  auto add = [](const std::string& name, const std::string& email) {
    auto* a = new TAccountData(name);
    a->SetEmail(email);
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
    return a;
  };
  TAccountData* ida = add("Ida", "Ida@Example.org");
  add("Jon", "\xC3\x84RGER@example.org");  // "ÄRGER": case folds beyond ASCII
  TAccountData stray("Kim");                // never listed
  stray.SetEmail("kim@example.org");
  // The last row ends in a blank: the look-up folds case but does not trim, so the caller must
  // pass a trimmed address.
  const struct {
    const char *email, *player;
    bool used;
  } before[] = {{"ida@EXAMPLE.org", "Sam", true},
                {"ida@example.org", "IDA", false},
                {"\xC3\xA4rger@example.org", "Sam", true},
                {"kim@example.org", "Sam", false},
                {"ida@example.org ", "Sam", false}};
  for (const auto& c : before) EXPECT_EQ(EmailInUse(c.email, c.player), c.used) << c.email << " / " << c.player;

  // Changing the address of a listed account must release the old one as well as claim the new
  // one.
  ida->SetEmail("ida@new.org");
  EXPECT_FALSE(EmailInUse("ida@example.org", "Sam"));
  EXPECT_TRUE(EmailInUse("IDA@new.org", "Sam"));

  add("Lou", "ida@NEW.org");  // a second holder (duplicates allowed at the time)
  // Removing one holder must not free an address that another still holds: Lou keeps it until Lou
  // is removed too.
  ASSERT_TRUE(AccountList.RemoveKey("Ida"));
  EXPECT_TRUE(EmailInUse("ida@new.org", "Sam"));
  EXPECT_FALSE(EmailInUse("ida@new.org", "Lou"));
  ASSERT_TRUE(AccountList.RemoveKey("Lou"));
  EXPECT_FALSE(EmailInUse("ida@new.org", "Sam"));
}

// A registration's check is a look-up, not a walk over every account: an
// address nobody holds is answered while another thread holds the whole
// account list (a walk would wait for it), on a site of many accounts.
TEST_F(AccountData, EmailInUseDoesNotWalkTheAccounts) {
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "P" + std::to_string(i);
    auto* a = new TAccountData(name);
    a->SetEmail(name + "@example.org");
    ASSERT_TRUE(AccountList.AddKeyObject(name, a));
  }
  // One promise reports that the list is locked, the other tells the holder to let go; without the
  // first, the check could run before the lock is taken.
  std::promise<void> held, release;
  std::thread holder([&] {
    DVListLock l(AccountList);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  // The async policy forces a thread of its own; a deferred call would not start and wait_for
  // would not report ready.
  auto check = std::async(std::launch::async, [] { return EmailInUse("fresh@example.org", "New"); });
  // The outcome is only stored here. The lock must be released and the holder joined before
  // anything can end the test, because destroying a joinable thread terminates the program.
  const bool answered = check.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  holder.join();
  EXPECT_TRUE(answered) << "the check waited for the account list";
  // By now the lock is free, so this returns even if the check had been waiting for it.
  EXPECT_FALSE(check.get());
  EXPECT_TRUE(EmailInUse("p1999@EXAMPLE.org", "New"));
}

}  // namespace

namespace {

TEST_F(AccountData, WithoutOverridesLinesGoToTheEventLog) {
  // Without the test's override the line goes to the real log. That log is global, so the count is
  // compared with the one taken beforehand instead of with a fixed number.
  AccountHooks().AddEvent = nullptr;
  int before = LogData.EventCount();
  TAccountData a("Una");
  a.IncBalance(WholeMoney(2), "to the log");
  std::string all = LogData.GetAllEvents();
  EXPECT_EQ(LogData.EventCount(), before + 1);
  EXPECT_NE(all.find("Una +2 balance 2 (to the log)"), std::string::npos);
}

// Runs the store through the service hooks in the order they need: register, set the folder, load,
// save, then stop the writer.
TEST_F(AccountData, TheServiceHooksLoadAndStopTheStore) {
  RegisterAccountsHooks();
  GlobalVar.SetDataFolder(folder_ + "/");
  ServerHooks().LoadAccounts();
  EXPECT_TRUE(AccountsManager.DBReady());
  EXPECT_TRUE(AccountsManager.WriterRunning());
  auto* a = new TAccountData("Vic");
  ASSERT_TRUE(AccountList.AddKeyObject("Vic", a));
  a->IncBalance(WholeMoney(1), "x");
  ServerHooks().SaveAccounts();
  ServerHooks().StopAccountsWriter();
  EXPECT_FALSE(AccountsManager.WriterRunning());
  // Stopping the writer leaves nothing queued, so the balance must be in the database when it is
  // read next.
  EXPECT_EQ(AccountsManager.QueueCount(), 0u);
  EXPECT_EQ(Sql("SELECT Balance FROM Players"), "1\n");
  ServerHooks().InitAdminRights();
  EXPECT_FALSE(AdminRights.GetAcctKey().Empty());
}

}  // namespace
