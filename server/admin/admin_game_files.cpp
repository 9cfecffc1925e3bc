// The console's game files: the ring-game and tournament settings files
// (export and import of definitions), the tournament registration files, and
// the blinds and payout files of the structure editors. Every file goes
// through the console's file layer (console_files.h): confinement, the
// overwrite and ".db" refusals, the temporary file and rename, the decoding.
// Runs on the console's connection thread; each object is opened from its
// list and released before anything is written or sent.
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "server/admin/admin_session.h"
#include "server/admin/console_files.h"
#include "server/admin/game_rules.h"
#include "server/core/event_log.h"
#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/store.h"
#include "server/core/structure_text.h"
#include "server/core/timer_threads.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/table_command.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

const TAdminCommandRow kGameFileRows[] = {
    {"RingGamesExport", &TAdminSession::RingGamesExport},
    {"RingGamesImport", &TAdminSession::RingGamesImport},
    {"TournamentsExport", &TAdminSession::TournamentsExport},
    {"TournamentsImport", &TAdminSession::TournamentsImport},
    {"BlindsExport", &TAdminSession::BlindsExport},
    {"BlindsImport", &TAdminSession::BlindsImport},
    {"PayoutExport", &TAdminSession::PayoutExport},
    {"PayoutImport", &TAdminSession::PayoutImport},
};

std::string Header(const char* Kind) { return std::string(R"({"FileType":")") + Kind + R"(","Version":"7.19"})"; }

// The file's kind, read from its first line; "" for an empty file.
std::string FileType(const TStringList& Lines) {
  return Lines.Empty() ? std::string() : ConsoleRecord(Lines[0]).Values("FileType");
}

// The answer after a write: a refusal of the file layer alone; otherwise the
// notes and then Done, or the layer's "Error saving " + File in its place.
void AnswerWrite(TAdminSession& S, const std::string& Error, TStringList Notes, const std::string& Done) {
  if (!Error.empty() && Error.rfind("Error saving ", 0) != 0) return S.AdminMessage(Error);
  Notes.Add(Error.empty() ? Done : Error);
  S.AdminMessage(Notes.Join("\n"));
}

// The policies of the settings files: what differs between the ring games
// and the tournaments.
struct TRingFiles {
  using TObj = TRingGame;
  using TSettings = TRingSettings;
  static DVObjectList& List() { return RingGameList(); }
  static TGUIUpdate& Queue() { return RingGameUpdateQueue; }
  static constexpr const char* Kind = "RingGameSettings";
  static constexpr const char* ExportRight = "ringExportButton";
  static constexpr const char* ImportRight = "ringImportButton";
  static constexpr const char* AddRight = "ringAddButton";
  static constexpr const char* NotFound = "Ring game not found: ";
  static constexpr const char* Exported = "Ring games exported: ";
  static constexpr const char* Invalid = "Invalid ring game import file";
  static constexpr const char* Exists = "Ring game already exists";
  static constexpr const char* Imported = "Ring Games imported: ";
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadRing(C); }
  static std::string Record(const TRingSettings& R) { return R.ToJSON(); }
  static std::unique_ptr<TRingGame> Create(const TRingSettings& R) {
    auto g = std::make_unique<TRingGame>(R.GameID.Value, "");
    R.SaveTo(*g);
    g->SetGameStatus(rsClosed);
    return g;
  }
  static std::string WriteRows(const TGameRows& Rows) { return WriteRingGameRows(Rows); }
  static std::string ErrorLine(const std::string& ID, const std::string& E) { return RingStoreErrorLine(ID, E); }
};

struct TTrnyFiles {
  using TObj = TTournament;
  using TSettings = TTrnySettings;
  static DVObjectList& List() { return TournamentList(); }
  static TGUIUpdate& Queue() { return TournamentUpdateQueue; }
  static constexpr const char* Kind = "TournamentSettings";
  static constexpr const char* ExportRight = "trnyExportButton";
  static constexpr const char* ImportRight = "trnyImportButton";
  static constexpr const char* AddRight = "trnyAddButton";
  static constexpr const char* NotFound = "Tournament not found: ";
  static constexpr const char* Exported = "Tournaments exported: ";
  static constexpr const char* Invalid = "Invalid Tournament import file";
  static constexpr const char* Exists = "Tournament already exists";
  static constexpr const char* Imported = "Tournaments imported: ";
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadTrny(C); }
  static std::string Record(const TTrnySettings& R) { return R.SettingsJSON(); }
  static std::unique_ptr<TTournament> Create(const TTrnySettings& R) {
    auto t = std::make_unique<TTournament>(R.GameID.Value, "");  // closed until put online
    R.SaveTo(*t);
    return t;
  }
  static std::string WriteRows(const TGameRows& Rows) { return WriteGameRows(TournamentsStore(), Rows); }
  static std::string ErrorLine(const std::string& ID, const std::string& E) { return TournamentStoreErrorLine(ID, E); }
};

