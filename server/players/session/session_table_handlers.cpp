// The table, lobby and information handlers of the player protocol. Table
// actions are not executed here: each becomes a table command queued on the
// ring game, the tournament or the tournament table, whose own thread checks
// it again and carries it out. A game, tournament or account that is not
// found makes a handler do nothing, without answer.
//
// Table reference: Type "R" names a ring game by its ID; any other Type a
// tournament table by its name (tournament ID, " - Table ", number).
#include "server/core/console_push.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/core/table_id.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/protocol_internal.h"
#include "server/players/session/table_command.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace protocol {

namespace {

// The language goes into table commands as its number in text, because command parameters are
// strings.
std::string LangNum(const TSessionPort& S) { return std::to_string(S.Language()); }

// A ring game in one of these three states takes registrations and seat requests. In any other
// state RegisterCommon drops the request silently, while RequestSeat answers that the table is
// closed.
bool RingOpen(TRingStatus s) { return s == rsPaused || s == rsRunning || s == rsWaiting; }

// Whether the logged-in player's account holds Perm; nullopt without one.
std::optional<bool> Holds(const TSessionPort& S, const std::string& Perm) {
  // The result has three outcomes and callers must keep them apart: nullopt ends the handler
  // without an answer, false sends the player a refusal message, and true lets the request go on.
  auto a = AccountList.GetKeyObject<TAccountData>(S.Player());
  if (!a) return std::nullopt;
  return a->HasPermission(Perm);
}

// Same three outcomes as Holds, but one of the two permissions is enough. OpenTable uses it so
// that a player who may only observe can still open the table.
std::optional<bool> HoldsEither(const TSessionPort& S, const std::string& A, const std::string& B) {
  auto a = AccountList.GetKeyObject<TAccountData>(S.Player());
  if (!a) return std::nullopt;
  return a->HasPermission(A) || a->HasPermission(B);
}

// Queues on the ring game ("R") or on the tournament table named by Table.
void ToTable(const std::string& Table, const std::string& TT, const std::string& Command) {
  // Only the exact type "R" goes to a ring game. Any other type, even an empty one, is read as a
  // tournament table name, which is split so that "X - Table 3" reaches table 3 of tournament X.
  if (TT == "R") return ProtocolWorld().RingQueue(Table, Command);
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  ProtocolWorld().TourneyTableQueue(id, n, Command);
}

void ToTourneyTable(const std::string& Table, const std::string& Command) { ToTable(Table, "T", Command); }

// Sends a site text under its own command with its line feeds turned into breaks. When the setting
// is empty, the client gets an ordinary Message packet with the None text instead.
void TextPacket(TSessionPort& S, const char* Command, const std::string& Setting, TLangKey None) {
  TStringList p;
  if (!Setting.empty()) {
    PacketAddText(p, "Command", Command);
    PacketAddText(p, "Text", LineFeedsToBreaks(Setting));
  } else {
    PacketAddText(p, "Command", "Message");
    PacketAddText(p, "Text", Text(None, S));
  }
  S.SendPacket(p);
}

// Shared by Register and RegisterPay, which differ only in the IgnoreTicket value. The checks here
// spare the queue and give the player a prompt answer. For a tournament, Table holds the bare
// tournament ID and not a table name, so it is looked up without SplitTableID.
void RegisterCommon(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type"), password = P.Values("Password");
  const std::string player = S.Player();
  auto& W = ProtocolWorld();
  if (tt != "R") {
    auto t = W.Tourney(table);
    // Too early a status or a running pre-registration period ends the request silently.
    // RegisterRequest is the handler that tells the player about the pre-registration period.
    if (!t || t->Status < tsRegistering || t->PreRegPeriod) return;
    // A permission replaces the password: once PermRegister is not blank, the password is not
    // compared at all. Trim makes a value of only spaces count as no permission. The ring game
    // branch below follows the same rule with PermPlay.
    if (std::string perm = Trim(t->PermRegister); !perm.empty()) {
      auto ok = Holds(S, perm);
      if (!ok) return;
      if (!*ok) return Message(S, Text(lkMessageRegPerm, S), table, tt);
    } else if (t->Password != password) {
      // With no password set, a request that brings none passes, since two empty strings are
      // equal.
      return S.BadPassword(table, tt, false);
    }
    // IgnoreTicket is reduced to "Yes" or "No" here, so anything other than the exact "Yes"
    // reaches the tournament as "No".
    W.TourneyQueue(table, TableCommand("Register", player,
                                       {{"Notify", "Yes"},
                                        {"Source", "Client"},
                                        {"IgnoreTicket", P.Values("IgnoreTicket") == "Yes" ? "Yes" : "No"},
                                        {"Lang", LangNum(S)}}));
    return;
  }
  auto r = W.Ring(table);
  if (!r || !RingOpen(r->Status)) return;
  if (std::string perm = Trim(r->PermPlay); !perm.empty()) {
    auto ok = Holds(S, perm);
    if (!ok) return;
    if (!*ok) return Message(S, Text(lkMessagePlayPerm, S), table, tt);
  } else if (r->Password != password) {
    return S.BadPassword(table, tt, false);
  }
  W.RingQueue(table, TableCommand("Register", player, {{"IP", S.IP()}, {"Lang", LangNum(S)}}));
}

}  // namespace

