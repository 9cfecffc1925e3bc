// The dispatcher of the player protocol: checks each client message against
// its session (ID present, right connection, rising packet number), finds the
// handler through the fixed table of 54 names and runs it. Runs on the
// connection's own thread; the only state it keeps is the session's
// LastPNum, PacketsIn and LastAction.
#include <charconv>

#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/core/language_table.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/protocol_internal.h"

namespace protocol {

int IntOr(std::string_view Text, int Default) {
  int v = 0;
  const char* b = Text.data();
  const char* e = b + Text.size();
  if (!Text.empty() && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return (ec == std::errc() && p == e && b != e) ? v : Default;
}

int64_t Int64Or(std::string_view Text, int64_t Default) {
  int64_t v = 0;
  const char* b = Text.data();
  const char* e = b + Text.size();
  if (!Text.empty() && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return (ec == std::errc() && p == e && b != e) ? v : Default;
}

TDateTime WallNow() { return Clock().Wall(); }

bool LoggedIn(const TSessionPort& S) { return !S.Player().empty(); }

void RemainingParts(TDateTime End, TDateTime Now, int& Days, int& Hours, int& Minutes) {
  using namespace std::chrono;
  int64_t mins = duration_cast<minutes>(End - Now).count();
  if (mins < 0) mins = 0;
  Days = static_cast<int>(mins / 1440);
  Hours = static_cast<int>((mins / 60) % 24);
  Minutes = static_cast<int>(mins % 60);
  if (Days == 0 && Hours == 0 && Minutes == 0) Minutes = 1;
}

std::string Text(TLangKey K, const TSessionPort& S) { return LangText(K, S.Language()); }

std::string Text(TLangKey K, const TSessionPort& S, std::initializer_list<std::string_view> Values) {
  return LangText(K, S.Language(), Values);
}

void Message(TSessionPort& S, const std::string& Msg, const std::string& Table, const std::string& TT) {
  S.SendMessage(Text(lkDialogMessage, S), Msg, Table, TT);
}

void GuiRef(const TSessionPort& S) { S.MarkChanged(); }

std::string AddressText(const TSessionPort& S) { return IPWithProxy(S.IP(), S.ProxyIP()); }

std::string AppendMember(const std::string& Json, std::string_view Name, std::string_view JsonValue) {
  if (Json.size() < 2 || Json.back() != '}') return Json;
  std::string out = Json.substr(0, Json.size() - 1);
  if (out.size() > 1) out += ',';
  out += '"';
  out += Name;
  out += "\":";
  out += JsonValue;
  out += '}';
  return out;
}

std::string LineFeedsToBreaks(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    if (c == '\n') out += "<br>";
    else out.push_back(c);
  }
  return out;
}

namespace {

// Indexed by TClientMessage (client_messages.h checks the order).
constexpr THandler kHandlers[kClientMessageCount] = {
    AddChips, Balance, BalanceReset, Button, ChangeAccount, Chat, CloseTable, Debug, EndBreakRequest, FAQ,
    GameSelected, ICMChopRequest, ICMChopSelect, LeaveSeat, LobbyChat, Login, LoginRequest, Logins, Logout,
    LogoutRequest, MixedChoice, NewAccount, News, OpenTable, Permissions, PlayerNote, PlayerSearch,
    PlayerSettings, Pong, Reconnect, RefreshLists, Register, RegisterPay, RegisterRequest, RequestSeat,
    ResendValCode, ResetPassword, ResignTournament, RingGameLobby, RSVP, RunItTwice, Session, SitOut,
    StartCode, StartNow, Straddle, Suspend, TableInfo, TableSelect, Tickets, TournamentLobby, Transactions,
    Transfer, Unregister,
};

// Queues "Ref" for the connections grid when it goes out of scope: every
// message that got past the ID, connection and packet-number checks
// refreshes the session's row, handled or not, thrown or not.
struct TRefOnExit {
  const TSessionPort& S;
  ~TRefOnExit() { GuiRef(S); }
};

}  // namespace
}  // namespace protocol

void RunHandler(TClientMessage Id, TSessionPort& S, TStringList& Packet) {
  protocol::kHandlers[static_cast<int>(Id)](S, Packet);
}

void TSessionPort::MarkChanged() const { SessionsGUIUpdate.QueueAdd("Ref", ID()); }

bool ProcessPacket(TSessionPort& S, TStringList& Packet, bool OnCurrentConnection) {
  using namespace protocol;
  const std::string Response = Packet.Values("Response");
  const TClientMessageInfo* m = FindClientMessage(Response);
  const bool isSession = m != nullptr && m->Id == TClientMessage::Session;
  const bool isReconnect = m != nullptr && m->Id == TClientMessage::Reconnect;

  if (Packet.Values("ID").empty() && !isSession) return false;
  if (!OnCurrentConnection && !isReconnect) return false;
  if (!isSession) {
    // A Reconnect from another connection proves nothing yet: it may check
    // the packet number but not move it (the handler takes it once the proof
    // holds), or any bare connection could freeze the session's player.
    if (OnCurrentConnection) S.IncPacketsIn();
    const int64_t PNum = Int64Or(Packet.Values("PNum"), 0);
    if (PNum > S.LastPNum()) {
      if (OnCurrentConnection) S.SetLastPNum(PNum);
    } else {
      LogData.AddError("Out of sequence packet (" + std::to_string(PNum) + ") received from " + S.Player() +
                       ", IP " + S.IP());
      return false;
    }
  }
  TRefOnExit ref{S};
  if (m == nullptr) return false;
  try {
    RunHandler(m->Id, S, Packet);
  } catch (const std::exception& e) {
    LogData.AddError("ProcessPacket error: " + std::string(e.what()) + ", ID=" + S.ID() + ", Response=" + Response);
    throw;
  }
  S.SetLastAction(WallNow());
  return true;
}
