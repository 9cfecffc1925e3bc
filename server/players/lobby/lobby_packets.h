// Lobby packets: the ring-game and tournament lobby lists in every language,
// the players and waiting list of the game a lobby viewer selected, lobby
// chat, the permissions and player-notes packets, and the ping.
//
// Lobby list packets, keys in order: Command ("RingGameLobby" /
// "TournamentLobby"), Clear ("Yes" for a full list), Count, then one JSON
// array per lobby line name, element k of each belonging to the k-th listed
// game (values copied unchanged from the game's cached lobby lines). Closed
// games are left out.
//
// Thread safety: free functions on the caller's thread; no lock of their own
// but the kept full lists' (taken before the game list's and a game's). A
// list is built once per language slot and shared by every receiver.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/time_text.h"

// IDs: game IDs one per line, or "" for a full list. The sends are the lobby
// thread's: each first builds the kept full lists again (below).
std::string BuildRingGameLobbyPacket(int Lang, std::string_view IDs);
void SendRingGameLobby(std::string_view IDs);
std::string BuildTournamentLobbyPacket(int Lang, std::string_view IDs);
void SendTournamentLobby(std::string_view IDs);
// The full list in the language slot of Lang, as BuildRingGameLobbyPacket /
// BuildTournamentLobbyPacket give it, built once a change of the list and
// shared by every reader (logins, reconnects, refreshes). The Changed calls
// tell of a change (a game's lobby line set, a full refresh asked); a game
// added to or removed from the list is seen without one.
std::shared_ptr<const std::string> RingGameLobbyList(int Lang);
std::shared_ptr<const std::string> TournamentLobbyList(int Lang);
void RingGameLobbyChanged();
void TournamentLobbyChanged();
// The full list of the session's slot queued to it: while the lobby thread
// runs, as its last pass built it (the next batch brings what changed since).
class TPlayerSession;
void SendRingGameLobbyList(TPlayerSession& S);
void SendTournamentLobbyList(TPlayerSession& S);
// On while the lobby thread runs (its start and stop).
void KeepLobbyListsByThread(bool On);
// Lets every kept full list go (a game-server start).
void DropLobbyLists();
// The game's cached "PlayerInfo" / "Waiting" packet lines ("" when absent).
std::string BuildPlayerInfoPacket(std::string_view Game, std::string_view Type);
std::string BuildWaitingPacket(std::string_view Game, std::string_view Type);
// To the viewers of the game (ring: CurrentRingGame; tournament:
// CurrentTournament or CurrentSitNGo; compared exactly).
void SendPlayerInfo(std::string_view Game, std::string_view Type);
void SendWaiting(std::string_view Game, std::string_view Type);
// The same with the packet lines already in hand.
void SendLobbyViewers(std::string_view Game, std::string_view Type, std::string_view Lines);
// Lobby chat to logged-in players; "*Admin*" and "*System*" shown as the
// receiver's ReservedAdmin / ReservedSystem text. Posts the LobbyChat
// callback when switched on and the filter accepts the text.
void SendLobbyChat(std::string_view Player, std::string_view Text, std::string_view Color,
                   std::string_view Title);
void SendPermissions(std::string_view Player, std::string_view Perms);
// The "PlayerNotes" packet as Name=Value lines (Subject, Color, Chat, Note:
// the raw arrays of the player data store).
std::string BuildPlayerNotesPacket(std::string_view Player);
// The LastAction of the first session (key order) whose Player equals the
// name with case and whose LastAction is set; Ping "Yes" sent when Send.
TDateTime SendPing(std::string_view Player, bool Send);
