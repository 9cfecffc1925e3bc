// The console's Language tab family. For now its lobby announcement: an
// administrator's line in the lobby chat of every logged-in player. Runs on
// the console's connection thread.
#include "server/admin/admin_session.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/lobby/lobby_packets.h"
#include "shared/text_case.h"

namespace {

const TAdminCommandRow kLanguageRows[] = {
    {"LobbyMessage", &TAdminSession::LobbyMessage},
};

}  // namespace

std::span<const TAdminCommandRow> AdminLanguageCommands() { return kLanguageRows; }

void TAdminSession::LobbyMessage(const TStringList& Packet) {
  if (!AdminWrite("sysMessageButton")) {
    AdminMessage("You do not have write access to the Message feature");
    return;
  }
  const std::string message = Packet.Values("Message");
  if (Trim(message).empty()) {
    AdminMessage("Error: No message specified");
    return;
  }
  if (!GlobalVar.Running()) {
    AdminMessage("Error: Game server is not running");
    return;
  }
  if (Setting::LobbyChatSave.bValue() && Setting::LogAdminChat.bValue()) LogData.AddChat("", "*Admin*", message);
  SendLobbyChat("*Admin*", message, Setting::ChatColorAdmin.sValue(), "");
  AdminMessage("Message broadcast to lobby chat");
}