// Guards the table handlers by asking whether this session has the table open. A given Type
// overrides the one in the packet, so tournament-only and ring-only handlers do not depend on what
// the client sent. Types other than "R" are folded into "T", so an empty type is looked up as a
// tournament table.
bool AtOpenTable(const TSessionPort& S, const TStringList& P, const char* Type) {
  const std::string tt = Type != nullptr ? std::string(Type) : P.Values("Type");
  return S.IsTableOpen(P.Values("Table"), tt == "R" ? "R" : "T");
}

void AddChips(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type"), player = S.Player();
  // A ring game gets the amount as the client sent it; the tournament branch below ignores Amount,
  // because there the period decides what is bought.
  if (tt == "R")
    return ProtocolWorld().RingQueue(
        table, TableCommand("AddChips", player, {{"Amount", P.Values("Amount")}, {"AutoRebuy", P.Values("AutoRebuy")}}));
  std::string id;
  int n = 0;
  SplitTableID(table, id, n);
  auto t = ProtocolWorld().Tourney(id);
  if (!t) return;
  // The order of the tests picks the answer. Without rebuys the player is told so, even in an
  // add-on period. Otherwise the add-on period is tested before the rebuy period, so if both flags
  // were set an AddOn would be queued. With neither set, the last line reports that the time for
  // chips has passed.
  if (!t->HasRebuys) return Message(S, Text(lkChipsNoRebuys, S), table, "T");
  if (t->AddOnPeriod) return (void)ProtocolWorld().TourneyTableQueue(id, n, TableCommand("AddOn", player));
  if (t->RebuyPeriod) return (void)ProtocolWorld().TourneyTableQueue(id, n, TableCommand("Rebuy", player));
  Message(S, Text(lkChipsRebuyExpired, S), table, "T");
}

void Button(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P)) return;
  ToTable(P.Values("Table"), P.Values("Type"),
          TableCommand("ButtonClick", S.Player(), {{"Button", P.Values("Button")}, {"Amount", P.Values("Amount")}}));
}

void CloseTable(TSessionPort& S, TStringList& P) {
  const std::string table = P.Values("Table"), tt = P.Values("Type");
  // Must be asked before S.CloseTable, because the answer rests on the session's open tables,
  // which that call changes. Without it, a close request for a ring game the session did not have
  // open would also queue an unseat.
  const bool open = AtOpenTable(S, P);
  S.CloseTable(table, tt);
  // Closing a ring game also gives up the seat. For a tournament table only the session's side is
  // closed and no command is queued, so the player stays in the tournament.
  if (open && LoggedIn(S) && tt == "R") ProtocolWorld().RingQueue(table, TableCommand("UnseatPlayer", S.Player()));
}

void Debug(TSessionPort& S, TStringList& P) { SendConnectionsDebug(P.Values("AdminID"), S.ID(), P.Values("Info")); }

void EndBreakRequest(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P, "T")) return;
  ToTourneyTable(P.Values("Table"), TableCommand("EndBreak", S.Player(), {{"Checked", P.Values("Checked")}}));
}

void FAQ(TSessionPort& S, TStringList&) {
  // Visitors who are not logged in get the text only where the AllowLurkers setting permits it;
  // otherwise the request is dropped without an answer. News follows the same rule.
  if (!LoggedIn(S) && !Setting::AllowLurkers.bValue()) return;
  TextPacket(S, "FAQ", Setting::SiteFAQ.sValue(), lkFAQNone);
}

