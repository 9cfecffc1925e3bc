// The API's ring-game commands that read a table or hand it a command: its
// properties, the list, the seated players, the waiting list, an eject, an
// administrator line and opening the table on a player's client; and the
// tournaments' players, status figures and registration list. They read
// through the table's locked accessors and hand seat changes to the table's
// own thread; sends happen after the table is released.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_game_defs.h"
#include "server/admin/api_reply.h"
#include "server/admin/game_rules.h"
#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/table_command.h"
#include "server/players/session/table_packets.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/results_cache.h"
#include "server/tournaments/tournament.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// How long TournamentsRegister waits for the tournament's thread to take
// the registration (it serves its queue every pass; a long wait means the
// thread is stuck, not busy). One it has taken is answered as it ends.
constexpr int kRegisterServedMs = 60000;

using TGame = DVHandle<TRingGame>;

// An empty handle means that no such table is listed, so callers test it first. They copy what the
// reply needs and release the handle before they build or send anything.
TGame FindGame(std::string_view Name) { return RingGameList().GetKeyObject<TRingGame>(Name); }

// These strings are what API callers receive as Status, so they are part of the API's format and
// must not follow a renamed enumerator. A value outside the switch gives an empty text.
const char* RingStatusName(TRingStatus S) {
  switch (S) {
    case rsClosed: return "rsClosed";
    case rsCloseNow: return "rsCloseNow";
    case rsCloseHand: return "rsCloseHand";
    case rsPaused: return "rsPaused";
    case rsRunning: return "rsRunning";
    case rsWaiting: return "rsWaiting";
  }
  return "";
}

// The table's properties for the API: Status as its enumeration name (the
// console's text stays the console's).
void LoadForAPI(TRingSettings& S, const TRingGame& G) {
  S.LoadFrom(G);
  // Set after LoadFrom, so that the name replaces whatever status text the load left there; the
  // other way round the load could overwrite it.
  S.Status.Value = RingStatusName(G.GameStatus());
}

void RingGamesGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  // The properties are copied into a local table, so the game can be released before the reply is
  // formatted.
  TRingSettings s;
  LoadForAPI(s, *g);
  g.Release();
  TAPIFields f(JSON);
  APIAddDefinition(s, JSON, f);
  APIDone(P, IPText, f, Reply);
}

void RingGamesList(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  // Uses the same loader as RingGamesGet, so Status reads alike in both commands. With no Fields
  // parameter the loader is not run at all and only the number of tables is answered.
  APIListDefinitions<TRingGame, TRingSettings>(
      RingGameList(), "RingGames", P.Values("Fields"), JSON,
      [](TRingSettings& S, const TRingGame& G) { LoadForAPI(S, G); }, f);
  APIDone(P, IPText, f, Reply);
}

// A cached Name=Value text as a reply. Text mode: Lead (when given) and the
// lines unchanged. JSON: Lead, the Scalars in order, then one array per
// List attribute of the items 1 .. the value of CountName (for "Payout":
// Payout1, Payout2, ...). A name with a '*' is quoted (a text).
struct TCachedShape {
  std::vector<std::string> Scalars;
  // The line that bounds the list items. JSON shows it only when Scalars names it too, as every
  // shape below does.
  std::string CountName;
  // Attribute names without their item number; each becomes its own array, and the same index in
  // all arrays is the same item.
  std::vector<std::string> Lists;
};

