// Shared by the handler files of the player protocol only: the handlers by
// name and the small readings and answers every handler makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/language_keys.h"
#include "server/core/time_text.h"
#include "server/players/session/protocol_ports.h"
#include "shared/string_list.h"

namespace protocol {

using THandler = void (*)(TSessionPort& S, TStringList& P);

// ---- Login family (session_login.cpp).
void Session(TSessionPort& S, TStringList& P);
void LoginRequest(TSessionPort& S, TStringList& P);
void Login(TSessionPort& S, TStringList& P);
void Reconnect(TSessionPort& S, TStringList& P);
void Logout(TSessionPort& S, TStringList& P);

// ---- Self-service (session_self_service.cpp).
void Balance(TSessionPort& S, TStringList& P);
void BalanceReset(TSessionPort& S, TStringList& P);
void ChangeAccount(TSessionPort& S, TStringList& P);
void NewAccount(TSessionPort& S, TStringList& P);
void Permissions(TSessionPort& S, TStringList& P);
void PlayerNote(TSessionPort& S, TStringList& P);
void PlayerSettings(TSessionPort& S, TStringList& P);
void ResendValCode(TSessionPort& S, TStringList& P);
void ResetPassword(TSessionPort& S, TStringList& P);
void Suspend(TSessionPort& S, TStringList& P);
void Tickets(TSessionPort& S, TStringList& P);
void Transactions(TSessionPort& S, TStringList& P);
void Transfer(TSessionPort& S, TStringList& P);

// ---- Tables, lobby, information (session_table_handlers.cpp, session_chat.cpp).
void AddChips(TSessionPort& S, TStringList& P);
void Button(TSessionPort& S, TStringList& P);
void Chat(TSessionPort& S, TStringList& P);
void CloseTable(TSessionPort& S, TStringList& P);
void Debug(TSessionPort& S, TStringList& P);
void EndBreakRequest(TSessionPort& S, TStringList& P);
void FAQ(TSessionPort& S, TStringList& P);
void GameSelected(TSessionPort& S, TStringList& P);
void ICMChopRequest(TSessionPort& S, TStringList& P);
void ICMChopSelect(TSessionPort& S, TStringList& P);
void LeaveSeat(TSessionPort& S, TStringList& P);
void LobbyChat(TSessionPort& S, TStringList& P);
void Logins(TSessionPort& S, TStringList& P);
void LogoutRequest(TSessionPort& S, TStringList& P);
void MixedChoice(TSessionPort& S, TStringList& P);
void News(TSessionPort& S, TStringList& P);
void OpenTable(TSessionPort& S, TStringList& P);
void PlayerSearch(TSessionPort& S, TStringList& P);
void Pong(TSessionPort& S, TStringList& P);
void RefreshLists(TSessionPort& S, TStringList& P);
void Register(TSessionPort& S, TStringList& P);
void RegisterPay(TSessionPort& S, TStringList& P);
void RegisterRequest(TSessionPort& S, TStringList& P);
void RequestSeat(TSessionPort& S, TStringList& P);
void ResignTournament(TSessionPort& S, TStringList& P);
void RingGameLobby(TSessionPort& S, TStringList& P);
void RSVP(TSessionPort& S, TStringList& P);
void RunItTwice(TSessionPort& S, TStringList& P);
void SitOut(TSessionPort& S, TStringList& P);
void StartCode(TSessionPort& S, TStringList& P);
void StartNow(TSessionPort& S, TStringList& P);
void Straddle(TSessionPort& S, TStringList& P);
void TableInfo(TSessionPort& S, TStringList& P);
void TableSelect(TSessionPort& S, TStringList& P);
void TournamentLobby(TSessionPort& S, TStringList& P);
void Unregister(TSessionPort& S, TStringList& P);

// ---- Readings.
// The whole text as a decimal integer (optional sign); Default otherwise.
int IntOr(std::string_view Text, int Default);
int64_t Int64Or(std::string_view Text, int64_t Default);
// The wall clock of the clock seam.
TDateTime WallNow();
bool LoggedIn(const TSessionPort& S);
// The message's Table is in the session's open list, as a ring game when
// Type (or the message's Type without one) is "R", else as a tournament
// table. Commands of a table window need it: any other session could fill
// that table's command queue and push the seated players' clicks out.
bool AtOpenTable(const TSessionPort& S, const TStringList& P, const char* Type = nullptr);

// Remaining whole minutes until End split into days, hours (0-23) and
// minutes (0-59); nothing left at all shows as 1 minute.
void RemainingParts(TDateTime End, TDateTime Now, int& Days, int& Hours, int& Minutes);

// ---- Answers.
std::string Text(TLangKey K, const TSessionPort& S);
std::string Text(TLangKey K, const TSessionPort& S, std::initializer_list<std::string_view> Values);
// Dialog message titled DialogMessage (Table and TT empty unless given).
void Message(TSessionPort& S, const std::string& Msg, const std::string& Table = "", const std::string& TT = "");
// "Ref" + the session ID on the connections grid's queue.
void GuiRef(const TSessionPort& S);
// The session's address text (address, and the socket's when proxied).
std::string AddressText(const TSessionPort& S);
// JSON object text with one more member appended before its closing brace.
std::string AppendMember(const std::string& Json, std::string_view Name, std::string_view JsonValue);
// SiteFAQ / SiteNews with each line feed as "<br>".
std::string LineFeedsToBreaks(std::string_view Text);

}  // namespace protocol
