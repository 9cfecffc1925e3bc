// The console's commands for the server itself: information, start and
// stop, the status figures, the settings editor, the colour theme, the thread
// list and the vacuum of the nine stores. Runs on the console's connection
// thread; a setting edit goes through ApplySettingEdit, the routine the API
// shares.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/threads/threads.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/admin_system.h"
#include "server/admin/settings_edit.h"
#include "server/core/chat_filters.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/language_db.h"
#include "server/core/process_info.h"
#include "server/core/settings_console.h"
#include "server/core/settings_table.h"
#include "server/core/site_url.h"
#include "server/core/system_db.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/players/stores/player_data_db.h"
#include "server/ring/ring_games_db.h"
#include "server/tournaments/tournaments_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// Each row pairs a command name with the session method that answers it. AdminSystemCommands hands
// the table out as a span. The handlers share one signature, which is why several take a packet
// they never read.
const TAdminCommandRow kSystemRows[] = {
    {"ServerInfo", &TAdminSession::ServerInfo},
    {"ServerStart", &TAdminSession::ServerStart},
    {"ServerStop", &TAdminSession::ServerStop},
    {"StatusUpdate", &TAdminSession::StatusUpdate},
    {"SystemColorTheme", &TAdminSession::SystemColorTheme},
    {"SystemEdit", &TAdminSession::SystemEdit},
    {"SystemEditRequest", &TAdminSession::SystemEditRequest},
    {"SystemInit", &TAdminSession::SystemInit},
    {"SystemThreads", &TAdminSession::SystemThreads},
    {"VacuumDatabases", &TAdminSession::VacuumDatabases},
};

// The editor's packet carries this word for the edit type, so the words are part of what the
// console reads, and renaming an enumerator must not change them.
const char* EditTypeName(TEditType Type) {
  switch (Type) {
    case etBool: return "Bool";
    case etColor: return "Color";
    case etCurrency: return "Currency";
    case etFile: return "File";
    case etFolder: return "Folder";
    case etGraphic: return "Graphic";
    case etHash: return "Hash";
    case etLookup: return "Lookup";
    case etMemo: return "Memo";
    case etPick: return "Pick";
    case etText: return "Text";
    // etNone leaves the switch for the shared return, which also catches a value outside the
    // enumerators. With no default label, a compiler can still warn when a new edit type lacks its
    // case.
    case etNone: break;
  }
  return "None";
}

// Sent to the editor in this order. JSONArrayOf deduces the length from the array, so a pick can
// be added without touching a count.
const char* const kPostFlopPicks[] = {"Min", "20%", "25%", "30%", "33%", "35%", "40%", "45%", "50%",
                                      "55%", "60%", "65%", "67%", "70%", "75%", "80%", "Pot", "Max"};
// The bytes C2 BD are the UTF-8 form of the one-half sign. The literal must be split before "bb":
// a hex escape swallows every hex digit after it, and b is one, so "\xBDbb" would be read as a
// single escape too large for a char.
const char* const kPreFlopPicks[] = {"Min",  "2\xC2\xBD" "bb", "3bb",  "3\xC2\xBD" "bb", "4bb", "4\xC2\xBD" "bb",
                                     "5bb",  "5\xC2\xBD" "bb", "6bb",  "Pot",              "Max"};

// The order is part of the exchange with the console. "Get" sends captions and colours in this
// order, and "Set" matches by position alone, colors[0] to the background and colors[1] to its
// text. Moving a row would put colours on the wrong settings.
TSysVar* const kColorTheme[] = {
    &Setting::ClientColorBackground, &Setting::ClientColorBackgroundText, &Setting::ClientColorWindow,
    &Setting::ClientColorWindowText, &Setting::ClientColorList,           &Setting::ClientColorListText,
    &Setting::ClientColorListDisabled, &Setting::ChatColorAdmin,          &Setting::ChatColorSystem,
    &Setting::ChatColorDealer,       &Setting::ChatColorPlayer,           &Setting::ChatColorObserver,
    &Setting::ClientColorButton,     &Setting::ClientColorButtonBorder,   &Setting::ClientColorButtonText,
    &Setting::ClientColorButtonDisabled,
};

// The edit type etPick does not say which list a setting offers, so SystemEditRequest tells the
// two button families apart by variable type.
bool IsPostFlopButton(TVarType t) {
  return t == vtPSPostFlopButton1 || t == vtPSPostFlopButton2 || t == vtPSPostFlopButton3 ||
         t == vtPSPostFlopButton4;
}
bool IsPreFlopButton(TVarType t) {
  return t == vtPSPreFlopButton1 || t == vtPSPreFlopButton2 || t == vtPSPreFlopButton3 || t == vtPSPreFlopButton4;
}
// Comma lists are a subset of the line lists below, so a setting reported with CommaSep "Yes" also
// has IsList "Yes". The reverse does not hold: vtChatFilter is a line list with CommaSep "No".
bool IsCommaList(TVarType t) { return t == vtAPIWhitelist || t == vtDupeIPWhitelist || t == vtMaxWhitelist; }
bool IsLineList(TVarType t) { return IsCommaList(t) || t == vtChatEmoticons || t == vtChatFilter; }

