// The console's tournament family, over the mechanisms it shares with the
// ring games (admin_game_family.h): the grid's layout and snapshot, and
// delete. Runs on the console's connection thread.
#include "server/admin/admin_game_family.h"
#include "server/core/tournament_services.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/trny_settings.h"

namespace {

struct TTrnyFamily {
  using TObj = TTournament;
  using TSettings = TTrnySettings;
  static DVObjectList& List() { return TournamentList(); }
  static constexpr TAdminArea Area = TAdminArea::Tournaments;
  static constexpr TAdminGrid Grid = TAdminGrid::Tournaments;
  static constexpr const char* Member = "TrnyFields";
  static constexpr const char* GridCommand = "TournamentsGrid";
  static constexpr const char* InitCommand = "TournamentsInit";
  static TGUIUpdate& Queue() { return TournamentUpdateQueue; }
  static bool CanRead(const TAdminSession& S, std::string_view C) { return S.CanReadTrny(C); }
  static bool CanWrite(const TAdminSession& S, std::string_view C) { return S.CanWriteTrny(C); }
  static bool Offline(const TTournament& T) { return T.GameStatus() == tsClosed; }
  // The tournament store answers only whether the delete went through.
  static std::string RemoveRow(const std::string& ID, const std::string& User) {
    return DeleteTournamentRow(ID, User) ? "" : "the row could not be deleted";
  }
  static std::string ErrorLine(const std::string& ID, const std::string& E) {
    return "Error saving tournament " + ID + ": " + E;
  }
  static constexpr const char* Deleted = "Tournaments deleted: ";
  static constexpr const char* NotFound = "Tournaments not found: ";
  static constexpr const char* NotOffline = "Tournaments offline: ";
  static constexpr const char* Denied = "Non-Creator access denied: ";
};

const TAdminCommandRow kTrnyRows[] = {
    {"TournamentsDelete", &TAdminSession::TournamentsDelete},
    {"TournamentsGrid", &TAdminSession::TournamentsGrid},
    {"TournamentsInit", &TAdminSession::TournamentsInit},
};

}  // namespace

std::span<const TAdminCommandRow> AdminTournamentCommands() { return kTrnyRows; }

void RegisterTournamentsConfig() { FamilyRegisterConfig<TTrnyFamily>(); }

void TAdminSession::TournamentsGrid(const TStringList& Packet) { FamilyGrid<TTrnyFamily>(*this, Packet); }

void TAdminSession::TournamentsInit(const TStringList&) { FamilyInit<TTrnyFamily>(*this); }

void TAdminSession::TournamentsDelete(const TStringList& Packet) {
  if (!AdminWrite("trnyDeleteButton")) return AdminMessage("You do not have write access to the Delete feature");
  FamilyDelete<TTrnyFamily>(*this, JSONArrayToList(Packet.Values("Tables"), true));
}
