// AdminData.db and the connections grid's row (see admin_data.h).
#include "server/admin/admin_data.h"

#include "platform/sqlite/sqlite_db.h"
#include "server/core/event_log.h"
#include "server/core/time_text.h"
#include "server/players/session/player_session.h"

// Keeps small texts per console user in an SQLite store and turns a player session into a row of
// grid texts. OpenDB has to succeed first: until the store is ready, reads give their default and
// writes do nothing. A failed read is logged and gives the same default as a missing row, so
// callers cannot tell the two apart. For writes, an empty error text from WriteRow means success.
TAdminData AdminData;

namespace {

// A default-constructed time counts as unset. Its placeholder has the shape of a real time, so as
// text it sorts before the real ones.
std::string TimeOrZero(TDateTime Time) {
  return Time == TDateTime{} ? std::string("0000-00-00 00:00") : DateTimeText(16, Time);
}

}  // namespace

// Admin being the primary key is what makes the REPLACE in SaveSettings overwrite a user's row
// instead of adding a second one.
TAdminData::TAdminData()
    : TKeptOpenStore("AdminData.db", {"CREATE TABLE Settings (Admin TEXT PRIMARY KEY, Value TEXT)"}) {}

bool TAdminData::OpenDB(const std::string& Folder) {
  std::string error = OpenStore(Folder);
  if (!error.empty()) LogData.AddError(error);
  return error.empty();
}

std::string TAdminData::GetSettings(const std::string& Admin) {
  if (!Ready()) return "{}";
  try {
    return Read([&](TSQLite3Database& db) {
      TSQLite3Statement st(db, "SELECT Value FROM Settings WHERE Admin = ?");
      st.BindText(1, Admin);
      // No row is a normal case, a user who has saved nothing yet, and gives an empty JSON object
      // without a log entry.
      return st.Next() ? st.ColumnText(0) : std::string("{}");
    });
  } catch (const std::exception& e) {
    LogData.AddError(std::string("AdminData.GetSettings error: ") + e.what());
    return "{}";
  }
}

bool TAdminData::SaveSettings(const std::string& Admin, const std::string& Value) {
  if (!Ready()) return false;
  return WriteRow("REPLACE INTO Settings (Admin, Value) VALUES(?, ?)", {Admin, Value}).empty();
}

void TAdminData::DeleteSettings(const std::string& Admin) {
  if (Ready()) WriteRow("DELETE FROM Settings WHERE Admin = ?", {Admin});
}

namespace {
// A tab is in no user name, so no row of a user shadows Version.
std::string ReconnectRow(const std::string& Admin) { return "Reconnect\t" + Admin; }
}  // namespace

std::string TAdminData::GetReconnect(const std::string& Admin) {
  if (!Ready()) return "";
  try {
    return Read([&](TSQLite3Database& db) {
      TSQLite3Statement st(db, "SELECT Value FROM Meta WHERE Name = ?");
      // Reading and saving both build the name with ReconnectRow, so they meet on the same row; a
      // change to its form would orphan the verifiers already stored.
      st.BindText(1, ReconnectRow(Admin));
      return st.Next() ? st.ColumnText(0) : std::string();
    });
  } catch (const std::exception& e) {
    LogData.AddError(std::string("AdminData.GetReconnect error: ") + e.what());
    return "";
  }
}

bool TAdminData::SaveReconnect(const std::string& Admin, const std::string& Verifier) {
  if (!Ready()) return false;
  return WriteRow("REPLACE INTO Meta (Name, Value) VALUES(?, ?)", {ReconnectRow(Admin), Verifier}).empty();
}

void TConnSettings::LoadFrom(const TPlayerSession& Session) {
  // The order here must follow kConnColumnTable, because values and captions are matched by
  // position alone. Too many entries would not compile, but a missing one would leave the last
  // column empty and shift those after the gap.
  const std::string v[kConnColumns] = {Session.ID(),
                                       Session.Status(),
                                       Session.Player(),
                                       std::to_string(Session.Language()),
                                       Session.PC(),
                                       Session.IP(),
                                       Session.ProxyIP(),
                                       TimeOrZero(Session.Created()),
                                       TimeOrZero(Session.LoggedIn()),
                                       TimeOrZero(Session.LastAction()),
                                       std::to_string(Session.PacketsIn()),
                                       std::to_string(Session.PacketsOut())};
  for (int i = 0; i < kConnColumns; ++i) Values[i] = v[i];
}