// Taking the array by reference keeps its length N in the type; a plain pointer parameter would
// lose it and the range loop would not compile.
template <size_t N>
std::string JSONArrayOf(const char* const (&Items)[N]) {
  TStringList list;
  for (const char* item : Items) list.Add(item);
  return ListToJSONArray(list, true);
}

// Start and stop share one bracket: the grids' pushes held back while the
// game server changes state, and any resulting text answered after a fresh
// status packet.
template <typename Run>
void RunServerChange(TAdminSession& Session, Run&& Change) {
  // Both queues are paused before the change and resumed after it, so a new exit placed between
  // the two pairs would leave the grids held back.
  RingGameUpdateQueue.QueueAdd("Pause", "*");
  TournamentUpdateQueue.QueueAdd("Pause", "*");
  std::string text;
  try {
    text = Change();
  } catch (const std::exception& e) {
    // The exception becomes the answer's text instead of leaving the function, so the Resume lines
    // below are still reached.
    text = e.what();
  }
  RingGameUpdateQueue.QueueAdd("Resume", "*");
  TournamentUpdateQueue.QueueAdd("Resume", "*");
  // An empty text means there is nothing to report: neither the status packet nor a message is
  // sent from here.
  if (text.empty()) return;
  Session.SendPacket(AdminPush::BuildStatusUpdate());
  Session.AdminMessage(text);
}

using TVacuum = std::string (*)();
// Adapts a vacuum routine that fills an error argument to the table's form, which returns the
// error. The routine is a template argument, not a captured value, so each instance is a plain
// function whose address fits TVacuum.
template <void (*Fn)(std::string&)>
std::string VacuumBy() {
  std::string error;
  Fn(error);
  return error;
}
struct TVacuumRow {
  const char* Name;
  TVacuum Run;
};
// The lambdas capture nothing, so they convert to the same pointer type as the VacuumBy instances.
// Each row returns an empty string when there is no error to report.
const TVacuumRow kVacuums[] = {
    {"Accounts.db", [] { return AccountsManager.Vacuum(); }},
    {"AdminData.db", [] { return AdminData.Vacuum(); }},
    {"Blacklist.db", &VacuumBy<VacuumBlacklistDB>},
    {"EMailLists.db", &VacuumBy<VacuumEMailListsDB>},
    {"Language.db", [] { return LanguageDB().Vacuum(); }},
    {"PlayerData.db", [] { return PlayerData.Vacuum(); }},
    {"RingGames.db", &VacuumBy<VacuumRingGamesDB>},
    {"System.db", [] { return SystemDB.Vacuum(); }},
    {"Tournaments.db", &VacuumBy<VacuumTournamentsDB>},
};

}  // namespace

std::span<const TAdminCommandRow> AdminSystemCommands() { return kSystemRows; }

// Returns the list's own entry, not a copy, so an edit through the pointer changes the live
// setting. A null result is expected by the callers, who pass it straight to SystemEditCheck.
TSysVar* FindConsoleSetting(std::string_view Key) {
  // Headers in the list have an empty key, so an empty request is turned away before the search.
  if (Key.empty()) return nullptr;
  for (TSysVar* s : SettingsList)
    if (!s->Key().empty() && SameText(s->Key(), Key)) return s;
  return nullptr;
}

// Returns the refusal text, or "" when the access is allowed. The null test must stay first,
// because the later tests read through Data. With Modify set, both the read and the write right
// are needed.
std::string TAdminSession::SystemEditCheck(const TSysVar* Data, bool Modify) const {
  if (Data == nullptr) return "System setting not found";
  if (!IsConsoleEditable(*Data)) return "This property can only be changed in the service manager";
  // This stands before the look at Modify, so while the game server runs, opening the editor on
  // such a setting is refused as well as saving it.
  if (GlobalVar.Running() && !IsLiveEditable(*Data))
    return "This property cannot be changed while game server is online";
  const std::string right = "sys" + Data->Key();
  if (!AdminRead(right)) return "You do not have read or write access to this property";
  if (Modify && !AdminWrite(right)) return "You do not have write access to this property";
  return "";
}

// For example "Lobby ($1A2B)" becomes "Lobby", while "" and "thread $1A2B" both become "kernel
// thread". A name without the " ($" suffix is returned whole.
std::string ThreadListName(const std::string& TableName) {
  if (TableName.empty() || TableName.starts_with("thread $")) return "kernel thread";
  // The search runs from the end, so only the last suffix is cut: "A ($1) ($2)" gives "A ($1)".
  const size_t at = TableName.rfind(" ($");
  return at == std::string::npos ? TableName : TableName.substr(0, at);
}

