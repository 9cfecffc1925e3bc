// The console's account files: the AccountSettings export and import, the
// AccountNotes export and import, and the e-mail address export. Every file
// goes through the console's file layer (console_files.h). Runs on the
// console's connection thread; accounts are opened one at a time and
// released before the next.
#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "server/admin/account_money.h"
#include "server/admin/admin_session.h"
#include "server/admin/console_files.h"
#include "server/core/callbacks.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

const TAdminCommandRow kAccountFileRows[] = {
    {"AccountsExport", &TAdminSession::AccountsExport},
    {"AccountsExportEmails", &TAdminSession::AccountsExportEmails},
    {"AccountsExportNotes", &TAdminSession::AccountsExportNotes},
    {"AccountsImport", &TAdminSession::AccountsImport},
    {"AccountsImportNotes", &TAdminSession::AccountsImportNotes},
};

using TAccount = DVHandle<TAccountData>;

constexpr size_t kReserveMax = size_t{256} << 20;

constexpr const char* kSettingsHeader = R"({"FileType":"AccountSettings","Version":"7.19"})";
constexpr const char* kNotesHeader = R"({"FileType":"AccountNotes","Version":"7.19","Encrypted":"Yes"})";

// A bulk change is framed so the grid redraws once.
struct TGridPause {
  TGridPause() { AccountsGUIUpdate.QueueAdd("Pause", "*"); }
  ~TGridPause() { AccountsGUIUpdate.QueueAdd("Resume", "*"); }
};

// The AccountSettings record of the account: the DB list in order, every
// value a JSON string. P is reused from account to account. A column the
// session may not read is left out, as the editor hides it, and a stored
// verifier (the password hash, the validation or reset code, the session
// key) leaves only with the Administrator: an import leaves a missing column
// as it is.
void AppendSettingsRecord(const TAdminSession& S, std::string& Out, TAcctSettings& P, TAccountData& A) {
  P.LoadFrom(A, false);
  const bool administrator = FileRightsOf(S).Administrator;
  Out += '{';
  bool first = true;
  for (size_t i = 0; i < P.DBList.Count(); ++i) {
    const TAcctProp* column = P.DBList.Objects(i);
    const bool verifier = column == &P.PasswordHash || column == &P.ValCode || column == &P.SessionID;
    if (column != &P.Player && (!S.AdminRead(column->AdminKey) || (verifier && !administrator))) continue;
    if (!first) Out += ',';
    first = false;
    AppendJSONEscape(Out, P.DBList.Names(i));
    Out += ':';
    AppendJSONEscape(Out, P.DBList.Objects(i)->Value);
  }
  Out += '}';
}

// A label as the store holds it (a piece of its JSON array, escapes and
// all) decoded to its text.
std::string DecodedLabel(const std::string& Piece) {
  TStringList one = JSONArrayToList("[\"" + Piece + "\"]", true);
  return one.Count() == 1 ? one[0] : Piece;
}

// The AccountNotes record of the notes Author wrote; Player as asked.
void AppendNotesRecord(std::string& Out, const std::string& Player, const std::string& Author) {
  TStringList subject, color, chat, note, labels, named;
  const int count = PlayerData.GetNotesAPI(Author, subject, color, chat, note, labels);
  // The first label belongs to colour 0 and has no name.
  for (size_t i = 1; i < labels.Count(); ++i) named.Add(DecodedLabel(labels[i]));
  Out += R"({"Player":)" + JSONEscape(Player) + R"(,"Count":)" + std::to_string(count);
  const std::pair<const char*, const TStringList*> arrays[] = {
      {"Label", &named}, {"Subject", &subject}, {"Color", &color}, {"Chat", &chat}, {"Note", &note}};
  for (const auto& [name, list] : arrays) Out += std::string(",\"") + name + "\":" + ListToJSONArray(*list, true);
  Out += '}';
}

// An address the session may not read is left out, as for an account
// without one.
void AppendEmailLine(std::string& Out, TAccountData& A, bool Names, bool ReadEmail) {
  const std::string email = ReadEmail ? A.Email() : std::string();
  Out += Names ? A.Player() + " <" + email + ">" : email;
}

