// The API's blacklist, connections and logs commands: the blacklist entries,
// the player connections (list, message, terminate), the day logs and the
// hand histories, and the caller's own event line.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/admin_data.h"
#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_reply.h"
#include "server/admin/blacklist_edit.h"
#include "server/core/escape_text.h"
#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "server/core/time_text.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/session_lookups.h"
#include "server/players/stores/blacklist.h"
#include "server/ring/hand_cache.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// ---- Blacklist.

constexpr std::array<const char*, 7> kBlacklistFields = {"ID", "Date", "Player", "IP", "PC", "Match", "Note"};

// The order has to stay that of kBlacklistFields, since callers pair row[i] with name i. The array
// owns its strings, so a caller can release the entry before it formats them.
std::array<std::string, 7> BlacklistRow(const TBlacklistData& E) {
  return {E.ID(), E.Date(), E.Player(), E.IP(), E.PC(), E.Match(), E.Note()};
}

void BlacklistAdd(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string player = Trim(P.Values("Player")), ip = Trim(P.Values("IP")), pc = Trim(P.Values("PC"));
  // Date, Match and Note alone are not enough: one of the three trimmed criteria must hold text,
  // so values made of blanks are refused too.
  if (player.empty() && ip.empty() && pc.empty())
    return APIErrorReply(JSON, "No blacklist parameters specified", Reply);
  std::string date = P.Values("Date");
  if (date.empty()) date = DateTimeText(16, Now());
  // Match is reduced to two spellings: "ANY" or "any" is stored as "Any", and everything else, an
  // empty value included, as "All".
  const std::string match = SameText(P.Values("Match"), "any") ? "Any" : "All";
  BlacklistAddEntry(date, player, ip, pc, match, P.Values("Note"));
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void BlacklistDelete(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  // A false result is answered as a bad ID, and the request never reaches APIDone.
  if (!BlacklistDeleteEntry(P.Values("ID"))) return APIErrorReply(JSON, "Invalid ID", Reply);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void BlacklistEdit(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  // Present means named among the parameters: an empty value clears.
  auto given = [&](const char* Name) -> std::optional<std::string> {
    // The index tells a parameter that was not sent from one sent empty, which Values alone would
    // not show here: "Note=" gives an empty string, no Note at all gives nullopt.
    int k = P.IndexOfName(Name);
    if (k < 0) return std::nullopt;
    return P.ValueFromIndex(static_cast<size_t>(k));
  };
  // The values are matched to the members of TBlacklistValues by position and share one type, so
  // two swapped entries would still compile. The ID is not among them; it only picks the entry to
  // change.
  const TBlacklistValues v{given("Date"), given("Player"), given("IP"), given("PC"), given("Match"), given("Note")};
  if (!BlacklistEditEntry(P.Values("ID"), v)) return APIErrorReply(JSON, "Invalid ID", Reply);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void BlacklistGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto e = BlacklistEntries.GetKeyObject<TBlacklistData>(P.Values("ID"));
  if (!e) return APIErrorReply(JSON, "Invalid ID", Reply);
  const auto row = BlacklistRow(*e);
  // The row is already copied, so the entry need not be held while the reply is built and
  // finished.
  e.Release();
  TAPIFields f(JSON);
  for (size_t i = 0; i < row.size(); ++i) f.Add(kBlacklistFields[i], row[i], JSON);
  APIDone(P, IPText, f, Reply);
}

// The selected attribute positions of a list and their names.
template <size_t N>
std::vector<size_t> Selected(const std::string& Fields, const std::array<const char*, N>& Names,
                             std::vector<std::string>& Chosen) {
  // Positions and names grow in step: at[k] is the column in the table and Chosen[k] its name, so
  // k serves as the attribute index of a TAPIList. The table sets the order, not the request:
  // Fields "Note,ID" on the blacklist gives positions 0 and 6 and the names ID, Note. An empty
  // Fields selects nothing.
  std::vector<size_t> at;
  for (size_t i = 0; i < N; ++i)
    if (APIFieldSelected(Fields, Names[i])) {
      at.push_back(i);
      Chosen.emplace_back(Names[i]);
    }
  return at;
}

void BlacklistList(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  std::vector<std::string> names;
  const std::vector<size_t> at = Selected(P.Values("Fields"), kBlacklistFields, names);
  TAPIList list(JSON, names);
  long long count = 0;
  // The bound is read once, so the walk does not chase entries added meanwhile.
  for (int i = 0, n = BlacklistEntries.Count(); i < n; ++i) {
    auto e = BlacklistEntries.GetIndexObject<TBlacklistData>(i);
    // An index that yields no entry is skipped before it is counted, which keeps Count equal to
    // the number of elements in each chosen array.
    if (!e) continue;
    const auto row = BlacklistRow(*e);
    e.Release();
    // k numbers the chosen attributes and at[k] the row's columns: with ID and Note chosen, k = 1
    // reads row[6].
    for (size_t k = 0; k < at.size(); ++k) list.Add(k, row[at[k]], JSON);
    ++count;
  }
  TAPIFields f(JSON);
  // Added ahead of Finish so that the count precedes the arrays or numbered lines. With no field
  // selected it is the only field of the reply.
  f.AddRaw("Count", std::to_string(count));
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

// ---- Connections.

// The API's names of the connection grid's twelve columns (same order).
constexpr std::array<const char*, kConnColumns> kConnFields = {
    "SessionID", "Status", "Player",     "Lang",      "PC",        "IP",
    "Proxy",     "Connect", "Login", "LastAction", "PacketsIn", "PacketsOut"};

void ConnectionsGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto s = PlayerSessions().GetKeyObject<TPlayerSession>(P.Values("SessionID"));
  if (!s) return APIErrorReply(JSON, "SessionID not found", Reply);
  TConnSettings row;
  row.LoadFrom(*s);
  // LoadFrom has filled the row, so the session is let go before the reply text is built.
  s.Release();
  TAPIFields f(JSON);
  // Columns that isNum reports as numeric go out bare in JSON and the others as escaped strings.
  // Names and values are paired by index, so kConnFields must follow the column order of
  // TConnSettings.
  for (int i = 0; i < kConnColumns; ++i) f.Add(kConnFields[i], row.Values[i], JSON && !TConnSettings::isNum(i));
  APIDone(P, IPText, f, Reply);
}

void ConnectionsList(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  std::vector<std::string> names;
  const std::vector<size_t> at = Selected(P.Values("Fields"), kConnFields, names);
  TAPIList list(JSON, names);
  long long count = 0;
  TConnSettings row;
  // A key-order snapshot; each session is read under its own lock alone.
  for (auto& s : OpenAllSessions()) {
    // With no column chosen the sessions are only counted and none is loaded. Otherwise the one
    // shared row is refilled for each session before it is read.
    if (!at.empty()) row.LoadFrom(*s);
    // The handles live in a container that lasts until the loop ends, so each is released by hand
    // as soon as its row is loaded.
    s.Release();
    for (size_t k = 0; k < at.size(); ++k)
      list.Add(k, row.Values[at[k]], JSON && !TConnSettings::isNum(static_cast<int>(at[k])));
    ++count;
  }
  TAPIFields f(JSON);
  f.AddRaw("Connections", std::to_string(count));
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

void ConnectionsMessage(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string text = Trim(P.Values("Message"));
  if (text.empty()) return APIErrorReply(JSON, "No message specified", Reply);
  const std::string id = P.Values("SessionID");
  // The lkDialogMessage text is looked up in each recipient's own language, while the message
  // itself goes out as the caller wrote it, trimmed.
  auto send = [&](TPlayerSession& S) { S.SendMessage(LangText(lkDialogMessage, S.Language()), text, "", ""); };
  // "*" addresses every session that OpenAllSessions returns and succeeds even when there are
  // none; any other value must be the key of an existing session.
  if (id == "*") {
    for (auto& s : OpenAllSessions()) send(*s);
  } else {
    auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
    if (!s) return APIErrorReply(JSON, "SessionID not found", Reply);
    send(*s);
  }
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void ConnectionsTerminate(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string id = P.Values("SessionID");
  // This handle only proves that the session exists. It is a temporary that ends with the
  // condition, so it is no longer held when TerminateSessions runs; a named variable would carry
  // it into that call.
  if (!PlayerSessions().GetKeyObject<TPlayerSession>(id)) return APIErrorReply(JSON, "SessionID not found", Reply);
  // The console's terminate: logged out under the session's PlayerLock, told,
  // and closed a second later.
  TerminateSessions({id});
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// ---- Logs.

struct TLogKind {
  // The file name is this prefix, the date and ".txt" without separators. The prefix also picks
  // the files when the dates are listed.
  const char* Prefix;
  const char* NotFound;
  const char* LoadError;
  const char* ListError;
  // Matters only when one day's file is read as JSON: true puts its lines into the array unquoted,
  // false makes each line a JSON string.
  bool RawJSONLines;
};

constexpr TLogKind kCallbackLog{"Callback", "Callback log file not found", "Could not load callback log file",
                                "Could not load callback log list", true};
constexpr TLogKind kErrorLog{"ErrorLog", "Error log file not found", "Could not load error log file",
                             "Could not load error log list", false};
constexpr TLogKind kEventLog{"EventLog", "Event log file not found", "Could not load event log file",
                             "Could not load event log list", false};
constexpr TLogKind kChatLog{"LobbyChat", "Lobby chat log file not found", "Could not load lobby chat log file",
                            "Could not load lobby chat log list", false};

// The file slice of Path, or the refusal: a Date that is not a date names
// no file, so no caller leaves the folder.
void SliceOrRefuse(const TStringList& P, const std::string& IPText, bool JSON, const std::string& Date,
                   const std::string& Path, const char* NotFound, const char* LoadError, bool RawJSONLines,
                   std::string& Reply) {
  std::error_code ec;
  // Callers have already built Path from Date, so the date test must stand first: the disk is not
  // touched until it passes. With the error code overload a failing file check does not throw but
  // ends in the NotFound reply.
  if (!APIDateText(Date) || !std::filesystem::is_regular_file(Path, ec)) return APIErrorReply(JSON, NotFound, Reply);
  std::string slice;
  if (!APIFileSliceReply(Path, P.ValueOf("Start"), P.ValueOf("Count"), JSON, RawJSONLines, slice))
    return APIErrorReply(JSON, LoadError, Reply);
  // Reached only once the slice has been read, so refused requests are not passed on from here.
  APILogCommand(P, IPText);
  Reply = std::move(slice);
}

// Works in two modes: a Date returns a slice of that day's file, no Date returns the list of days
// that have one.
void LogReader(const TLogKind& K, const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string folder = GlobalVar.DataFolder() + "Logs/";
  const std::string date = P.Values("Date");
  if (!date.empty())
    return SliceOrRefuse(P, IPText, JSON, date, folder + K.Prefix + date + ".txt", K.NotFound, K.LoadError,
                         K.RawJSONLines, Reply);
  const std::string prefix = K.Prefix;
  bool failed = false;
  const std::vector<std::string> files = APIFolderFiles(folder, prefix, ".txt", &failed);
  // A folder that does not exist is no failure here: the reply is then a success with Files = 0.
  if (failed) return APIErrorReply(JSON, K.ListError, Reply);
  TAPIFields f(JSON);
  f.AddRaw("Files", std::to_string(files.size()));
  TAPIList list(JSON, {"Date"});
  // APIFolderFiles has checked the prefix, so the cut starts right behind it: for "ErrorLog" the
  // date is the ten characters from position 8.
  for (const std::string& file : files) list.Add(0, file.substr(prefix.size(), 10), JSON);
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

// This wrapper and the next three fix the log kind, which leaves the signature that SetAPIHandler
// is given for the other commands.
void LogsCallback(const TStringList& P, const std::string& I, bool J, std::string& R) { LogReader(kCallbackLog, P, I, J, R); }
void LogsError(const TStringList& P, const std::string& I, bool J, std::string& R) { LogReader(kErrorLog, P, I, J, R); }
void LogsEvent(const TStringList& P, const std::string& I, bool J, std::string& R) { LogReader(kEventLog, P, I, J, R); }
void LogsLobbyChat(const TStringList& P, const std::string& I, bool J, std::string& R) { LogReader(kChatLog, P, I, J, R); }

// Hand wins over the other parameters, then Date and Name together select a file. If either of
// these two is missing, the list of files is returned.
void LogsHandHistory(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  if (const std::string hand = P.Values("Hand"); !hand.empty()) {
    // What follows the first "-" is dropped, so "123-4" looks up "123". Without a "-" find returns
    // npos and the whole text is the key.
    const std::string text = HandCacheGet(hand.substr(0, hand.find('-')));
    if (text.empty()) return APIErrorReply(JSON, "Hand not found in cache", Reply);
    APILogCommand(P, IPText);
    return APICachedTextReply(JSON, text, Reply);
  }
  const std::string folder = GlobalVar.DataFolder() + "HandHistory/";
  const std::string date = P.Values("Date"), name = P.Values("Name");
  // File names hold the escaped form of the name, the one APIDatedFileList decodes, so Name is
  // escaped before it joins the path.
  if (!date.empty() && !name.empty())
    return SliceOrRefuse(P, IPText, JSON, date, folder + "HH" + date + " " + FileNameEscape(name) + ".txt",
                         "Hand history file not found", "Could not load hand history file", false, Reply);
  TAPIFields f(JSON);
  // On failure f already holds fields, but they are dropped because the error text replaces the
  // reply.
  if (!APIDatedFileList(folder, "HH", JSON, f)) return APIErrorReply(JSON, "Could not load hand history list", Reply);
  APIDone(P, IPText, f, Reply);
}

// Has no fields and no work of its own: the parameters go to APIDone as with the other commands.
void LogsAddEvent(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

}  // namespace

// The handlers are local to this file, so this is how the dispatcher gets to know them; a new
// command needs its line here.
void RegisterAPILists() {
  SetAPIHandler("BlacklistAdd", BlacklistAdd);
  SetAPIHandler("BlacklistDelete", BlacklistDelete);
  SetAPIHandler("BlacklistEdit", BlacklistEdit);
  SetAPIHandler("BlacklistGet", BlacklistGet);
  SetAPIHandler("BlacklistList", BlacklistList);
  SetAPIHandler("ConnectionsGet", ConnectionsGet);
  SetAPIHandler("ConnectionsList", ConnectionsList);
  SetAPIHandler("ConnectionsMessage", ConnectionsMessage);
  SetAPIHandler("ConnectionsTerminate", ConnectionsTerminate);
  SetAPIHandler("LogsAddEvent", LogsAddEvent);
  SetAPIHandler("LogsCallback", LogsCallback);
  SetAPIHandler("LogsError", LogsError);
  SetAPIHandler("LogsEvent", LogsEvent);
  SetAPIHandler("LogsHandHistory", LogsHandHistory);
  SetAPIHandler("LogsLobbyChat", LogsLobbyChat);
}