void News(TSessionPort& S, TStringList&) {
  if (!LoggedIn(S) && !Setting::AllowLurkers.bValue()) return;
  TextPacket(S, "News", Setting::SiteNews.sValue(), lkNewsNone);
}

// Remembers what the client has selected in the lobby, then sends the players and the waiting list
// of that game. Ring games, sit-and-go tournaments and other tournaments have separate selections,
// so choosing one kind leaves the other two as they were. An unknown type changes nothing and
// sends nothing.
void GameSelected(TSessionPort& S, TStringList& P) {
  const std::string table = P.Values("Table"), tt = P.Values("Type");
  if (tt == "R") {
    S.SetCurrentRingGame(table);
  } else if (tt == "T") {
    if (P.Values("SnG") == "Yes") S.SetCurrentSitNGo(table);
    else S.SetCurrentTournament(table);
  } else {
    return;
  }
  S.SendJSON(ProtocolWorld().PlayerInfoPacket(table, tt));
  S.SendJSON(ProtocolWorld().WaitingPacket(table, tt));
}

void ICMChopRequest(TSessionPort& S, TStringList& P) {
  // The fixed "T" makes the check independent of the packet's Type, and ToTourneyTable routes the
  // command the same way, so check and queue refer to the same kind of table.
  if (!LoggedIn(S) || !AtOpenTable(S, P, "T")) return;
  ToTourneyTable(P.Values("Table"), TableCommand("ICMChop", S.Player(), {{"Checked", P.Values("Checked")}}));
}

void ICMChopSelect(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P, "T")) return;
  ToTourneyTable(P.Values("Table"), TableCommand("ICMChopSelect", S.Player(), {{"Select", P.Values("Select")}}));
}

void LeaveSeat(TSessionPort& S, TStringList& P) {
  // Queues the same command as CloseTable but leaves the table open in the session, so the player
  // can go on watching.
  if (!LoggedIn(S) || P.Values("Type") != "R" || !AtOpenTable(S, P)) return;
  ProtocolWorld().RingQueue(P.Values("Table"), TableCommand("UnseatPlayer", S.Player()));
}

void Logins(TSessionPort& S, TStringList&) { ProtocolWorld().RefreshLogins(S); }

// Does not log anyone out; it only reports what the player would be leaving. Each game can add a
// waiting line and a seated line. For example, a player waiting for ring game A and seated at "B -
// Table 2" gets two lines, the second with the table's name rather than the tournament ID.
void LogoutRequest(TSessionPort& S, TStringList&) {
  const std::string player = S.Player();
  auto& W = ProtocolWorld();
  std::string lines;
  if (!player.empty()) {
    for (const auto& id : W.RingIDs()) {
      // The ID is escaped because the line is placed in text that contains markup.
      if (W.RingWaitPosition(id, player) > 0) lines += Text(lkSearchWaiting, S, {XMLEscape(id)}) + "<br>";
      if (W.RingPlayerToSeat(id, player) > 0) lines += Text(lkSearchSeated, S, {XMLEscape(id)}) + "<br>";
    }
    for (const auto& id : W.TourneyIDs()) {
      if (W.TourneyWaitPosition(id, player) > 0) lines += Text(lkSearchWaiting, S, {XMLEscape(id)}) + "<br>";
      if (std::string t = W.TourneySeatedTable(id, player); !t.empty())
        lines += Text(lkSearchSeated, S, {XMLEscape(t)}) + "<br>";
    }
  }
  TStringList p;
  PacketAddText(p, "Command", "LogoutRequest");
  // The exact text "Ok" stands for no games found, which is also the answer for a session without
  // a player. Otherwise the warning comes first, followed by the collected lines.
  PacketAddText(p, "Message", lines.empty() ? std::string("Ok") : Text(lkMessageLogout, S) + "<br><br>" + lines);
  S.SendPacket(p);
}

void MixedChoice(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P, "R")) return;
  ProtocolWorld().RingQueue(P.Values("Table"), TableCommand("MixedChoice", S.Player(), {{"Choice", P.Values("Choice")}}));
}