// Every listed object the session may read, every property whatever the
// property rights; unreadable objects are skipped without a note.
template <class P>
void ExportSettings(TAdminSession& S, const TStringList& Packet) {
  if (!S.AdminWrite(P::ExportRight)) return S.AdminMessage("You do not have write access to the Export feature");
  const TStringList tables = JSONArrayToList(Packet.Values("Tables"), true);
  TStringList lines, notes;
  lines.Add(Header(P::Kind));
  typename P::TSettings r;
  for (size_t i = 0; i < tables.Count(); ++i) {
    auto g = P::List().template GetKeyObject<typename P::TObj>(tables[i]);
    if (!g) {
      notes.Add(P::NotFound + tables[i]);
      continue;
    }
    r.LoadFrom(*g);
    g.Release();
    if (P::CanRead(S, r.Creator.Value)) lines.Add(P::Record(r));
  }
  const std::string file = Packet.Values("File");
  const std::string error = WriteConsoleFile(file, FileRightsOf(S), Packet.Values("Overwrite"), lines, true);
  AnswerWrite(S, error, std::move(notes), P::Exported + std::to_string(lines.Count() - 1));
}

// One record: "" when added (its row joins Rows), else the error of its line.
// A property the importer may not write keeps its default, as in the editor:
// a file cannot carry a prize bonus, a start or a password its importer could
// not set by hand. The new object is the importer's, whatever the file names.
template <class P>
std::string ImportOne(const TAdminSession& S, const TStringList& Record, const std::string& User, TGameRows& Rows) {
  typename P::TSettings r;
  for (size_t i = 0; i < r.PropertyList.Count(); ++i) {
    auto* p = r.PropertyList.Objects(i);
    const int at = Record.IndexOfName(r.PropertyList.Names(i));
    if (at >= 0 && S.AdminWrite(p->AdminKey)) p->Value = Record.ValueFromIndex(static_cast<size_t>(at));
  }
  r.Creator.Value = User;
  if (std::string error = r.Validate(false); !error.empty()) return error;
  std::unique_ptr<typename P::TObj> g;
  try {
    g = P::Create(r);
  } catch (const std::exception& e) {
    return e.what();
  }
  const std::string id = r.GameID.Value;
  if (!P::List().AddKeyObject(id, g.get())) return P::Exists;
  g.release();  // the list owns it
  // Made without a source: a record refused for its taken name never shows
  // as created in the event log.
  LogData.AddEvent("Table", id + " created (" + User + ")");
  Rows.emplace_back(id, P::Record(r));
  P::Queue().QueueAdd("Add", id);
  if (auto h = P::List().template GetKeyObject<typename P::TObj>(id)) h->UpdatePackets();
  return "";
}

