// The start of a tournament's run: the start decision, the entrants taken
// from the registration list, the tables, the shuffle and the random seats,
// each entrant's account data and bonus chips, the prize pool and the
// crash-protection files - and the registered players' start-now vote. Both
// run on the tournament's own thread.
//
// The random draws go through a seam (production: RandomBelow) so that a
// scripted sequence reproduces a start exactly.
#include "server/tournaments/tourney_start.h"

#include <algorithm>
#include <cstdio>

#include "server/core/crc32.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/served/avatar_file.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_table_impl.h"
#include "shared/text_case.h"

namespace {

constexpr std::string_view kT = "T";
constexpr int kMaxStartChips = 100000;

std::string AvatarCrc(const std::string& File) {
  if (File.empty()) return "00000000";
  std::string path = AvatarFilePath(GlobalVar.DataFolder(), File);
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", path.empty() ? 0u : FileCrc32(path));
  return buf;
}

// "name=vote|lang": the name and the language slot.
void ReadEntry(const TStringList& Waiting, size_t i, std::string& Name, int& Lang) {
  Name = Waiting.Names(i);
  std::string v = Waiting.ValueFromIndex(i);
  size_t bar = v.rfind('|');
  Lang = 0;
  if (bar != std::string::npos) {
    try {
      Lang = std::stoi(v.substr(bar + 1));
    } catch (...) {
      Lang = 0;
    }
  }
}

bool AccountExists(const std::string& Name) { return static_cast<bool>(AccountList.GetKeyObject<TAccountData>(Name)); }

}  // namespace

TStartDraw& StartDrawSeam() {
  static TStartDraw draw = [](int N) { return RandomBelow(N); };
  return draw;
}

void CheckStart(TTournament& T) { CheckStartWith(T, StartDrawSeam()); }