// There is no login check here, so whether a session may watch is decided by the permission and
// password tests alone.
void OpenTable(TSessionPort& S, TStringList& P) {
  std::string table = P.Values("Table");
  const std::string tt = P.Values("Type"), password = P.Values("Password");
  auto& W = ProtocolWorld();
  if (tt == "R") {
    auto r = W.Ring(table);
    if (!r) {
      LogData.AddError("OpenTable error: \"" + table + "\" (R) not found, session ID: " + S.ID());
      return;
    }
    if (std::string perm = Trim(r->PermPlay); !perm.empty()) {
      // Either the play permission or the observe permission opens the table. PermObserve counts
      // only when PermPlay is set; with a blank PermPlay the password branch decides.
      auto ok = HoldsEither(S, perm, r->PermObserve);
      if (!ok) return;
      if (!*ok) return Message(S, Text(lkMessageObservePerm, S), table, tt);
    } else if (r->PrivateGame && r->Password != password) {
      return S.BadPassword(table, tt, false);
    }
    // The Reconnect command is handed over as a callback for LoadRingTable to run. It captures
    // table and player by value, so it does not depend on this handler's local variables still
    // existing.
    S.LoadRingTable(table, [table, player = S.Player()] {
      ProtocolWorld().RingQueue(table, TableCommand("Reconnect", player));
    });
    return;
  }
  if (tt != "T") return;
  std::string id;
  int n = 0;
  SplitTableID(table, id, n);
  // A name without a table number means the first table: tournament X becomes "X - Table 1" with n
  // set to 1. Both must change together, because the name is used for loading and the number for
  // queueing.
  if (n == 0) {
    table = id + " - Table 1";
    n = 1;
  }
  auto t = W.Tourney(id);
  if (!t) {
    LogData.AddError("OpenTable error: \"" + id + "\" (T) not found, session ID: " + S.ID());
    return;
  }
  // Tables count from 1, so with a TableCount of 3 the numbers 1 to 3 pass. A number outside the
  // range is dropped silently.
  if (n < 1 || n > t->TableCount) return;
  if (std::string perm = Trim(t->PermRegister); !perm.empty()) {
    auto ok = HoldsEither(S, perm, t->PermObserve);
    if (!ok) return;
    if (!*ok) return Message(S, Text(lkMessageObservePerm, S), table, tt);
  } else if (t->PrivateGame && t->Password != password) {
    return S.BadPassword(table, tt, false);
  }
  S.LoadTourneyTable(table, [id, n, player = S.Player()] {
    ProtocolWorld().TourneyTableQueue(id, n, TableCommand("Reconnect", player));
  });
}

void PlayerSearch(TSessionPort& S, TStringList& P) {
  // PlayerSearchHTML also handles a blank name, for which it returns a text saying so instead of a
  // result.
  S.SendMessage(Text(lkSearchTitle, S), PlayerSearchHTML(P.Values("Player"), S.Language()), P.Values("Table"),
                P.Values("TT"));
}

void Pong(TSessionPort&, TStringList&) {}

void RefreshLists(TSessionPort& S, TStringList&) {
  ProtocolWorld().SendFullLogins(S);
  ProtocolWorld().SendRingLobby(S);
  ProtocolWorld().SendTourneyLobby(S);
}

void Register(TSessionPort& S, TStringList& P) { RegisterCommon(S, P); }

void RegisterPay(TSessionPort& S, TStringList& P) {
  // Overwrites whatever the client sent, so a tournament registration made this way is queued with
  // IgnoreTicket "Yes". For a ring game the value has no effect, because that branch does not read
  // it.
  P.SetValue("IgnoreTicket", "Yes");
  RegisterCommon(S, P);
}

void Unregister(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type"), player = S.Player();
  auto& W = ProtocolWorld();
  // Leaving a ring game's waiting list needs neither permission nor password. A tournament asks
  // for PermUnregister, or for the password when that permission is blank.
  if (tt == "R") return W.RingQueue(table, TableCommand("Unregister", player, {{"Lang", LangNum(S)}}));
  auto t = W.Tourney(table);
  if (!t) return;
  if (std::string perm = Trim(t->PermUnregister); !perm.empty()) {
    auto ok = Holds(S, perm);
    if (!ok) return;
    if (!*ok) return Message(S, Text(lkMessageUnregPerm, S), table, tt);
  } else if (t->Password != P.Values("Password")) {
    return S.BadPassword(table, tt, false);
  }
  W.TourneyQueue(table, TableCommand("Unregister", player, {{"Lang", LangNum(S)}}));
}