// Each record a new closed object; lenient validation. The rows of the new
// objects are written together at the end, in one transaction.
template <class P>
void ImportSettings(TAdminSession& S, const TStringList& Packet) {
  if (!S.AdminWrite(P::ImportRight)) return S.AdminMessage("You do not have write access to the Import feature");
  // Every record makes a new object: the right to add one is needed too.
  if (!S.AdminWrite(P::AddRight)) return S.AdminMessage("You do not have write access to the Add feature");
  const std::string file = Packet.Values("File");
  TStringList lines;
  if (std::string error = ReadConsoleFile(file, FileRightsOf(S), lines); !error.empty()) return S.AdminMessage(error);
  if (FileType(lines) != P::Kind) return S.AdminMessage(P::Invalid);
  const std::string user = S.UserName();
  TStringList answer;
  TGameRows rows;
  P::Queue().QueueAdd("Pause", "*");
  for (size_t i = 1; i < lines.Count(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    const TStringList record = ConsoleRecord(lines[i]);
    if (std::string error = ImportOne<P>(S, record, user, rows); !error.empty())
      answer.Add("Error importing \"" + record.Values("GameID") + "\": " + error);
  }
  P::Queue().QueueAdd("Resume", "*");
  // A failed write keeps the new objects, as an edit does, and says so.
  if (std::string error = rows.empty() ? "" : P::WriteRows(rows); !error.empty())
    for (const auto& row : rows) answer.Add(P::ErrorLine(row.first, error));
  if (!rows.empty()) AskDirectoryRefresh(true);
  answer.Add(P::Imported + std::to_string(rows.size()));
  S.AdminMessage(answer.Join("\n"));
}

// Text split at every Sep (no line for an empty text).
TStringList SplitAt(const std::string& Text, std::string_view Sep) {
  TStringList out;
  if (Text.empty()) return out;
  size_t from = 0;
  for (size_t at; (at = Text.find(Sep, from)) != std::string::npos; from = at + Sep.size())
    out.Add(Text.substr(from, at - from));
  out.Add(Text.substr(from));
  return out;
}

// The blinds and payout editors' texts. Writing or reading any file takes
// the tournament export or import right: otherwise any console login could
// write to, or read, any path the folder rights allow.
struct TStructureFile {
  const char* Member;     // "Blinds" / "Payout"
  const char* Separator;  // ", " / "|"
  const char* Saved;      // "Blinds saved to " / "Payouts saved to "
  const char* Loaded;
};
constexpr TStructureFile kBlinds{"Blinds", ", ", "Blinds saved to ", "Blinds loaded from "};
constexpr TStructureFile kPayout{"Payout", "|", "Payouts saved to ", "Payouts loaded from "};

void ExportStructure(TAdminSession& S, const TStringList& Packet, const TStructureFile& K) {
  if (!S.AdminWrite("trnyExportButton")) return S.AdminMessage("You do not have write access to the Export feature");
  const std::string file = Packet.Values("File");
  const TStringList lines = SplitAt(Packet.Values(K.Member), K.Separator);
  const std::string error = WriteConsoleFile(file, FileRightsOf(S), Packet.Values("Overwrite"), lines, false);
  S.AdminMessage(error.empty() ? K.Saved + file : error);
}

// The file's text, trimmed, its line breaks turned into the separator;
// false (answered) when it cannot be read.
bool ImportStructure(TAdminSession& S, const TStringList& Packet, const TStructureFile& K, std::string& File,
                     std::string& Text) {
  if (!S.AdminWrite("trnyImportButton")) {
    S.AdminMessage("You do not have write access to the Import feature");
    return false;
  }
  File = Packet.Values("File");
  TStringList lines;
  if (std::string error = ReadConsoleFile(File, FileRightsOf(S), lines); !error.empty()) {
    S.AdminMessage(error);
    return false;
  }
  const std::string whole = Trim(lines.Join("\n"));
  Text = SplitAt(whole, "\n").Join(K.Separator);
  return true;
}

void SendStructure(TAdminSession& S, const std::string& Command, const TStructureFile& K, const std::string& File,
                   const std::string& Text) {
  TStringList reply;
  PacketAddText(reply, "Command", Command);
  PacketAddText(reply, K.Member, Text);
  S.SendPacket(reply);
  S.AdminMessage(K.Loaded + File);
}

}  // namespace

std::span<const TAdminCommandRow> AdminGameFileCommands() { return kGameFileRows; }

void TAdminSession::RingGamesExport(const TStringList& Packet) { ExportSettings<TRingFiles>(*this, Packet); }
void TAdminSession::RingGamesImport(const TStringList& Packet) { ImportSettings<TRingFiles>(*this, Packet); }
void TAdminSession::TournamentsExport(const TStringList& Packet) { ExportSettings<TTrnyFiles>(*this, Packet); }
void TAdminSession::TournamentsImport(const TStringList& Packet) { ImportSettings<TTrnyFiles>(*this, Packet); }

void TAdminSession::BlindsExport(const TStringList& Packet) { ExportStructure(*this, Packet, kBlinds); }
void TAdminSession::PayoutExport(const TStringList& Packet) { ExportStructure(*this, Packet, kPayout); }

void TAdminSession::BlindsImport(const TStringList& Packet) {
  std::string file, text;
  if (!ImportStructure(*this, Packet, kBlinds, file, text)) return;
  if (!ValidBlindLevels(text)) return AdminMessage(file + " is not a valid blinds schedule file");
  SendStructure(*this, "BlindsImport", kBlinds, file, text);
}

