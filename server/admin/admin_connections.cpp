// The console's live views: the player connections grid (init, message,
// search, debug), the administrator connections grid (init, message,
// terminate) and the event and error logs (init). Each init builds its
// snapshot inside a TInitScope, with no session lock held (admin_pushes.h),
// so the area's pushes arrive after it. Runs on the console's connection
// thread.
#include "server/admin/admin_data.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_handlers.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// Binds the names of console commands to the TAdminSession methods that carry them out. The init
// commands answer with numbered rows or log lines through their scope's Finish, while the others
// check a right first and answer refusals and results as an AdminMessage. Sessions are named by ID
// and looked up again when a command runs, because one shown in the grid may have ended since. The
// two terminate commands work through their whole list and report the refused entries together at
// the end.
const TAdminCommandRow kConnectionRows[] = {
    {"AdminConnectionsInit", &TAdminSession::AdminConnectionsInit},
    {"AdminConnectionsMessage", &TAdminSession::AdminConnectionsMessage},
    {"AdminConnectionsTerminate", &TAdminSession::AdminConnectionsTerminate},
    {"ConnectionsDebug", &TAdminSession::ConnectionsDebug},
    {"ConnectionsInit", &TAdminSession::ConnectionsInit},
    {"ConnectionsMessage", &TAdminSession::ConnectionsMessage},
    {"ConnectionsSearch", &TAdminSession::ConnectionsSearch},
    {"ConnectionsTerminate", &TAdminSession::ConnectionsTerminate},
    {"ErrorLogInit", &TAdminSession::ErrorLogInit},
    {"EventLogInit", &TAdminSession::EventLogInit},
};

// The list comes back by value, so a range-for over this call keeps it alive until the loop ends.
TStringList Connections(const TStringList& Packet) { return JSONArrayToList(Packet.Values("Connections")); }

// Works in place from left to right and resumes behind the inserted text, so a replacement that
// contains the searched text is not matched again. With an empty replacement the search resumes
// where the match stood: in "a<b><b>c" both tags are found at position 1, leaving "ac". The
// searched text must not be empty, as an empty one matches everywhere and the loop would not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The log's lines in memory, oldest first, when the session may read them.
void LogInit(TAdminSession& Session, TAdminArea Area, const char* Command, const char* Right,
             std::string (TLogData::*All)()) {
  TInitScope scope(Session, Area);
  TStringList lines;
  // Without the right the list stays empty and the reply is still sent, with Count=0 and no lines,
  // so the console gets an answer to its init either way.
  if (Session.AdminRead(Right)) lines.SetText((LogData.*All)());
  TStringList p;
  p.Add(std::string("Command=\"") + Command + "\"");
  p.Add("Count=" + std::to_string(lines.Count()));
  p.Add("Log=" + ListToJSONArray(lines, true));
  scope.Finish(p);
}

}  // namespace

// The span points into the constant table above, which lives as long as the program, so the caller
// may keep it.
std::span<const TAdminCommandRow> AdminConnectionCommands() { return kConnectionRows; }

void TAdminSession::EventLogInit(const TStringList&) {
  LogInit(*this, TAdminArea::Events, "EventLogInit", "logEvent", &TLogData::GetAllEvents);
}

void TAdminSession::ErrorLogInit(const TStringList&) {
  LogInit(*this, TAdminArea::Errors, "ErrorLogInit", "logError", &TLogData::GetAllErrors);
}

void TAdminSession::ConnectionsInit(const TStringList&) {
  TInitScope scope(*this, TAdminArea::Connections);
  TStringList headers, numbers;
  for (int i = 0; i < kConnColumns; ++i) {
    headers.Add(kConnColumnTable[i].Caption);
    numbers.Add(TConnSettings::isNum(i) ? "Yes" : "No");
  }
  TStringList p;
  p.Add(R"(Command="ConnectionsInit")");
  p.Add("Headers=" + ListToJSONArray(headers, true));
  p.Add("Numbers=" + ListToJSONArray(numbers, true));
  int n = 0;
  // The keys are a copy taken once. A session that ends during the loop is then simply not found
  // by its key and is left out of the snapshot.
  TStringList keys(PlayerSessions().GetKeyList());
  for (const std::string& key : keys) {
    TConnSettings row;
    {
      // The inner block ends the use of the player session as soon as its values are copied, so
      // the row is formatted and added without holding on to it.
      auto player = PlayerSessions().GetKeyObject<TPlayerSession>(key);
      if (!player) continue;
      row.LoadFrom(*player);
    }
    // The number rises only for sessions that were found, so the rows have no gaps. With three
    // keys of which the second is gone, the packet holds Values1, Values2 and Count=2, which is
    // why Count is added after the loop.
    p.Add("Values" + std::to_string(++n) + "=" + ConnRowValues(*this, row));
  }
  p.Add("Count=" + std::to_string(n));
  scope.Finish(p);
}

void TAdminSession::ConnectionsMessage(const TStringList& Packet) {
  if (!AdminWrite("connMessageButton")) {
    AdminMessage("You do not have write access to the Message feature");
    return;
  }
  const std::string message = Packet.Values("Message");
  for (const std::string& id : Connections(Packet)) {
    auto player = PlayerSessions().GetKeyObject<TPlayerSession>(id);
    if (!player) continue;
    // The caption and the lead-in are looked up per recipient, in his own language; the
    // administrator's words go out as typed.
    const int lang = player->Language();
    player->SendMessage(LangText(lkDialogMessage, lang), LangText(lkMessageFromAdmin, lang) + ":<br><br>" + message,
                        "", "");
  }
  AdminMessage("Message sent");
}