// Lines is taken by value because a count line may be added to it. Text mode uses nothing of Shape
// but CountName, so a line that the shape does not name still reaches a text caller but not a JSON
// one.
void CachedLinesReply(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply,
                      const std::string& Lead, const std::string& LeadValue, TStringList Lines,
                      const TCachedShape& Shape) {
  TAPIFields f(JSON);
  if (!Lead.empty()) f.AddRaw(Lead, LeadValue);
  if (!Lines.HasName(Shape.CountName)) Lines.AddPair(Shape.CountName, "0");  // nothing cached yet
  if (!JSON) {
    for (size_t i = 0; i < Lines.Count(); ++i) f.Add(Lines.NameView(i), Lines.ValueView(i), false);
    return APIDone(P, IPText, f, Reply);
  }
  // Strips the quoting mark: "Player*" gives "Player", "Seat" stays as it is. Names in a shape
  // must not be empty, since back() is read without a test.
  auto bare = [](const std::string& n) { return n.back() == '*' ? n.substr(0, n.size() - 1) : n; };
  for (const std::string& n : Shape.Scalars) f.Add(bare(n), Lines.Values(bare(n)), n.back() == '*');
  std::vector<std::string> names;
  for (const std::string& n : Shape.Lists) names.push_back(bare(n));
  TAPIList list(true, names);
  // A count that is not a number reads as 0, so the loop below adds no items.
  const int count = std::atoi(Lines.Values(Shape.CountName).c_str());
  // Items are numbered from 1. With Count 2 and the lists Player* and Seat this reads Player1,
  // Seat1, Player2, Seat2. The names array was built in the order of Shape.Lists, so index a finds
  // both the bare name and its quoting mark.
  for (int k = 1; k <= count; ++k)
    for (size_t a = 0; a < names.size(); ++a)
      list.Add(a, Lines.Values(names[a] + std::to_string(k)), Shape.Lists[a].back() == '*');
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

void RingGamesPlaying(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  TStringList info(g->GetPlayerInfo());
  g.Release();
  // Built on the first request and only read afterwards, so the request threads share it without a
  // lock. Chips is a bare number here but a quoted text in the tournament shape.
  static const TCachedShape kShape{{"Count"}, "Count", {"Player*", "Seat", "Chips", "Net", "Away"}};
  CachedLinesReply(P, IPText, JSON, Reply, "", "", std::move(info), kShape);
}

// Count, then the names of a waiting list (lines name=...) as Wait.
void WaitingReply(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply,
                  const TStringList& Waiting) {
  TAPIFields f(JSON);
  f.AddRaw("Count", std::to_string(Waiting.Count()));
  TAPIList list(JSON, {"Wait"});
  // Only the name half of each line is answered; the value half, which for a ring table holds the
  // player's address, stays in the server.
  for (size_t i = 0; i < Waiting.Count(); ++i) list.Add(0, Waiting.NameView(i), JSON);
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

void RingGamesWaiting(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  TStringList waiting(g->GetWaiting());  // name=address|slot
  g.Release();
  WaitingReply(P, IPText, JSON, Reply, waiting);
}

void RingGamesEject(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string player = P.Values("Player");  // looked up as written
  // Trim only decides whether the name is blank; the untrimmed text is what the table is asked
  // for.
  if (Trim(player).empty()) return APIErrorReply(JSON, "Missing Player parameter", Reply);
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  // Positions and seats count from 1, so 0 or less means not there. The waiting list is tried
  // first: a player found on it is taken off the list and the seats are not looked at.
  if (g->WaitPosition(player) > 0) g->QueueAdd(TableCommand("Unregister", player));
  else if (g->PlayerToSeat(player) > 0) g->QueueAdd(TableCommand("UnseatPlayer", player));
  else return APIErrorReply(JSON, "Player not found", Reply);
  g.Release();
  // Ok means that the command was queued. The table's thread carries it out later, so a
  // RingGamesPlaying sent right after may still show the player.
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// An administrator line of a Message command: its text (trimmed) and the
// games it goes to (every one of List for "*", else the one named). False,
// with the refusal set, when there is no text or no such game.
template <class T>
bool MessageTargets(const TStringList& P, bool JSON, DVObjectList& List, const char* NotFound, std::string& Reply,
                    std::string& Message, std::vector<std::string>& IDs) {
  // IDs are collected instead of handles, so the callers send with no game held. On false the
  // reply is complete and the caller just returns. No status is checked, so games that are offline
  // are addressed as well.
  Message = Trim(P.ValueOf("Message"));
  if (Message.empty()) {
    APIErrorReply(JSON, "Message parameter missing", Reply);
    return false;
  }
  const std::string name = P.Values("Name");
  if (name == "*") {
    // The count is read once, and a game removed during the loop gives an empty handle and is
    // passed over. With no games listed, "*" still succeeds: no IDs are collected, nothing is sent
    // and the caller answers Ok.
    for (int i = 0, n = List.Count(); i < n; ++i)
      if (auto g = List.GetIndexObject<T>(i)) IDs.push_back(g->GameID());
  } else if (auto g = List.GetKeyObject<T>(name)) {
    // The game's own ID is kept, not the spelling the caller used for the look-up.
    IDs.push_back(g->GameID());
  } else {
    APIErrorReply(JSON, NotFound, Reply);
    return false;
  }
  return true;
}

void RingGamesMessage(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  std::string message;
  std::vector<std::string> tables;
  if (!MessageTargets<TRingGame>(P, JSON, RingGameList(), "Ring game not found", Reply, message, tables)) return;
  for (const std::string& t : tables) SendRingAdminChat(t, message);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void RingGamesOpen(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string player = P.Values("Player");
  if (player.empty()) return APIErrorReply(JSON, "No player specified", Reply);
  // The player is checked before the table, so when both are wrong the caller reads about the
  // player.
  if (PlayerSessionID(player).empty()) return APIErrorReply(JSON, "Player " + player + " not logged in", Reply);
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  // Everything the client needs is copied while the table is held, because the packet goes out
  // after the release.
  const std::string id = g->GameID(), type = g->ShortType(), limit = g->ShortLimit(), mix = g->ShortMix(),
                    graphic = g->GraphicID(), on = g->TableColorOn(), off = g->TableColorOff();
  const bool straddle = g->StraddleOk(), primary = g->PrimaryCurrency();
  const TMoney minChip = g->MinChip();
  g.Release();
  // The arguments are positional and shared with TournamentsOpen. "R" marks a ring table; the
  // values that only a tournament has are fixed here: not a sit-and-go, no resigning, not on break
  // and a rebuy fee of 0.
  LoadPlayerTable(player, id, "R", type, limit, mix, graphic, on, off, true, false, straddle, primary, false, false, 0,
                  minChip);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// ---- Tournaments.

using TTrny = DVHandle<TTournament>;

TTrny FindTournament(std::string_view Name) { return TournamentList().GetKeyObject<TTournament>(Name); }

void TournamentsPlaying(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  TStringList info(t->GetPlayerInfo());
  // Taken under the same hold as the player lines, so the number and the lines come from the same
  // tournament object. It leads the reply in both formats.
  const std::string number = std::to_string(t->TourneyNumber());
  t.Release();
  static const TCachedShape kShape{{"Time*", "Count"},
                                   "Count",
                                   {"Player*", "Table", "Seat", "Chips*", "Rebuys", "AddOns", "Rank", "NoShow*",
                                    "Away"}};
  CachedLinesReply(P, IPText, JSON, Reply, "Number", number, std::move(info), kShape);
}

void TournamentsStats(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  TStringList info(t->GetStatusInfo());
  const std::string number = std::to_string(t->TourneyNumber());
  t.Release();
  // Payouts serves twice: as a scalar of the reply and as the bound of the one list. With Payouts
  // 3 the array holds Payout1, Payout2 and Payout3.
  static const TCachedShape kShape{{"Time*", "LevelNumber", "LevelSeconds", "Entrants", "LateRegs", "Playing",
                                    "Removed", "Rebuys", "AddOns", "Smallest", "Average", "Largest", "Prizepool",
                                    "Payouts"},
                                   "Payouts",
                                   {"Payout"}};
  CachedLinesReply(P, IPText, JSON, Reply, "Number", number, std::move(info), kShape);
}

void TournamentsWaiting(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  TStringList waiting(t->GetWaiting());  // name=flags|slot
  t.Release();
  WaitingReply(P, IPText, JSON, Reply, waiting);
}

void TournamentsRegister(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  // An early answer for the plain cases, before the account is looked up. It does not settle the
  // registration: the tournament's thread decides later, and its refusals are answered from the
  // switch below.
  switch (TournamentRegistrationOpen(*t)) {
    case TAdminRegister::Offline: return APIErrorReply(JSON, "Tournament is offline", Reply);
    case TAdminRegister::NotOpen: return APIErrorReply(JSON, "Registration period not open", Reply);
    default: break;
  }
  auto a = AccountList.GetKeyObject<TAccountData>(P.ValueOf("Player"));
  if (!a) return APIErrorReply(JSON, "Player account not found", Reply);
  // The account's own spelling of the name goes to the tournament, not the caller's. The account
  // is released before the wait, which can last a minute, while the tournament stays held because
  // the registration call and the refusal text both take it.
  const std::string name = a->Player();
  a.Release();
  const std::string negative = AsciiLower(P.ValueOf("Negative"));
  // "allow" and "skip", in any case, override the currency's rule for this one registration.
  // Another value, or none, leaves the choice to NegativeBalanceAllowed.
  const bool negOk =
      negative == "allow" ? true : negative == "skip" ? false : NegativeBalanceAllowed(t->PrimaryCurrency());
  // Answered once the tournament's thread has served it, with its outcome,
  // and Accounts.db holds the buy-in.
  switch (const TAdminRegister r = RegisterThroughThread(*t, name, negOk, kRegisterServedMs)) {
    case TAdminRegister::Ok: break;
    case TAdminRegister::NotServed:
      // The caller is told only "Server error", so the log line is where the player and the cause
      // can be found.
      LogData.AddError("TournamentsRegister of " + name + ": the tournament did not serve it");
      return APIErrorReply(JSON, "Server error", Reply);
    default: return APIErrorReply(JSON, RegisterRefusalText(*t, r), Reply);
  }
  // The tournament has already taken the registration at this point. An error from this step says
  // that storing was not confirmed, not that the player was turned away.
  if (!AccountsManager.WaitAllStored()) return APIErrorReply(JSON, "Server error", Reply);
  t.Release();
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void TournamentsUnregister(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  const std::string player = P.Values("Player");
  // Checked here because the queued command brings no answer back to this request. Ok therefore
  // means that the player was on the list and the removal was queued, not that the refund has been
  // made.
  if (t->WaitPosition(player) <= 0) return APIErrorReply(JSON, "Player not registered", Reply);
  t->QueueAdd(TableCommand("Unregister", player));  // refunded by the tournament's thread
  t.Release();
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void TournamentsRemoveNoShows(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  // Both tests come before the flag is set, so a refused request changes nothing in the
  // tournament.
  if (t->PlayersRemaining() == 0) return APIErrorReply(JSON, "No players seated", Reply);
  if (t->MoneyPaid()) return APIErrorReply(JSON, "Already in the money", Reply);
  t->SetEjectNoShows(true);  // the tournament's thread ejects them
  t.Release();
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void TournamentsMessage(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  std::string message;
  std::vector<std::string> ids;
  if (!MessageTargets<TTournament>(P, JSON, TournamentList(), "Tournament not found", Reply, message, ids)) return;
  for (const std::string& id : ids) SendTournamentAdminChat(id, message);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void TournamentsResults(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  // Three forms, tried in order: Number reads the cache, Date together with Name reads a results
  // file, and anything else lists the files. A Number that is not cached is refused and does not
  // fall through to the files, while Date or Name alone gets the list.
  if (const std::string number = P.Values("Number"); !number.empty()) {
    std::string text;
    // An empty text is the sign that the number is not cached.
    ResultsCacheGet(number, text);
    if (text.empty()) return APIErrorReply(JSON, "Tourney number not found in cache", Reply);
    // These replies are ready-made text and not built from TAPIFields, so the event line is
    // written directly instead of through APIDone.
    APILogCommand(P, IPText);
    return APICachedTextReply(JSON, text, Reply);
  }
  const std::string folder = GlobalVar.DataFolder() + "TourneyResults/";
  const std::string date = P.Values("Date"), name = P.Values("Name");
  if (!date.empty() && !name.empty()) {
    // Only a date reaches the file name, so no caller leaves the folder.
    const std::string path = folder + "TR" + date + " " + FileNameEscape(name) + ".txt";
    // With an error code the file test answers false on a file system error instead of throwing in
    // the request's thread.
    std::error_code ec;
    // The date is tested first, so the disk is not touched for a value that is not a date.
    if (!APIDateText(date) || !std::filesystem::is_regular_file(path, ec))
      return APIErrorReply(JSON, "Results file not found", Reply);
    // The slice is built apart from Reply and logged only once it has loaded, so a failed load
    // answers just the error and leaves no event line.
    std::string slice;
    if (!APIFileSliceReply(path, P.ValueOf("Start"), P.ValueOf("Count"), JSON, false, slice))
      return APIErrorReply(JSON, "Could not load results file", Reply);
    APILogCommand(P, IPText);
    Reply = std::move(slice);
    return;
  }
  TAPIFields f(JSON);
  APIDatedFileList(folder, "TR", JSON, f);
  APIDone(P, IPText, f, Reply);
}

void TournamentsOpen(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string player = P.Values("Player");
  if (player.empty()) return APIErrorReply(JSON, "No player specified", Reply);
  if (PlayerSessionID(player).empty()) return APIErrorReply(JSON, "Player " + player + " not logged in", Reply);
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  // Without tables (offline, or still registering) there is nothing to open:
  // clamping to no table would name "Table 0".
  const int tables = t->GetTableCount();
  // Absent or not a number reads 0, raised to the first table like any
  // number below 1.
  const long long n = std::max(1LL, std::min(APIWholeNumber(P.ValueOf("Table")), static_cast<long long>(tables)));
  // With 4 tables, Table=9 opens table 4 and Table=0 opens table 1. With no tables the clamp still
  // gives 1, so the count is tested before GetTable is asked.
  auto table = tables > 0 ? t->GetTable(static_cast<int>(n)) : nullptr;
  if (!table) return APIErrorReply(JSON, "Tournament table not found", Reply);
  // The ID carries the clamped number, so it names the table that is really opened: a request for
  // table 9 of 4 gives "<GameID> - Table 4".
  const std::string id = t->GameID() + " - Table " + std::to_string(n), mix = t->ShortMix(),
                    on = t->TableColorOn(), off = t->TableColorOff();
  const bool sng = t->IsSitnGo(), primary = t->PrimaryCurrency(), resign = t->CanResign();
  // The client gets the full price of a rebuy: a cost of 100 with a fee of 10 is sent as 110.
  const TMoney rebuyFee = t->RebuyCost() + t->RebuyFee();
  t.Release();
  // These belong to the single table, not the tournament, and are read through the table's own
  // pointer. It is reset before the send, so neither object is held while the packet goes out.
  const std::string game = table->ShortType(), limit = table->ShortLimit(), graphic = table->GraphicID();
  const bool onBreak = table->OnBreak();
  table.reset();
  // "T" marks a tournament table. In the places where RingGamesOpen passes the straddle flag and
  // the smallest chip, this call passes false and 1.
  LoadPlayerTable(player, id, "T", game, limit, mix, graphic, on, off, true, sng, false, primary, resign, onBreak,
                  rebuyFee, 1);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

}  // namespace

// Each name must be spelled exactly as in the command table; one that is not found there gets no
// handler, and callers are told that the command is invalid. The order of the calls does not
// matter, since the table keeps its own.
void RegisterAPIGames() {
  SetAPIHandler("RingGamesEject", RingGamesEject);
  SetAPIHandler("RingGamesGet", RingGamesGet);
  SetAPIHandler("RingGamesList", RingGamesList);
  SetAPIHandler("RingGamesMessage", RingGamesMessage);
  SetAPIHandler("RingGamesOpen", RingGamesOpen);
  SetAPIHandler("RingGamesPlaying", RingGamesPlaying);
  SetAPIHandler("RingGamesWaiting", RingGamesWaiting);
  SetAPIHandler("TournamentsMessage", TournamentsMessage);
  SetAPIHandler("TournamentsOpen", TournamentsOpen);
  SetAPIHandler("TournamentsPlaying", TournamentsPlaying);
  SetAPIHandler("TournamentsRegister", TournamentsRegister);
  SetAPIHandler("TournamentsRemoveNoShows", TournamentsRemoveNoShows);
  SetAPIHandler("TournamentsResults", TournamentsResults);
  SetAPIHandler("TournamentsStats", TournamentsStats);
  SetAPIHandler("TournamentsUnregister", TournamentsUnregister);
  SetAPIHandler("TournamentsWaiting", TournamentsWaiting);
}