// Gives one line for each name in the order asked. An unknown name or a failed vacuum does not
// stop the rest, and a name given twice is vacuumed twice.
std::string VacuumDatabaseLines(const TStringList& Names) {
  if (Names.Count() == 0) return "No databases specified";
  TStringList lines;
  for (const std::string& name : Names) {
    const TVacuumRow* row = nullptr;
    // The comparison is exact, so "accounts.db" is reported as unknown.
    for (const TVacuumRow& r : kVacuums)
      if (name == r.Name) row = &r;
    if (row == nullptr) {
      lines.Add("Unknown database: " + name);
      continue;
    }
    std::string error = row->Run();
    lines.Add(error.empty() ? name + " successfully vacuumed" : error);
  }
  std::string text;
  for (size_t i = 0; i < lines.Count(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

void TAdminSession::ServerInfo(const TStringList&) {
  TStringList p;
  p.Add(R"(Command="ServerInfo")");
  PacketAddText(p, "SessionID", FID);
  PacketAddText(p, "Version", "7.19");
  // Describes the server's own build, since the pointer size is fixed when it is compiled.
  PacketAddText(p, "Is64Bit", sizeof(void*) == 8 ? "Yes" : "No");
  p.Add("LogMax=" + std::to_string(Setting::LogMaxItems.iValue()));
  SendPacket(p);
}

void TAdminSession::ServerStart(const TStringList&) {
  if (!AdminWrite("sysStartButton")) return AdminMessage("You do not have write access to the Start feature");
  if (GlobalVar.Running()) return AdminMessage("Poker server is already online");
  RunServerChange(*this, [] { return StartServer(); });
}

void TAdminSession::ServerStop(const TStringList&) {
  if (!AdminWrite("sysStopButton")) return AdminMessage("You do not have write access to the Stop feature");
  if (!GlobalVar.Running()) return AdminMessage("Poker server is already offline");
  RunServerChange(*this, [] { return StopServer(false); });
}

void TAdminSession::StatusUpdate(const TStringList&) { SendPacket(AdminPush::BuildStatusUpdate()); }

void TAdminSession::SystemInit(const TStringList&) {
  // Parallel lists: index i means the same setting in each of them. Every pass of the loop must
  // add one item to each list, or the columns shift against each other and against Count.
  TStringList key, value, desc, help, live, sm, rights;
  for (TSysVar* s : SettingsList) {
    const bool header = s->Key().empty();
    // A header has no key and so no right to ask for; it counts as readable.
    const bool readable = header || AdminRead("sys" + s->Key());
    key.Add(s->Key());
    // An unreadable setting keeps its row with a blank value. Rights "No" lets the console tell
    // this from a value that is really empty.
    value.Add(readable ? DisplayValue(*s) : "");
    desc.Add(s->Desc());
    help.Add(s->Help());
    live.Add(IsLiveEditable(*s) ? "Yes" : "No");
    sm.Add(IsConsoleEditable(*s) ? "Yes" : "No");
    rights.Add(readable ? "Yes" : "No");
  }
  TStringList p;
  p.Add(R"(Command="SystemInit")");
  p.Add("Count=" + std::to_string(SettingsList.Count()));
  p.Add("Key=" + ListToJSONArray(key, true));
  p.Add("Value=" + ListToJSONArray(value, true));
  p.Add("Desc=" + ListToJSONArray(desc, true));
  p.Add("Help=" + ListToJSONArray(help, true));
  p.Add("LiveEdit=" + ListToJSONArray(live, true));
  p.Add("SMEdit=" + ListToJSONArray(sm, true));
  p.Add("Rights=" + ListToJSONArray(rights, true));
  SendPacket(p);
}

void TAdminSession::SystemEditRequest(const TStringList& Packet) {
  TSysVar* s = FindConsoleSetting(Packet.Values("Key"));
  std::string refusal = SystemEditCheck(s, false);
  if (!refusal.empty()) return AdminMessage(refusal);
  const TEditType type = s->EditType();
  TStringList p;
  p.Add(R"(Command="SystemEdit")");
  PacketAddText(p, "Key", s->Key());
  PacketAddText(p, "Desc", s->Desc());
  PacketAddText(p, "Value", s->sValue());
  PacketAddText(p, "Type", EditTypeName(type));
  // A pick setting outside the two button families still gets the field, as an empty array.
  if (type == etPick) {
    if (IsPostFlopButton(s->VarType())) p.Add("Pick=" + JSONArrayOf(kPostFlopPicks));
    else if (IsPreFlopButton(s->VarType())) p.Add("Pick=" + JSONArrayOf(kPreFlopPicks));
    else p.Add("Pick=[]");
  }
  // The list types get these two fields whatever their edit type. A memo that is no list gets "No"
  // for both.
  if (type == etMemo || IsLineList(s->VarType())) {
    PacketAddText(p, "IsList", IsLineList(s->VarType()) ? "Yes" : "No");
    PacketAddText(p, "CommaSep", IsCommaList(s->VarType()) ? "Yes" : "No");
  }
  SendPacket(p);
}

void TAdminSession::SystemEdit(const TStringList& Packet) {
  TSysVar* s = FindConsoleSetting(Packet.Values("Key"));
  std::string refusal = SystemEditCheck(s, true);
  if (!refusal.empty()) return AdminMessage(refusal);
  std::string value = Packet.Values("Value");
  // The marker has this meaning for the internet address alone; in another setting it would be
  // taken as ordinary text.
  if (s->VarType() == vtInternetURL && value == "*Lookup*") {
    // A failed look-up must not become the site's address.
    std::string address, error;
    if (!LookupPublicIP(address, error)) return AdminMessage(error);
    value = address;
  } else if (s->VarType() == vtChatFilter) {
    value = NormalizeFilterList(value);
  } else if (s->VarType() == vtSiteDescription) {
    value = FirstCodePoints(value, kSiteDescriptionMax);
  }
  // The value has been replaced or tidied by now, so the shared routine receives its final form.
  // On success this method sends no answer of its own.
  std::string error = ApplySettingEdit(*s, value, GlobalVar.Running());
  if (!error.empty()) AdminMessage(error);
}

void TAdminSession::SystemColorTheme(const TStringList& Packet) {
  const std::string action = Packet.Values("Action");
  if (action == "Get") {
    // The theme is sixteen settings: a profile that may not read one of them
    // gets none (as the editor refuses it).
    for (TSysVar* s : kColorTheme)
      if (!AdminRead("sys" + s->Key())) return AdminMessage("You do not have read or write access to this property");
    TStringList captions, colors;
    for (TSysVar* s : kColorTheme) {
      captions.Add(s->Desc());
      colors.Add(s->sValue());
    }
    TStringList p;
    p.Add(R"(Command="SystemColorTheme")");
    p.Add("Count=" + std::to_string(std::size(kColorTheme)));
    p.Add("Setting=" + ListToJSONArray(captions, true));
    p.Add("Color=" + ListToJSONArray(colors, true));
    return SendPacket(p);
  }
  if (action != "Set") return;
  // Sixteen settings every player sees: each changed one is checked as any
  // edit is, and a refusal keeps the old colour.
  TStringList colors = JSONArrayToList(Packet.Values("Color"));
  TStringList refused;
  // The shorter list sets the limit: three colours touch only the first three settings, and
  // surplus ones are ignored.
  for (size_t i = 0; i < std::size(kColorTheme) && i < colors.Count(); ++i) {
    TSysVar& s = *kColorTheme[i];
    // Unchanged colours are skipped before the rights check, so a profile needs write access only
    // to the colours it really changes.
    if (colors[i] == s.sValue()) continue;
    std::string error = SystemEditCheck(&s, true);
    if (error.empty()) error = ApplySettingEdit(s, colors[i], true);
    // A refusal is noted and the loop goes on, so colours accepted before or after it stay
    // applied.
    if (!error.empty()) refused.Add(s.Key() + ": " + error);
  }
  if (refused.Count() > 0) AdminMessage(Trim(refused.Text()));
}

void TAdminSession::SystemThreads(const TStringList&) {
  if (!AdminRead("sysThreads")) return AdminMessage("You do not have access to show threads");
  TStringList ids, names, list;
  list.SetText(ProcessThreadList());
  for (const std::string& line : list) {
    std::string id = Trim(line);
    char* end = nullptr;
    const long tid = std::strtol(id.c_str(), &end, 10);
    // A line must be a number to its end, so "12a" is dropped. The empty test is needed too:
    // strtol on "" stops at the terminator, which would pass for the number 0.
    if (id.empty() || *end != '\0') continue;
    ids.Add(id);
    names.Add(ThreadListName(TableThreadName(static_cast<pid_t>(tid))));
  }
  TStringList p;
  p.Add(R"(Command="SystemThreads")");
  p.Add("Count=" + std::to_string(ids.Count()));
  p.Add("ID=" + ListToJSONArray(ids, true));
  p.Add("Name=" + ListToJSONArray(names, true));
  SendPacket(p);
}

void TAdminSession::VacuumDatabases(const TStringList& Packet) {
  if (!AdminWrite("VacuumDB")) return AdminMessage("You do not have write access to the Vacuum Databases feature");
  AdminMessage(VacuumDatabaseLines(JSONArrayToList(Packet.Values("Databases"))));
}
