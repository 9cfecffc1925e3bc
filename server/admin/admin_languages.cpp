// The console's Language tab family: the texts players see, listed, edited,
// copied or cleared between columns, exported to and imported from an XML
// file; and the lobby announcement, an administrator's line in the lobby chat
// of every logged-in player. Runs on the console's connection thread.
//
// Every change of texts is pushed to the consoles (LanguageUpdate) and
// written to Language.db; a failed write is answered to the console too, as
// the change is then lost at the next start.
#include <charconv>
#include <unordered_map>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/console_files.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/language_db.h"
#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/xml_text.h"
#include "server/players/lobby/lobby_packets.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// Ties each command name to the session method that serves it. AdminLanguageCommands hands the
// table out as a span, which stays valid because the array lives as long as the program.
const TAdminCommandRow kLanguageRows[] = {
    {"LanguageCopy", &TAdminSession::LanguageCopy},
    {"LanguageDelete", &TAdminSession::LanguageDelete},
    {"LanguageEdit", &TAdminSession::LanguageEdit},
    {"LanguageExport", &TAdminSession::LanguageExport},
    {"LanguageImport", &TAdminSession::LanguageImport},
    {"LanguageInit", &TAdminSession::LanguageInit},
    {"LobbyMessage", &TAdminSession::LobbyMessage},
};

// The outer element of an exported file and the start of each path looked up on import. If it
// changes, files exported earlier are refused.
constexpr std::string_view kRoot = "Dorvik_Language_Settings";
// Written into each export and compared on import. A different version only adds a warning to the
// answer, while a missing or empty one refuses the file.
constexpr std::string_view kFileVersion = "7.19";

// A column number as decimal text; Def when missing or not a number.
int ColumnOf(const TStringList& Packet, const char* Name, int Def) {
  // The whole trimmed text must be a number that fits an int: " 3 " gives 3, while "3x", "+3" and
  // an overflowing value give Def. "-1" is read as -1, so the range is for the caller to check.
  // Copy and delete pass -1 as Def so that a missing column fails their range test.
  const std::string text = Trim(Packet.Values(Name));
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return (ec == std::errc() && end == text.data() + text.size() && !text.empty()) ? n : Def;
}

// The name under which the rights to a column are kept, such as "lang3" for column 3.
std::string Lang(int Column) { return "lang" + std::to_string(Column); }

// Whether Session may change Column now: its write right, then, while the
// game server runs, the column not in use by players (else Refusal).
bool MayChange(TAdminSession& Session, int Column, std::string_view Refusal) {
  // The right is tested first, so an administrator without it is not told to take the server
  // offline for nothing.
  if (!Session.AdminWrite(Lang(Column))) {
    Session.AdminMessage("You do not have write access to Language " + std::to_string(Column) + " column");
    return false;
  }
  // Either condition alone lets the change through: a disabled column may be changed while the
  // server runs, and an enabled one while it is stopped.
  if (GlobalVar.Running() && LanguageEnabled(Column)) {
    Session.AdminMessage(Refusal);
    return false;
  }
  return true;
}

// The keyed rows named by Keys (every row for ["*"]), in table order for
// ["*"] and in the order named otherwise (a key named twice counts twice).
std::vector<TLangVar*> NamedRows(const TStringList& Keys) {
  std::vector<TLangVar*> rows;
  const TLanguageList& list = LanguageList();
  // "*" means every row only when it stands alone. In a longer list it is looked up like any other
  // key.
  if (Keys.Count() == 1 && Keys[0] == "*") {
    for (size_t i = 0; i < list.Count(); ++i)
      if (!list.Keys(i).empty()) rows.push_back(&list.Items(i));
    return rows;
  }
  // Keys that are not in the list are skipped without a message. The pointers refer to the list's
  // own rows, so setting a value through them changes the live texts.
  for (size_t i = 0; i < Keys.Count(); ++i)
    if (TLangVar* v = list.Find(Keys[i])) rows.push_back(v);
  return rows;
}

// Writes the changed rows, pushes them (their raw values in Column), and
// answers Answer plus the store's error line, if any.
void SaveAndPush(TAdminSession& Session, const std::vector<TLangVar*>& Rows, int Column, std::string Answer) {
  // With no rows there is nothing to write or push, but the answer is still sent. Callers must
  // have set the new values already, because both the database and the consoles get what the rows
  // hold now.
  if (!Rows.empty()) {
    const std::string error = LanguageDB().SaveSettingsList({Rows.begin(), Rows.end()});
    TStringList keys, values;
    for (const TLangVar* v : Rows) {
      keys.Add(v->Key());
      values.Add(v->Value(Column, true));
    }
    // The line break is added only after other text. LanguageEdit passes an empty answer, so a
    // good save is silent and a failed one shows the error alone.
    if (!error.empty()) Answer += (Answer.empty() ? "" : "\n") + std::string("Error saving language settings: ") + error;
    // Pushed even when the save failed, since the texts in memory have changed and the consoles
    // should show them. Keys and values are parallel arrays: value i belongs to key i.
    AdminPush::LanguageUpdate(ListToJSONArray(keys, true), ListToJSONArray(values, true), Column);
  }
  if (!Answer.empty()) Session.AdminMessage(Answer);
}

}  // namespace