void TAdminSession::ConnectionsSearch(const TStringList& Packet) {
  if (!AdminRead("connSearchButton")) {
    AdminMessage("You do not have access to the Search feature");
    return;
  }
  std::string player = Trim(Packet.Values("Player"));
  // A name that is empty after trimming ends the command without a reply.
  if (player.empty()) return;
  std::string text = PlayerSearchHTML(player, 0);
  // The search result carries markup, which is turned into plain text for the message:
  // "<b>Ann</b><br>Paris" becomes "Ann", a line break and "Paris".
  ReplaceAll(text, "<b>", "");
  ReplaceAll(text, "</b>", "");
  ReplaceAll(text, "<br>", "\n");
  AdminMessage(text);
}

void TAdminSession::ConnectionsDebug(const TStringList& Packet) {
  if (!AdminRead("connDebugButton")) {
    AdminMessage("You do not have read access to the Debug feature");
    return;
  }
  const std::string id = Packet.Values("Connection");
  auto player = PlayerSessions().GetKeyObject<TPlayerSession>(id);
  if (!player) {
    AdminMessage("Session ID not found: " + id);
    return;
  }
  TStringList p;
  p.Add(R"(Command="Debug")");
  // The packet goes to the player's client, not to the console, and carries this session's FID to
  // tell which console asked.
  PacketAddText(p, "AdminID", FID);
  player->SendPacket(p);
}

void TAdminSession::ConnectionsTerminate(const TStringList& Packet) {
  if (!AdminWrite("connTerminateButton")) {
    AdminMessage("You do not have write access to the Terminate feature");
    return;
  }
  // A logout takes the player from his seats: nobody ends the session of a
  // player above him.
  std::vector<std::string> ids;
  TStringList refused;
  for (const std::string& id : Connections(Packet)) {
    std::string player;
    // The name stays empty when the ID is not found or the session has no player name. Such an ID
    // skips the rank check below and goes on to TerminateSessions, since there is no player to
    // compare with.
    if (auto p = PlayerSessions().GetKeyObject<TPlayerSession>(id)) player = p->Player();
    if (!player.empty() && !MayActOn(player)) refused.Add(AccessDeniedFor(player));
    else ids.push_back(id);
  }
  // Every listed player is told at once and closed one shared second later:
  // the console waits 1 s, not 1 s per player.
  TerminateSessions(ids);
  // Refusals do not stop the others: the permitted sessions are ended first, then one message
  // lists each refused player on a line of his own.
  if (!refused.Empty()) AdminMessage(refused.Join("\n"));
}

void TAdminSession::AdminConnectionsInit(const TStringList&) {
  TInitScope scope(*this, TAdminArea::AdminConnections);
  TStringList p;
  p.Add(R"(Command="AdminConnectionsInit")");
  // The seven captions and the seven entries of Numbers are fixed texts, so a change to the
  // columns given by AdminRowValues has to be made in both lines, in the same order.
  p.Add(R"(Headers=["SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"])");
  p.Add(R"(Numbers=["No", "No", "No", "No", "No", "No", "No"])");
  int n = 0;
  ForEachAdminSession([&](TAdminSession& s) {
    AdminPush::TAdminRow row = AdminPush::AdminRowOf(s);
    p.Add("Values" + std::to_string(++n) + "=" + AdminPush::AdminRowValues(*this, row));
  });
  p.Add("Count=" + std::to_string(n));
  scope.Finish(p);
}

void TAdminSession::AdminConnectionsMessage(const TStringList& Packet) {
  if (!AdminWrite("aconnMessageButton")) {
    AdminMessage("You do not have write access to the Admin Message feature");
    return;
  }
  // Built once, before the loop, and the same for each recipient; unlike the message to players it
  // is not translated and uses line breaks instead of <br>.
  const std::string text = "Message from " + UserName() + ":\n\n" + Packet.Values("Message");
  for (const std::string& id : Connections(Packet))
    if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id)) s->AdminMessage(text);
  AdminMessage("Message sent");
}

void TAdminSession::AdminConnectionsTerminate(const TStringList& Packet) {
  if (!AdminWrite("aconnTerminateButton")) {
    AdminMessage("You do not have write access to the Admin Terminate feature");
    return;
  }
  TStringList p;
  p.Add(R"(Command="AdminLogout")");
  // The name is read before the loop because the list may include this very console, whose own
  // name would be empty once the loop has cleared it.
  PacketAddText(p, "Message", "Your session has been terminated by " + UserName());
  // The packet is turned into JSON once, and the consoles being ended share that one constant
  // text.
  auto text = std::make_shared<const std::string>(PacketToJSON(p));
  // The console is logged out on the server too, as a duplicate login is:
  // one that ignores the logout cannot go on with its rights. Nobody ends
  // the console of a user above him.
  TStringList refused;
  for (const std::string& id : Connections(Packet))
    if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id)) {
      if (!MayEndConsole(*s)) {
        refused.Add(AccessDeniedFor(s->UserName()));
        continue;
      }
      s->SendText(text);
      // Cleared after the logout text is handed over; the refusal above also needs the name while
      // it is still set.
      s->SetUserName("");
    }
  if (!refused.Empty()) AdminMessage(refused.Join("\n"));
}