void TAdminSession::PayoutImport(const TStringList& Packet) {
  std::string file, text;
  // Any text is taken: the tournament's validation checks it when saved.
  if (ImportStructure(*this, Packet, kPayout, file, text)) SendStructure(*this, "PayoutImport", kPayout, file, text);
}

// ---- Registrations.

void TAdminSession::TournamentsSaveRegs(const std::string& File, const TStringList& Tables, bool Overwrite) {
  if (!GlobalVar.Running()) return AdminMessage("Game server is offline");
  TStringList lines, notes;
  lines.Add(Header("TournamentRegistrations"));
  for (size_t i = 0; i < Tables.Count(); ++i) {
    auto t = TournamentList().GetKeyObject<TTournament>(Tables[i]);
    if (!t) {
      notes.Add(Tables[i] + " not found");
      continue;
    }
    if (!CanReadTrny(t->Creator())) continue;
    const std::string id = t->GameID();
    const TStringList waiting(t->GetWaiting());
    t.Release();
    if (waiting.Empty()) continue;
    std::string line = R"({"GameID":)" + JSONEscape(id) + R"(,"Registrations":[)";
    for (size_t k = 0; k < waiting.Count(); ++k) {
      if (k) line += ',';
      AppendJSONEscape(line, waiting.NameView(k));
    }
    lines.Add(line + "]}");
  }
  const std::string error = WriteConsoleFile(File, FileRightsOf(*this), Overwrite ? "Yes" : "No", lines, true);
  AnswerWrite(*this, error, std::move(notes), "Tournaments with registrations saved: " + std::to_string(lines.Count() - 1));
}

void TAdminSession::TournamentsLoadRegs(const std::string& File) {
  if (!GlobalVar.Running()) return AdminMessage("Game server is offline");
  TStringList lines;
  if (std::string error = ReadConsoleFile(File, FileRightsOf(*this), lines); !error.empty()) return AdminMessage(error);
  if (FileType(lines) != "TournamentRegistrations") return AdminMessage("Invalid tournament registration file");
  TStringList answer;
  int total = 0;
  std::set<std::string> affected;  // tournaments with a registration
  // A name listed twice (on one line or two) is registered once: the second
  // Register would reach the tournament before the first is entered.
  std::set<std::pair<std::string, std::string>> queued;
  for (size_t i = 1; i < lines.Count(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    const TStringList record = ConsoleRecord(lines[i]);
    const std::string gameID = record.Values("GameID");
    const TStringList names = JSONArrayToList(record.Values("Registrations"), true);
    TStringList errors;
    auto t = TournamentList().GetKeyObject<TTournament>(gameID);
    const TAdminRegister open = t ? TournamentRegistrationOpen(*t) : TAdminRegister::Offline;
    if (!t) errors.Add("Tournament not found");
    else if (open == TAdminRegister::Offline) errors.Add("Tournament is offline");
    else if (open == TAdminRegister::NotOpen) errors.Add("Registration period not open");
    else if (!CanWriteTrny(t->Creator())) errors.Add("Non-creator write access denied");
    else {
      const bool negOk = NegativeBalanceAllowed(t->PrimaryCurrency());
      const std::string id = t->GameID();
      for (size_t k = 0; k < names.Count(); ++k) {
        auto a = AccountList.GetKeyObject<TAccountData>(names[k]);
        if (!a) {
          errors.Add("Player account not found: " + names[k]);
          continue;
        }
        const std::string player = a->Player();
        // The buy-in is the account's money: only for one he may act on.
        const bool mayAct = MayActOn(*a);
        a.Release();
        if (!mayAct) {
          errors.Add(AccessDeniedFor(names[k]));
          continue;
        }
        // The console's and the API's one registration (game_rules.h).
        const TAdminRegister r = queued.count({id, player}) ? TAdminRegister::AlreadyRegistered
                                                            : QueueTournamentRegistration(*t, player, negOk);
        if (r == TAdminRegister::AlreadyRegistered) {
          errors.Add("Player already registered: " + names[k]);
        } else if (r == TAdminRegister::Ok) {
          queued.insert({id, player});
          affected.insert(id);
          ++total;
        } else {
          errors.Add("Player cannot meet the buy-in requirement: " + names[k]);
        }
      }
    }
    t.Release();
    if (!errors.Empty()) answer.Add(errors.Join("\n") + ": " + gameID);
  }
  answer.Add("Tournaments affected: " + std::to_string(affected.size()));
  answer.Add("Total registrations: " + std::to_string(total));
  AdminMessage(answer.Join("\n"));
}