std::span<const TAdminCommandRow> AdminLanguageCommands() { return kLanguageRows; }

void TAdminSession::LanguageInit(const TStringList&) {
  const TLanguageList& list = LanguageList();
  // The right is asked once for each column and kept, not once for each cell. Column 0 is readable
  // by every administrator who gets here.
  bool readable[kLanguageSlots];
  TStringList enable, keys, descs, helps, values[kLanguageSlots];
  for (int slot = 0; slot < kLanguageSlots; ++slot) {
    enable.Add(LanguageEnabled(slot) ? "Yes" : "No");
    readable[slot] = slot == 0 || AdminRead(Lang(slot));
  }
  // The packet is built by columns: entry i of Key, Desc, Help and each Value array describes the
  // same row. Rows without a key are sent too, so every array has Count entries.
  for (size_t i = 0; i < list.Count(); ++i) {
    const TLangVar& v = list.Items(i);
    keys.Add(v.Key());
    descs.Add(v.Desc());
    helps.Add(v.Help());
    // A column the administrator may not read gets "?" in place of the text, which keeps the
    // arrays equally long. Rows without a key are sent as they are.
    for (int slot = 0; slot < kLanguageSlots; ++slot)
      values[slot].Add(v.Key().empty() || readable[slot] ? v.Value(slot, true) : "?");
  }
  TStringList p;
  p.Add(R"(Command="LanguageInit")");
  p.Add("Count=" + std::to_string(list.Count()));
  p.Add("Enable=" + ListToJSONArray(enable, true));
  p.Add("Key=" + ListToJSONArray(keys, true));
  p.Add("Desc=" + ListToJSONArray(descs, true));
  p.Add("Help=" + ListToJSONArray(helps, true));
  for (int slot = 0; slot < kLanguageSlots; ++slot)
    p.Add("Value" + std::to_string(slot) + "=" + ListToJSONArray(values[slot], true));
  SendPacket(p);
}

void TAdminSession::LanguageEdit(const TStringList& Packet) {
  TLangVar* v = LanguageList().Find(Packet.Values("Key"));
  // An unknown key ends the command without an answer.
  if (!v) return;
  const int column = ColumnOf(Packet, "Language", 0);
  // Tests only the write right and does not call MayChange, which would refuse an enabled column
  // while the server runs. Single texts can thus be edited during play.
  if (!AdminWrite(Lang(column))) {
    AdminMessage("You do not have write access to Language " + std::to_string(column) + " column");
    return;
  }
  v->SetValue(column, Packet.Values("Value"));
  SaveAndPush(*this, {v}, column, "");
}

void TAdminSession::LanguageCopy(const TStringList& Packet) {
  const int source = ColumnOf(Packet, "Source", -1);
  const int dest = ColumnOf(Packet, "Destination", -1);
  // Also catches a missing or malformed Source, which ColumnOf turns into -1.
  if (source < 0 || source >= kLanguageSlots) {
    AdminMessage("Only items in the Default or Language columns can be copied");
    return;
  }
  if (source == dest) {
    AdminMessage("Destination column must be different than source column");
    return;
  }
  // Copying would show the source's texts in the destination, so reading rights are needed as
  // well. Column 0 needs none, as in LanguageInit.
  if (source > 0 && !AdminRead(Lang(source))) {
    AdminMessage("You do not have access rights to Language " + std::to_string(source) + " column");
    return;
  }
  if (!MayChange(*this, dest, "You must take the server offline before copying over active language settings")) return;
  const std::vector<TLangVar*> rows = NamedRows(JSONArrayToList(Packet.Values("Keys")));
  // The raw value is copied. A key named twice does no harm, because source and destination differ
  // and the second pass sets the same text again.
  for (TLangVar* v : rows) v->SetValue(dest, v->Value(source, true));
  SaveAndPush(*this, rows, dest, "");
}

void TAdminSession::LanguageDelete(const TStringList& Packet) {
  const int column = ColumnOf(Packet, "Language", -1);
  // Column 0 holds the default texts and cannot be cleared. A missing column arrives as -1 and is
  // refused here too.
  if (column < 1 || column >= kLanguageSlots) {
    AdminMessage("Only items in the Language columns can be deleted");
    return;
  }
  if (!MayChange(*this, column, "You must take the server offline before deleting active language settings")) return;
  const TStringList keys = JSONArrayToList(Packet.Values("Keys"));
  const bool all = keys.Count() == 1 && keys[0] == "*";
  const std::vector<TLangVar*> rows = NamedRows(keys);
  // Deleting empties the text in this column only. The row, its key and its other columns stay.
  for (TLangVar* v : rows) v->SetValue(column, "");
  SaveAndPush(*this, rows, column, "Items deleted: " + std::to_string(all ? LanguageList().Count() : keys.Count()));
}