bool CheckStartWith(TTournament& T, const TStartDraw& Draw) {
  const std::string id = T.GameID();
  std::vector<std::string> joins;
  // The locked part; its notices (sessions told, files) run after the lock.
  const bool started = [&] {
    TWriteGuard g(T.TrnyLock());
    // Decided and set under one hold of the lock, from tsRegistering only: a
    // stop set by another thread just before is never overwritten.
    if (T.GameStatus() != tsRegistering) return false;
    // Accounts.db takes no booking (its writer died, or gave up at the
    // stop's bound, or the store is closed): the start's commit, which
    // moves the entrants from the TReg file to the TRun state, would be
    // refused, and a TRun file first written now has no seal record that
    // the next start could match. The registrations stay as they are, in
    // the TReg file on disk.
    if (!AccountsManager.DBReady() || !AccountsManager.FatalError().empty()) return false;
    // A registration whose account is gone would become an entrant nobody
    // can seat, and the run could never end by play: it is dropped first.
    bool dropped = false;
    for (size_t i = 0; i < T.Waiting.Count();) {
      std::string name;
      int lang;
      ReadEntry(T.Waiting, i, name, lang);
      if (AccountExists(name)) {
        ++i;
        continue;
      }
      LogData.AddError("Registration of " + name + " at " + id + " dropped: the account no longer exists");
      T.Waiting.Delete(i);
      if (int k = T.CrashRegList.IndexOfName(name); k >= 0) T.CrashRegList.Delete(static_cast<size_t>(k));
      dropped = true;
    }
    if (dropped) T.QueueNotice([&T] { T.SaveCrashRegList(); });

    // 1-2. The decision.
    int n = static_cast<int>(T.Waiting.Count());
    if (n <= 1) return false;
    n = std::min(n, T.MaxEntrants());
    if (n <= 1) return false;
    if (T.StartReason() == srNone) {
      if (T.StartMin() > 0 && T.WaitStarters() >= T.StartMin())
        T.SetStartReason(srNow);
      else if (T.StartFull() && n == T.MaxEntrants())
        T.SetStartReason(srFull);
      else
        return false;
    }

    // 3. Tables.
    const int per = std::clamp(T.SeatsPerTable(), 2, kMaxSeats);
    T.SetEntrants(n);
    T.SetUniques(n);
    T.Tables = std::min((n + per - 1) / per, kMaxTables);
    const std::string graphic = T.GraphicID();
    for (int k = 1; k <= T.Tables; ++k) {
      auto& slot = T.Table[static_cast<size_t>(k)];
      if (!slot) {
        slot = TourneyTableHooks().MakeTable ? TourneyTableHooks().MakeTable(T, k) : nullptr;
        if (!slot) slot = std::make_shared<TTourneyTableImpl>(T, k);
        if (auto* impl = dynamic_cast<TTourneyTableImpl*>(slot.get())) impl->SetGraphicID(graphic);
      }
    }

    // 4. The first n registrations become entrants.
    const size_t first = T.PlayerList.size();
    for (int k = 0; k < n && !T.Waiting.Empty(); ++k) {
      std::string name;
      int lang;
      ReadEntry(T.Waiting, 0, name, lang);
      T.Waiting.Delete(0);
      T.PlayerList.push_back(std::make_unique<TTourneyPlayer>(name, lang));
      // Sessions are told after the lock (a session may hold its own lock
      // while it asks a game).
      T.QueueNotice([name, id] {
        SendTablesWaitingRemove(name, id, kT);
        SendTablesSittingAdd(name, id, kT);
      });
      if (int c = T.CrashRegList.IndexOfName(name); c >= 0) T.CrashRegList.Delete(static_cast<size_t>(c));
    }

    // 5. Shuffle (the new entrants only; a list is empty at a run's start).
    auto& list = T.PlayerList;
    for (size_t k = list.size() - first; k >= 2; --k) {
      size_t j = static_cast<size_t>(Draw(static_cast<int>(k)));
      std::swap(list[first + k - 1], list[first + std::min(j, k - 1)]);
    }

    // 6. Seats: one player per table in turn, a random empty seat each.
    int table = 1, free = per;
    const bool gender = Setting::ClientGender.bValue(), custom = Setting::ClientCustom1.bValue(),
               real = Setting::ClientRealNames.bValue();
    const std::string bonus = T.BonusTicket();
    const TMoney rebuyPrice = T.RebuyCost() + T.RebuyFee();
    for (size_t k = first; k < list.size(); ++k) {
      TTourneyPlayer& p = *list[k];
      auto acct = AccountList.GetKeyObject<TAccountData>(p.Player);
      if (!acct) {
        LogData.AddError("Entrant " + p.Player + " at " + id + " not seated: the account no longer exists");
        continue;
      }
      auto tb = T.Table[static_cast<size_t>(table)];
      int r = free > 0 ? Draw(free) : 0;
      int seat = 0;
      for (int s = 1; s <= per; ++s) {
        if (!tb->SeatEmpty(s)) continue;
        if (r == 0) {
          seat = s;
          break;
        }
        --r;
      }
      if (seat == 0) continue;  // cannot happen: each table keeps a free seat per turn
      p.Avatar = acct->Avatar();
      p.AvatarCrc = AvatarCrc(acct->AvatarFile());
      p.Title = acct->Title();
      p.Level = acct->Level();
      p.Location = acct->Location();
      p.Gender = gender ? acct->Gender() : std::string();
      p.Custom = custom ? acct->Custom(1) : std::string();
      p.RealName = real ? acct->RealName() : std::string();
      int64_t chips = T.StartingChips();
      if (!bonus.empty()) {
        chips += acct->RedeemBonusTicket(bonus, id);
        chips = std::min<int64_t>(chips, kMaxStartChips);
      }
      p.Chips = chips;
      p.LastChips = chips;
      p.OwnBounty = T.Bounty();
      p.Added = 0;
      p.RebuyCount = 0;
      p.AddOnCount = 0;
      p.Moved = false;
      p.NoShow = true;
      p.SitoutNextHand = true;
      p.TableNum = table;
      p.TimeBank = T.BankClock();
      p.DisTimeBank = T.DisconBank();
      p.PaidChips = T.PlayerPaid(p.Player) ? T.BuyIn() + T.EntryFee() : 0;
      p.PaidTicket = T.TicketPlayers.IndexOf(p.Player) >= 0;
      tb->AssignSeat(seat, &p);  // publishes him with his fields set
      const std::string tid = tb->GetTableID();
      T.QueueNotice([name = p.Player, tid, game = tb->ShortType(), limit = tb->ShortLimit(), mix = T.ShortMix(),
                     graphic = tb->GraphicID(), on = T.TableColorOn(), off = T.TableColorOff(), sng = T.IsSitnGo(),
                     primary = T.PrimaryCurrency(), resign = T.CanResign(), onBreak = tb->OnBreak(), rebuyPrice] {
        LoadPlayerTable(name, tid, kT, game, limit, mix, graphic, on, off, true, sng, false, primary, resign, onBreak,
                        rebuyPrice, WholeMoney(1));
        SendTableMessage(name, tid, kT, "");
        SendSitOut(name, tid, kT, true);
      });
      joins.push_back(p.Player + " joins " + tid);
      if (++table > T.Tables) {
        table = 1;
        --free;
      }
    }
    // An entrant without a seat cannot play, finish or be paid by play: he
    // leaves the list (his registration was dropped above, so this is the
    // rare account removed between the two steps).
    std::erase_if(list, [&](const std::unique_ptr<TTourneyPlayer>& p) { return p->TableNum == 0; });

    // 7.
    T.CalcPrizePool(false);
    T.SetGameStatus(tsStarting);
    SortPlayerList(T);
    // Before the two rewrites below (TRun first): see MarkEntrantsRunning.
    T.MarkEntrantsRunning();
    // 8.
    T.ActiveTables.clear();
    for (int k = 1; k <= T.Tables; ++k) T.ActiveTables.push_back(T.Table[static_cast<size_t>(k)].get());
    return true;
  }();
  T.FlushNotices();
  if (!started) return false;
  for (const auto& j : joins) LogData.AddEvent("Table", j);
  T.SetLobbyPacket();
  T.SetPlayerPacket();
  T.SetWaitPacket(true);
  T.SaveCrashRunList();
  T.SaveCrashRegList();
  for (int k = 1; k <= T.GetTableCount(); ++k) {
    auto tb = T.GetTourneyTable(k);
    if (!tb) continue;
    tb->SetTablePacket();
    SendTable(tb->GetTableID(), kT, false);
    SendTableWaitStatus(tb->GetTableID(), kT);
  }
  return true;
}

void ProcessStartNow(TTournament& T, const std::string& Player, const std::string& Checked) {
  {
    TWriteGuard g(T.TrnyLock());
    int i = T.Waiting.IndexOfName(Player);
    if (i < 0) return;
    std::string name;
    int lang;
    ReadEntry(T.Waiting, static_cast<size_t>(i), name, lang);
    T.Waiting[static_cast<size_t>(i)] = name + "=" + Checked + "|" + std::to_string(lang);
  }
  T.SetWaitPacket(true);
}

void RegisterTourneyTableHooks() {
  TTourneyTableHooks& h = TourneyTableHooks();
  h.MakeTable = [](TTournament& T, int Num) -> TTourneyTableHandle {
    return std::make_shared<TTourneyTableImpl>(T, Num);
  };
  h.CheckStart = [](TTournament& T) { CheckStart(T); };
  h.ProcessStartNow = [](TTournament& T, const std::string& Player, const std::string& Checked) {
    ProcessStartNow(T, Player, Checked);
  };
}