// The three exports: one record per named account the session may read,
// built in one buffer and written at once.
template <class Record>
void ExportAccounts(TAdminSession& S, const TStringList& Packet, const char* Header, const char* Done,
                    Record AppendRecord) {
  if (!S.AdminWrite("acctExportButton")) return S.AdminMessage("You do not have write access to the Export feature");
  const TStringList names = JSONArrayToList(Packet.Values("Accounts"), true);
  TStringList notes;
  std::string text = "\xEF\xBB\xBF";
  if (Header) text += std::string(Header) + "\r\n";
  int count = 0;
  for (size_t i = 0; i < names.Count(); ++i) {
    TAccount a = AccountList.GetKeyObject<TAccountData>(names[i]);
    if (!a) {
      notes.Add("Player account not found: " + names[i]);
      continue;
    }
    if (!S.CanReadAcct(a->Creator())) continue;
    const size_t before = text.size();
    AppendRecord(text, names[i], *a);
    text += "\r\n";
    // One buffer for the whole file, sized from the first record (within a
    // bound: records differ): no copy of a large export while it grows.
    if (++count == 1) text.reserve(std::min(before + (text.size() - before) * 9 / 8 * names.Count(), kReserveMax));
  }
  const std::string file = Packet.Values("File");
  const std::string error = WriteConsoleText(file, FileRightsOf(S), Packet.Values("Overwrite"), text);
  if (!error.empty() && error.rfind("Error saving ", 0) != 0) return S.AdminMessage(error);
  notes.Add(error.empty() ? Done + std::to_string(count) : error);
  S.AdminMessage(notes.Join("\n"));
}

// The file's lines when it reads and its first line names Kind; otherwise
// answered (Invalid) and false.
bool ReadAccountFile(TAdminSession& S, const std::string& File, const char* Kind, const char* Invalid,
                     TStringList& Lines, TStringList& Header) {
  if (std::string error = ReadConsoleFile(File, FileRightsOf(S), Lines); !error.empty()) {
    S.AdminMessage(error);
    return false;
  }
  if (!Lines.Empty()) Header = ConsoleRecord(Lines[0]);
  if (Header.Values("FileType") != Kind) {
    S.AdminMessage(Invalid);
    return false;
  }
  return true;
}

// One AccountSettings record into a new account: "" when created, else the
// error of its line.
std::string ImportAccount(TAdminSession& S, const TStringList& Record, const std::string& Admin) {
  TAcctSettings p;
  for (size_t i = 0; i < p.DBList.Count(); ++i) {
    TAcctProp* r = p.DBList.Objects(i);
    const int at = Record.IndexOfName(p.DBList.Names(i));
    // A field the importer may not write keeps its default, as in the
    // editor: a file cannot hand out an admin profile or a balance that its
    // importer could not set by hand.
    if (at >= 0 && S.AdminWrite(r->AdminKey)) r->Value = Record.ValueFromIndex(static_cast<size_t>(at));
  }
  p.Creator.Value = Admin;
  // Nor a console user above its importer.
  if (!S.HoldsProfile(p.AdminProfile.Value)) return kAccessDenied;
  if (!p.HashOK()) return "Invalid password hash";
  TAdminCreateRules rules;
  rules.Source = "Import";
  rules.CallbackSource = "Import";
  rules.NoPassword = "Invalid password hash";
  rules.Exists = "Account already exists";
  return AdminCreateAccount(p, rules);
}

// The label note's text: colour 0's empty label, the file's labels, padded
// to ten; empty without labels.
std::string LabelText(const std::string& Labels) {
  TStringList labels = JSONArrayToList(Labels, true);
  if (labels.Empty()) return "";
  labels.Insert(0, "");
  while (labels.Count() < 11) labels.Add("");
  return ListToJSONArray(labels, true);
}

long long WholeNumber(std::string_view Text) {
  long long v = -1;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  return ec == std::errc() && end == Text.data() + Text.size() ? v : -1;
}