// Registers nothing: it sends the figures the client needs to ask the player, and Register or
// RegisterPay does the work afterwards.
void RegisterRequest(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string table = P.Values("Table");
  auto t = ProtocolWorld().Tourney(table);
  if (!t || t->Status < tsRegistering) return;
  if (t->PreRegPeriod) return Message(S, Text(lkMessageRegOpen, S), table, "T");
  auto a = AccountList.GetKeyObject<TAccountData>(S.Player());
  if (!a) return;
  TStringList p;
  PacketAddText(p, "Command", "RegisterRequest");
  PacketAddText(p, "Table", table);
  // A price of -1 marks a tournament that can be entered only with a ticket that is already
  // funded. Otherwise the price is the whole cost: a buy-in of 100 with a fee of 10 is sent as
  // 110.
  p.AddPair("BuyIn", (t->TicketRequired && t->TicketFunded) ? std::string("-1") : CurrToText(t->BuyIn + t->EntryFee));
  PacketAddText(p, "Ticket", t->Ticket);
  PacketAddText(p, "TicketRequired", BoolToYesNo(t->TicketRequired));
  PacketAddText(p, "HasTicket", BoolToYesNo(a->HasTicket(t->Ticket) > 0));
  PacketAddText(p, "Password", BoolToYesNo(!t->Password.empty()));
  // The balance shown must be in the currency the tournament charges, so Primary selects between
  // the account's two balances and is sent along with the figure.
  p.AddPair("Balance", CurrToText(t->Primary ? a->Balance() : a->Balance2()));
  PacketAddText(p, "Primary", BoolToYesNo(t->Primary));
  // The account is let go before the send, so it is not held while the packet goes out. Everything
  // needed from it must be read above this line.
  a.Release();
  S.SendPacket(p);
}

void RequestSeat(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type");
  // A missing or unreadable seat becomes 0, which the next line drops, so seat numbers start at 1.
  const int seat = IntOr(P.Values("Seat"), 0);
  if (tt != "R" || seat == 0) return;
  auto& W = ProtocolWorld();
  auto r = W.Ring(table);
  if (!r) return;
  if (!RingOpen(r->Status)) return Message(S, Text(lkMessageTableClosed, S), table, "R");
  if (std::string perm = Trim(r->PermPlay); !perm.empty()) {
    auto ok = Holds(S, perm);
    if (!ok) return;
    if (!*ok) return Message(S, Text(lkMessagePlayPerm, S), table, tt);
  } else if (r->Password != P.Values("Password")) {
    // This is the one password refusal here that passes true, which sets a seat request apart from
    // the registering, unregistering and opening cases.
    return S.BadPassword(table, tt, true);
  }
  // The address is compared only if the game forbids duplicate addresses. It is also sent with the
  // command, as the table's own thread checks the request again.
  if (!r->AllowDupeIPs && W.RingIsDupeIP(table, S.IP()))
    return Message(S, Text(lkMessageDupeIP, S, {XMLEscape(table)}), table, "R");
  W.RingQueue(table, TableCommand("SeatRequest", S.Player(), {{"Seat", P.Values("Seat")}, {"IP", S.IP()}}));
}

void ResignTournament(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P, "T")) return;
  const std::string table = P.Values("Table");
  std::string id;
  int n = 0;
  SplitTableID(table, id, n);
  auto t = ProtocolWorld().Tourney(id);
  // The number is checked against TableCount before queueing, and a tournament that does not allow
  // resigning ignores the request without a message.
  if (!t || !t->CanResign || n < 1 || n > t->TableCount) return;
  ProtocolWorld().TourneyTableQueue(id, n, TableCommand("Resign", S.Player()));
}

void RingGameLobby(TSessionPort& S, TStringList&) { ProtocolWorld().SendRingLobby(S); }

void TournamentLobby(TSessionPort& S, TStringList&) { ProtocolWorld().SendTourneyLobby(S); }

void RSVP(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || P.Values("Type") != "R" || !AtOpenTable(S, P)) return;
  ProtocolWorld().RingQueue(P.Values("Table"), TableCommand("SeatPlayer", S.Player(),
                                                            {{"BuyIn", P.Values("BuyIn")},
                                                             {"AutoRebuy", P.Values("AutoRebuy")},
                                                             {"Lang", LangNum(S)}}));
}

void RunItTwice(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || P.Values("Type") != "R" || !AtOpenTable(S, P)) return;
  ProtocolWorld().RingQueue(P.Values("Table"), TableCommand("RunItTwice", S.Player(), {{"Checked", P.Values("Checked")}}));
}