void TAdminSession::LanguageExport(const TStringList& Packet) {
  if (!AdminWrite("langExportButton")) {
    AdminMessage("You do not have write access to Export function");
    return;
  }
  const int column = ColumnOf(Packet, "Language", 0);
  const std::string name = column == 0 ? std::string("Default") : "Language " + std::to_string(column);
  // The right to export does not include the right to read, so a column other than the default one
  // is tested separately.
  if (column != 0 && !AdminRead(Lang(column))) {
    AdminMessage("You do not have access rights to " + name + " column");
    return;
  }
  const TLanguageList& list = LanguageList();
  TStringList lines;
  lines.Add("<?xml version=\"1.0\"?>");
  lines.Add("<" + std::string(kRoot) + ">");
  lines.Add("  <Version>" + std::string(kFileVersion) + "</Version>");
  for (size_t i = 0; i < list.Count(); ++i) {
    const std::string& key = list.Keys(i);
    if (key.empty()) continue;
    // The key becomes the element's name and the text its content, escaped so that characters such
    // as "<" or "&" do not break the file. Import finds the text again by this name.
    lines.Add("  <" + key + ">" + XMLEscape(list.Items(i).Value(column, true)) + "</" + key + ">");
  }
  lines.Add("</" + std::string(kRoot) + ">");
  const std::string file = Packet.Values("File");
  const std::string error = WriteConsoleFile(file, FileRightsOf(*this), Packet.Values("Overwrite"), lines, true);
  // The plain "Error saving" text is replaced by one that names the column, and other errors are
  // shown as they come. The test compares the exact wording, so it must follow any change to that
  // message in WriteConsoleFile.
  if (error.empty())
    AdminMessage(name + " settings saved to " + file);
  else if (error == "Error saving " + file)
    AdminMessage("Error saving " + name + " settings to file: " + file);
  else
    AdminMessage(error);
}

void TAdminSession::LanguageImport(const TStringList& Packet) {
  if (!AdminWrite("langImportButton")) {
    AdminMessage("You do not have write access to Import function");
    return;
  }
  const int column = ColumnOf(Packet, "Language", 0);
  if (column == 0) return;  // the built-in texts are not imported
  if (!MayChange(*this, column, "Cannot import into active language column while server is online")) return;
  const std::string file = Packet.Values("File");
  std::string canonical;
  // A refusal that only says the file could not be loaded goes on to the loading error below. Any
  // other reason is shown as it stands.
  const std::string refusal = ConfineConsoleReadPath(file, FileRightsOf(*this), canonical);
  if (!refusal.empty() && refusal != "Error loading " + file) {
    AdminMessage(refusal);
    return;
  }
  TStringList elements;
  // The refusal is tested first, so the file is read only when the path was accepted. No text has
  // been changed up to this point or by the version test below, so a refused file leaves the
  // column as it was.
  if (!refusal.empty() || !XMLFileToList(canonical, elements)) {
    AdminMessage("Error loading: " + file);
    return;
  }
  // Element paths match without case; the first element of a path wins.
  std::unordered_map<std::string, std::string> found;
  for (size_t i = 0; i < elements.Count(); ++i)
    found.emplace(FoldCase(elements.NameView(i)), elements.ValueFromIndex(i));
  const std::string root = "<" + std::string(kRoot) + ">";
  // Paths are written as the chain of element names, here "<Dorvik_Language_Settings><Version>".
  // They are folded the same way as the map's keys, or nothing would be found.
  const auto version = found.find(FoldCase(root + "<Version>"));
  if (version == found.end() || version->second.empty()) {
    AdminMessage("Selected file is not a valid Dorvik language settings file");
    return;
  }
  std::vector<TLangVar*> rows;
  const TLanguageList& list = LanguageList();
  for (size_t i = 0; i < list.Count(); ++i) {
    const std::string& key = list.Keys(i);
    if (key.empty()) continue;
    const auto text = found.find(FoldCase(root + "<" + key + ">"));
    // A key the file lacks keeps its present text, while an element that is there but empty clears
    // it. The loop runs over the list, so elements with unknown names are ignored.
    if (text == found.end()) continue;
    TLangVar& v = list.Items(i);
    v.SetValue(column, text->second);
    rows.push_back(&v);
  }
  std::string answer = "Language " + std::to_string(column) + " settings imported";
  if (version->second != kFileVersion) answer += "\nWarning: version " + version->second + " file was imported";
  SaveAndPush(*this, rows, column, answer);
}

void TAdminSession::LobbyMessage(const TStringList& Packet) {
  if (!AdminWrite("sysMessageButton")) {
    AdminMessage("You do not have write access to the Message feature");
    return;
  }
  const std::string message = Packet.Values("Message");
  // Trimming serves only to detect a blank message. The text is logged and sent with its spaces.
  if (Trim(message).empty()) {
    AdminMessage("Error: No message specified");
    return;
  }
  if (!GlobalVar.Running()) {
    AdminMessage("Error: Game server is not running");
    return;
  }
  // Both settings must be on for the line to be logged. The broadcast below does not depend on
  // them.
  if (Setting::LobbyChatSave.bValue() && Setting::LogAdminChat.bValue()) LogData.AddChat("", "*Admin*", message);
  SendLobbyChat("*Admin*", message, Setting::ChatColorAdmin.sValue(), "");
  AdminMessage("Message broadcast to lobby chat");
}