// One AccountNotes record stored: "" when done, else the error of its line
// (Name becomes the account's own form of the name).
std::string ImportNotes(TAdminSession& S, const TStringList& Record, bool Replace, bool Encrypted, std::string& Name) {
  TAccount a = AccountList.GetKeyObject<TAccountData>(Name);
  if (!a) return "Account not found";
  Name = a->Player();
  // Replacing deletes notes: only for an account the session may change.
  if (!S.CanWriteAcct(a->Creator())) return "NonCreator write access denied for: " + Name;
  if (!S.MayActOn(*a)) return kAccessDenied;
  a.Release();
  const long long count = WholeNumber(Record.Values("Count"));
  TStringList cols[4];
  const char* colNames[4] = {"Subject", "Color", "Chat", "Note"};
  for (int c = 0; c < 4; ++c) {
    cols[c] = JSONArrayToList(Record.Values(colNames[c]), true);
    if (static_cast<long long>(cols[c].Count()) != count) return "Array count mismatch";
  }
  if (Replace) PlayerData.DeleteNotes(Name, false);
  // The labels leave the export unscrambled, so they are always scrambled here.
  PlayerData.SaveNote(Name, "*labels*", "0", "Yes", LabelText(Record.Values("Label")), true);
  for (size_t i = 0; i < cols[0].Count(); ++i)
    PlayerData.SaveNote(Name, cols[0][i], cols[1][i], cols[2][i], cols[3][i], !Encrypted);
  return "";
}

}  // namespace

std::span<const TAdminCommandRow> AdminAccountFileCommands() { return kAccountFileRows; }

void TAdminSession::AccountsExport(const TStringList& Packet) {
  TAcctSettings p;
  ExportAccounts(*this, Packet, kSettingsHeader, "Accounts exported: ",
                 [this, &p](std::string& Out, const std::string&, TAccountData& A) {
                   AppendSettingsRecord(*this, Out, p, A);
                 });
}

void TAdminSession::AccountsExportNotes(const TStringList& Packet) {
  ExportAccounts(*this, Packet, kNotesHeader, "Accounts exported: ",
                 [](std::string& Out, const std::string& Name, TAccountData& A) {
                   AppendNotesRecord(Out, Name, A.Player());
                 });
}

void TAdminSession::AccountsExportEmails(const TStringList& Packet) {
  const bool names = Packet.Values("Names") == "Yes", readEmail = AdminRead("acctEmail");
  ExportAccounts(*this, Packet, nullptr, "Emails exported: ",
                 [names, readEmail](std::string& Out, const std::string&, TAccountData& A) {
                   AppendEmailLine(Out, A, names, readEmail);
                 });
}

void TAdminSession::AccountsImport(const TStringList& Packet) {
  if (!AdminWrite("acctImportButton")) return AdminMessage("You do not have write access to the Import feature");
  TStringList lines, header;
  if (!ReadAccountFile(*this, Packet.Values("File"), "AccountSettings", "Invalid account settings import file", lines,
                       header))
    return;
  const std::string admin = UserName();
  TStringList answer;
  int count = 0;
  {
    TGridPause pause;
    for (size_t i = 1; i < lines.Count(); ++i) {
      if (Trim(lines[i]).empty()) continue;
      const TStringList record = ConsoleRecord(lines[i]);
      if (std::string e = ImportAccount(*this, record, admin); !e.empty())
        answer.Add("Error importing \"" + record.Values("Player") + "\": " + e);
      else
        ++count;
    }
  }
  answer.Add("Accounts imported: " + std::to_string(count));
  AdminMessage(answer.Join("\n"));
}

void TAdminSession::AccountsImportNotes(const TStringList& Packet) {
  if (!AdminWrite("acctImportButton")) return AdminMessage("You do not have write access to the Import feature");
  TStringList lines, header;
  if (!ReadAccountFile(*this, Packet.Values("File"), "AccountNotes", "Invalid player notes import file", lines, header))
    return;
  const bool replace = Packet.Values("Replace") == "Yes", encrypted = header.Values("Encrypted") == "Yes";
  TStringList answer;
  int count = 0;
  for (size_t i = 1; i < lines.Count(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    const TStringList record = ConsoleRecord(lines[i]);
    std::string name = record.Values("Player");
    if (std::string e = ImportNotes(*this, record, replace, encrypted, name); !e.empty())
      answer.Add("Error importing notes for \"" + name + "\": " + e);
    else
      ++count;
  }
  answer.Add("Accounts affected: " + std::to_string(count));
  AdminMessage(answer.Join("\n"));
}