void SitOut(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !AtOpenTable(S, P)) return;
  ToTable(P.Values("Table"), P.Values("Type"),
          TableCommand("SitOut", S.Player(), {{"Box", P.Values("Box")}, {"Checked", P.Values("Checked")}}));
}

void StartCode(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string table = P.Values("Table"), tt = P.Values("Type");
  // A missing or unreadable code becomes 0. That cannot match by accident, because a game whose
  // StartCode is 0 is refused as disabled before the codes are compared. Keep that order in both
  // branches.
  const int code = IntOr(P.Values("Code"), 0);
  auto& W = ProtocolWorld();
  if (tt != "R") {
    auto t = W.Tourney(table);
    if (!t) return;
    if (t->StartCode == 0) return Message(S, Text(lkStartCodeDisabled, S, {XMLEscape(table)}));
    if (t->Status != tsRegistering) return Message(S, Text(lkStartCodeNoReg, S, {XMLEscape(table)}));
    // At least two players must be waiting: a count of 1 is refused and 2 goes on. This is tested
    // before the code, so a wrong code is reported only when the tournament could start.
    if (t->WaitCount <= 1) return Message(S, Text(lkStartCodeNoMin, S));
    if (code != t->StartCode) return Message(S, Text(lkStartCodeIncorrect, S));
    W.TourneyStartByCode(table);
    AcctEvent("Table", S.Player() + " enters tournament start code for " + table);
    return;
  }
  auto r = W.Ring(table);
  if (!r) return;
  if (r->StartCode == 0) return Message(S, Text(lkStartCodeDisabled, S, {XMLEscape(table)}));
  if (r->Status != rsWaiting) return Message(S, Text(lkStartCodeNoWait, S, {XMLEscape(table)}));
  if (code != r->StartCode) return Message(S, Text(lkStartCodeIncorrect, S));
  // The ring game reports whether it started, and the event is logged only if it did. The
  // tournament branch logs after its call without such a test.
  if (!W.RingStartByCode(table)) return;
  AcctEvent("Table", S.Player() + " enters ring game start code for " + table);
}

void StartNow(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  // Table is the tournament ID here, and the command goes to the tournament itself rather than to
  // one of its tables, so no open table is required.
  ProtocolWorld().TourneyQueue(P.Values("Table"),
                               TableCommand("StartNow", S.Player(), {{"Checked", P.Values("Checked")}, {"Lang", LangNum(S)}}));
}

void Straddle(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || P.Values("Type") != "R" || !AtOpenTable(S, P)) return;
  const std::string table = P.Values("Table");
  auto r = ProtocolWorld().Ring(table);
  // StraddleOk is checked before queueing, and a game without straddles ignores the request
  // silently.
  if (!r || !r->StraddleOk) return;
  ProtocolWorld().RingQueue(table, TableCommand("Straddle", S.Player(), {{"Checked", P.Values("Checked")}}));
}

void TableInfo(TSessionPort& S, TStringList& P) {
  std::string table = P.Values("Table");
  const std::string tt = P.Values("Type");
  // For type "T" the client sends the bare tournament ID, so the first table's name is built from
  // it: X becomes "X - Table 1".
  if (tt == "T") table += " - Table 1";
  std::string json = ProtocolWorld().TableInfoPacket(table, tt, S.Language());
  if (json.empty()) {
    LogData.AddError("TableInfo error: \"" + table + "\" (" + tt + ") not found, session ID: " + S.ID());
    return;
  }
  // The added member directs the information to the lobby. The inner quotes belong to the value,
  // since it must be a JSON string.
  S.SendJSON(AppendMember(json, "Target", "\"Lobby\""));
}

void TableSelect(TSessionPort& S, TStringList& P) {
  const std::string table = P.Values("Table");
  auto t = ProtocolWorld().Tourney(table);
  if (!t) return;
  TStringList p;
  PacketAddText(p, "Command", "TableSelect");
  PacketAddText(p, "Name", table);
  // Says "Yes" only for a private tournament with a password set, the same two conditions under
  // which OpenTable's password branch can refuse an empty password.
  PacketAddText(p, "Password", BoolToYesNo(t->PrivateGame && !t->Password.empty()));
  // Without any counts an empty JSON list is sent, so the client still receives a list.
  p.AddPair("Players", t->PlayerCounts.empty() ? "[]" : t->PlayerCounts);
  S.SendPacket(p);
}

}  // namespace protocol
