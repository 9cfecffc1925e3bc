// The console's pushes on the thread that pushes: an event-log line with no
// console (nothing is built), and with 20 logged-in consoles watching the log
// (the packet text is built once and shared by the 20 queues). Ring player
// lists of a table nobody views build nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/players/accounts/account_data.h"
#include "server/ring/ring_table.h"
#include "shared/string_list.h"

namespace {

const std::string kLine = "2026-12-13 04:00:00|Admin|AccountsInit from A-00000001 (Administrator)";

// Adds no console of its own. The other benchmarks here take theirs out of the list at the end,
// which keeps this case valid if the order changes.
void BM_EventLogPushNoConsole(benchmark::State& state) {
  for (auto _ : state) AdminPush::EventLogAdd(kLine);
}
BENCHMARK(BM_EventLogPushNoConsole);

void BM_EventLogPush20Consoles(benchmark::State& state) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    // Counting from 10 keeps the ids equally long: A-B0000010 to A-B0000029.
    ids.push_back("A-B00000" + std::to_string(10 + i));
    AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
    auto s = AdminSessions().GetKeyObject<TAdminSession>(ids.back());
    s->SetUserName("Administrator");
    // Does in process what the console's EventLogInit command would do, so that the session counts
    // as watching the Events area before the first push.
    TInitScope(*s, TAdminArea::Events).Finish(TStringList("Command=\"EventLogInit\""));
  }
  int n = 0;
  for (auto _ : state) {
    AdminPush::EventLogAdd(kLine);
    // Without this the 20 queues would grow with the iteration count. Emptying them only at every
    // 5000th push keeps the cost of pausing the timer small against the pushes, and a queue holds
    // at most 5000 of these lines at a time.
    if (++n % 5000 == 0) {  // the connection threads' part, not timed
      state.PauseTiming();
      for (const auto& id : ids)
        if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id))
          while (s->ReleasePacket()) {
          }
      state.ResumeTiming();
    }
  }
  for (const auto& id : ids) AdminSessions().RemoveKey(id);
}
BENCHMARK(BM_EventLogPush20Consoles);

void BM_RingPlayersNobodyViews(benchmark::State& state) {
  // The console is logged in but has opened no area. The push thus meets a session that does not
  // want the lines, which is a different case from an empty session list.
  AdminSessions().AddKeyObject("A-C0000001", new TAdminSession(nullptr, "A-C0000001", "127.0.0.1", ""));
  AdminSessions().GetKeyObject<TAdminSession>("A-C0000001")->SetUserName("Administrator");
  TStringList lines("Count=1\nPlayer1=Ann\nChips1=10\nNet1=0");
  for (auto _ : state) AdminPush::RingGamesPlaying("Table 1", lines);
  AdminSessions().RemoveKey("A-C0000001");
}
BENCHMARK(BM_RingPlayersNobodyViews);

// 20 consoles with the area on: the administrator and four profiles
// (each may read some columns, one also other creators' rows), four each.
std::vector<std::string> Consoles(TAdminArea Area, const char* Prefix) {
  std::vector<std::string> ids;
  // Indexed by i % 5, where the null entry is the administrator. Console 7 gets entry 2 and the
  // name Clerk2. That entry is the only profile without the NonCreator rights, and Clerk2 creates
  // none of the rows below, while Clerk1 creates half of them, so the creator test meets both
  // outcomes.
  const char* const profiles[] = {
      nullptr,
      "ringGameID=ReadOnly\nringGameStatus=ReadOnly\nringNonCreator=ReadOnly\nacctPlayer=ReadOnly\nacctNonCreator=ReadOnly",
      "ringGameID=ReadOnly\nringSeats=ReadOnly\nacctPlayer=ReadOnly\nacctBalance=ReadOnly",
      "ringNonCreator=ReadOnly\nacctNonCreator=ReadOnly",
      "ringGameID=ReadWrite\nringNonCreator=ReadWrite\nacctPlayer=ReadWrite\nacctNonCreator=ReadWrite"};
  for (int i = 0; i < 20; ++i) {
    ids.push_back(std::string(Prefix) + std::to_string(100000 + i));
    AdminSessions().AddKeyObject(ids.back(), new TAdminSession(nullptr, ids.back(), "127.0.0.1", ""));
    auto s = AdminSessions().GetKeyObject<TAdminSession>(ids.back());
    const char* rights = profiles[i % 5];
    s->SetUserName(rights ? "Clerk" + std::to_string(i % 5) : "Administrator");
    if (rights) s->SetRights(TStringList(rights));
    TInitScope(*s, Area).Finish(TStringList("Command=\"Init\""));
    // Takes the Init packet out of the queue, so that the timed part starts with empty queues.
    while (s->ReleasePacket()) {
    }
  }
  return ids;
}

// A session that is no longer in the list is skipped.
void DrainAll(const std::vector<std::string>& Ids) {
  for (const auto& id : Ids)
    if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id))
      while (s->ReleasePacket()) {
      }
}

void BM_GuiPass1000RingRows20Consoles(benchmark::State& state) {
  std::vector<std::string> tables;
  for (int i = 0; i < 1000; ++i) {
    tables.push_back("Table " + std::to_string(1000 + i));
    // Odd tables go to Clerk1 and even ones to Administrator, 500 each, so the rows differ in what
    // a profile may see.
    RingGameList().AddKeyObject(tables.back(), new TRingGame(tables.back(), i % 2 ? "Clerk1" : "Administrator"));
  }
  const auto ids = Consoles(TAdminArea::RingGames, "A-R");
  for (auto _ : state) {
    // One pass offers 1000 rows to 20 consoles, which is 20,000 pairs of row and console. The
    // queues are emptied between passes with the timer stopped, so no pass pays for the packets of
    // the one before.
    for (const auto& t : tables) AdminPush::RingGamesUpdate(t, "Ref");
    state.PauseTiming();
    DrainAll(ids);
    state.ResumeTiming();
  }
  // The consoles leave before the tables do, so none of them is listed any more when the list is
  // cleared.
  for (const auto& id : ids) AdminSessions().RemoveKey(id);
  RingGameList().Clear(true);
}
BENCHMARK(BM_GuiPass1000RingRows20Consoles)->Unit(benchmark::kMillisecond);

void BM_GuiPass1000AccountRows20Consoles(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    names.push_back("Bench" + std::to_string(1000 + i));
    auto* a = new TAccountData(names.back());
    a->SetCreator(i % 2 ? "Clerk1" : "Administrator");
    if (!AccountList.AddKeyObject(names.back(), a)) delete a;
  }
  const auto ids = Consoles(TAdminArea::Accounts, "A-C");
  for (auto _ : state) {
    for (const auto& n : names) AdminPush::AccountsUpdate(n, "Ref");
    state.PauseTiming();
    DrainAll(ids);
    state.ResumeTiming();
  }
  for (const auto& id : ids) AdminSessions().RemoveKey(id);
  // Takes out just the names added above, so other accounts in the global list stay.
  for (const auto& n : names) AccountList.RemoveKey(n);
}
BENCHMARK(BM_GuiPass1000AccountRows20Consoles)->Unit(benchmark::kMillisecond);

}  // namespace
