/*
 * Keeps the fixed table of message names, ids and groups and finds an entry by name. The rows
 * stand in the order of the enum, which a compile-time check enforces, so an id can serve directly
 * as an index while a name is found by walking the rows. The table is constant, so the references
 * and pointers handed out stay valid for the life of the program.
 */
#include "server/players/session/client_messages.h"

namespace {

using G = TMessageGroup;
using M = TClientMessage;

// A new message needs its enum value, its row at the same position and a higher
// kClientMessageCount. Surplus rows don't compile; a missing row leaves a zero-filled last entry,
// whose id 0 fails the order check.
constexpr std::array<TClientMessageInfo, kClientMessageCount> kMessages{{
    {"AddChips", M::AddChips, G::Tables},
    {"Balance", M::Balance, G::SelfService},
    {"BalanceReset", M::BalanceReset, G::SelfService},
    {"Button", M::Button, G::Tables},
    {"ChangeAccount", M::ChangeAccount, G::SelfService},
    {"Chat", M::Chat, G::Tables},
    {"CloseTable", M::CloseTable, G::Tables},
    {"Debug", M::Debug, G::Tables},
    {"EndBreakRequest", M::EndBreakRequest, G::Tables},
    {"FAQ", M::FAQ, G::Tables},
    {"GameSelected", M::GameSelected, G::Tables},
    {"ICMChopRequest", M::ICMChopRequest, G::Tables},
    {"ICMChopSelect", M::ICMChopSelect, G::Tables},
    {"LeaveSeat", M::LeaveSeat, G::Tables},
    {"LobbyChat", M::LobbyChat, G::Tables},
    {"Login", M::Login, G::Login},
    {"LoginRequest", M::LoginRequest, G::Login},
    {"Logins", M::Logins, G::Tables},
    {"Logout", M::Logout, G::Login},
    {"LogoutRequest", M::LogoutRequest, G::Tables},
    {"MixedChoice", M::MixedChoice, G::Tables},
    {"NewAccount", M::NewAccount, G::SelfService},
    {"News", M::News, G::Tables},
    {"OpenTable", M::OpenTable, G::Tables},
    {"Permissions", M::Permissions, G::SelfService},
    {"PlayerNote", M::PlayerNote, G::SelfService},
    {"PlayerSearch", M::PlayerSearch, G::Tables},
    {"PlayerSettings", M::PlayerSettings, G::SelfService},
    {"Pong", M::Pong, G::Tables},
    {"Reconnect", M::Reconnect, G::Login},
    {"RefreshLists", M::RefreshLists, G::Tables},
    {"Register", M::Register, G::Tables},
    {"RegisterPay", M::RegisterPay, G::Tables},
    {"RegisterRequest", M::RegisterRequest, G::Tables},
    {"RequestSeat", M::RequestSeat, G::Tables},
    {"ResendValCode", M::ResendValCode, G::SelfService},
    {"ResetPassword", M::ResetPassword, G::SelfService},
    {"ResignTournament", M::ResignTournament, G::Tables},
    {"RingGameLobby", M::RingGameLobby, G::Tables},
    {"RSVP", M::RSVP, G::Tables},
    {"RunItTwice", M::RunItTwice, G::Tables},
    {"Session", M::Session, G::Login},
    {"SitOut", M::SitOut, G::Tables},
    {"StartCode", M::StartCode, G::Tables},
    {"StartNow", M::StartNow, G::Tables},
    {"Straddle", M::Straddle, G::Tables},
    {"Suspend", M::Suspend, G::SelfService},
    {"TableInfo", M::TableInfo, G::Tables},
    {"TableSelect", M::TableSelect, G::Tables},
    {"Tickets", M::Tickets, G::SelfService},
    {"TournamentLobby", M::TournamentLobby, G::Tables},
    {"Transactions", M::Transactions, G::SelfService},
    {"Transfer", M::Transfer, G::SelfService},
    {"Unregister", M::Unregister, G::Tables},
}};

// Only A to Z change, so 'L' becomes 'l' while digits and bytes above 127 stay as they are,
// whatever the locale.
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length test comes first: it keeps "Login" apart from "Logins" and lets the loop index both
// texts with one counter.
bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Row i must carry the id with the value i; swapping two rows makes this false and stops the
// build.
constexpr bool IdsInOrder() {
  for (int i = 0; i < kClientMessageCount; ++i)
    if (static_cast<int>(kMessages[i].Id) != i) return false;
  return true;
}
static_assert(IdsInOrder(), "the table is indexed by TClientMessage");

}  // namespace

const std::array<TClientMessageInfo, kClientMessageCount>& ClientMessages() { return kMessages; }

const TClientMessageInfo* FindClientMessage(std::string_view Response) {
  // 54 short names: a linear scan is cheaper than building any index.
  for (const auto& m : kMessages)
    if (SameAsciiCase(m.Name, Response)) return &m;
  // An empty Response ends here as well, since no row has an empty name.
  return nullptr;
}
