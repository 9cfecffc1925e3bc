// The table packets: the server-to-client messages that show a table to the
// browsers (cards, bets, pots, turn clocks, chat, banners, buttons and the
// table's snapshot), and the one-player senders and text builders.
//
// Every sender is a free function that runs on its caller's thread (ring and
// tournament table threads, the handlers, the console, the API) with plain
// arguments, builds its packet and queues it to the receiving sessions; none
// waits for the network, keeps state between calls or reports a failure.
//
// Packet form: Name=Value lines, the first "Command", then (table packets)
// "Table" and "Type" ("R" ring, "T" tournament table "<ID> - Table <n>").
// Values are JSON: texts escaped, ints bare, money bare in the money text
// form ("12", "12.50"), Yes/No as strings, card codes bare (0 none, 53
// hidden), raw values inserted as given.
//
// Receivers: a table broadcast reaches the watchers of the table (the
// sessions that have it open; found through the open-table index, visited in
// session-ID order); a one-player packet reaches the first session in
// session-ID order whose Player equals the name without case. A broadcast's
// text is built once (once per language slot for per-language packets) and
// shared by every receiver's queue. Disconnected sessions get nothing.
//
// Thread safety: every function is safe from any thread. No lock of its own;
// the watcher index's mutex is held only to open the watchers, then each
// session's own lock inside SendText.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/game_types.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/players/session/session_index.h"
#include "shared/string_list.h"

struct TReplayRec;

// ---- Receivers at all.
// False when no session watches any table / holds any player name, so a
// broadcast / one-player packet would reach nobody: a sender may then skip
// building it. True says nothing about a given table or player.
inline bool AnyTableWatchers() { return session_index::AnyWatchers(); }
inline bool AnyPlayerSessions() { return session_index::AnyNames(); }

// ---- The common loops.
// Sends one ready packet, the same text for everybody, to the table's watchers.
void SendToTable(std::string_view Table, std::string_view Type, const TStringList& Packet);
// Sends six ready texts (index = language slot) to the watchers, each its own.
void SendToTableLang(std::string_view Table, std::string_view Type, const std::array<std::string, 6>& Texts);

// ---- Broadcasts through the common loop.
void SendBet(std::string_view Table, std::string_view Type, TMoney Bet, int Seat);
// Lines: "Seat<n>=<money>" lines as the engine gives them (CR LF or LF).
void SendBetCollection(std::string_view Table, std::string_view Type, int Pot, std::string_view Lines);
// Card7 goes out as 0 when it equals the communal seventh-street card Com7.
void SendCards(std::string_view Table, std::string_view Type, const std::array<int, 7>& Cards, int Com7,
               int Seat);
// DealtSeats: the seats dealt in, in seat order (seat 10 is written "0").
void SendDeal(std::string_view Table, std::string_view Type, const std::vector<int>& DealtSeats);
void SendDealer(std::string_view Table, std::string_view Type, int Dealer);
void SendFlop(std::string_view Table, std::string_view Type, int Stage, bool Courchevel, int Board1, int Board2,
              int Board3);
void SendHotSeat(std::string_view Table, std::string_view Type, int Seat);
// Lines: "Seat<n>=<money>" and "Mask<n>=<text>" lines as the engine gives them.
void SendPotAward(std::string_view Table, std::string_view Type, int Pot, int Board, std::string_view Lines);
void SendPotRake(std::string_view Table, std::string_view Type, int Pot, TMoney Value, TMoney Total, TMoney Rake);
void SendPreFlop(std::string_view Table, std::string_view Type, int Board1);
void SendReserve(std::string_view Table, std::string_view Type, std::string_view Player, int Seat);
void SendRiver(std::string_view Table, std::string_view Type, int Stage, int Board5);
void SendSpecialSeat(std::string_view Table, std::string_view Type, int Seat);
void SendStraddleLive(std::string_view Table, std::string_view Type, bool Live);
// Cards: the card dealt this street to seats 1..8 (code, 53 face down, 0 none).
void SendStreet(std::string_view Table, std::string_view Type, int Street, const std::array<int, 8>& Cards);
void SendSuspendChat(std::string_view Table, std::string_view Type, bool Suspend);
void SendTable(std::string_view Table, std::string_view Type, bool Closed);
void SendTableGame(std::string_view Table, std::string_view Type, std::string_view Game, std::string_view Limit,
                   bool Straddle);
void SendTableImage(std::string_view Table, std::string_view Type, std::string_view Graphic);
void SendTimeLeft(std::string_view Table, std::string_view Type, int Seat, int Time, bool Beep);
void SendTotal(std::string_view Table, std::string_view Type, TMoney Total);
void SendTurn(std::string_view Table, std::string_view Type, int Stage, int Board4);

// ---- Broadcasts with a walk of their own.
void SendLevelTimer(std::string_view Table, std::string_view Type, int Level, int Timer, bool Pause);
void SendRunItTwice(std::string_view Table, std::string_view Type, std::string_view Seats);
// Nothing when the table is not found.
void SendTableHeader(std::string_view Table, std::string_view Type);
void SendActionChips(std::string_view Table, std::string_view Type, std::string_view Sound, int Time, TMoney Chips,
                     int Seat, TPlayerAction Action1, TPlayerAction Action2);
// Names and Texts per slot. The slot-0 line may go to the hand history.
void SendChat(std::string_view Table, std::string_view Type, std::string_view Color, bool Chips,
              const TLangTexts& Texts, const TLangTexts& Names, std::string_view Title);
void SendTournamentChat(std::string_view Tournament, std::string_view Color, bool WriteHistory,
                        const TLangTexts& Names, const TLangTexts& Texts);
// Texts: each slot's hand-history lines separated by line breaks.
void SendHistory(std::string_view Table, std::string_view Type, std::string_view Hand, const TLangTexts& Texts);
void SendReplay(std::string_view Table, std::string_view Type, const TReplayRec& Rec);
void SendTableBanners(std::string_view Table, std::string_view Type);
void SendEndBreak(std::string_view Table, std::string_view Type, const TLangTexts& Captions);
void SendICMChop(std::string_view Table, std::string_view Type, std::string_view Seats, const TLangTexts& Captions);
void SendTableWaitStatus(std::string_view Table, std::string_view Type);
void SendTournamentTableInfo(std::string_view Tournament);

// ---- Text builders.
// Command "Table", Table, Type and the table's snapshot lines (only the first
// three when the table is not found).
TStringList BuildTablePacket(std::string_view Table, std::string_view Type);
// The same packet with the snapshot lines given (read without waiting:
// WhenTablePacketReady).
TStringList BuildTablePacket(std::string_view Table, std::string_view Type, const std::string& Lines);
// The table's snapshot lines for a caller that must never wait: `Then` runs
// with them at once or on the table's own thread (see the tables'
// WhenTablePacketReady); not at all when the table is not found.
void WhenTablePacketReady(std::string_view Table, std::string_view Type,
                          std::function<void(const std::string&)> Then);
// The table-info packet text of slot Lang ("" when not found).
std::string BuildTableInfoPacket(std::string_view Table, std::string_view Type, int Lang);
// Left, Middle, Right of the table banner in slot Lang (all "" when not found).
void GetTableBanners(std::string_view Table, std::string_view Type, int Lang, std::string& Left,
                     std::string& Middle, std::string& Right);
// The waiting-status text for Player ("" when not found or seated there).
std::string GetWaitStatusText(std::string_view Player, std::string_view Table, std::string_view Type, int Lang);
// The table's current hand number; false when the table is not found.
bool GetTableHandNumber(std::string_view Table, std::string_view Type, std::string& Hand);
bool PlayerStraddled(std::string_view Player, std::string_view Table, std::string_view Type);

// ---- Packets for one player (sent only when the player has a session).
// Entry: the sitting/waiting list entry's table ("R"/"T" + ID built from
// Table and Type).
void SendTablesSittingAdd(std::string_view Player, std::string_view Table, std::string_view Type);
void SendTablesSittingRemove(std::string_view Player, std::string_view Table, std::string_view Type);
void SendTablesWaitingAdd(std::string_view Player, std::string_view Table, std::string_view Type);
void SendTablesWaitingRemove(std::string_view Player, std::string_view Table, std::string_view Type);
void SendClear(std::string_view Player, std::string_view Table, std::string_view Type);

struct TButtonsInfo {
  std::string Button1, Button2, Button3, Button4;  // codes; "" for none
  bool Preflop = false;
  TMoney BringIn = 0, Call = 0, MinRaise = 0, MaxRaise = 0, IncRaise = 0, Multiple = 0, BB = 0, Bet = 0, Pot = 0;
  int TimeBank = 0;
};
void SendButtons(std::string_view Player, std::string_view Table, std::string_view Type, const TButtonsInfo& B);
void SendFoldCards(std::string_view Player, std::string_view Table, std::string_view Type, bool Ghost);
void SendSitOut(std::string_view Player, std::string_view Table, std::string_view Type, bool Show);
void SendNextMove(std::string_view Player, std::string_view Table, std::string_view Type, TMoney Call);
void SendTableCapBanner(std::string_view Player, std::string_view Table, std::string_view Type,
                        std::string_view Cap);
// Only when the player has that table open.
void SendTableMessage(std::string_view Player, std::string_view Table, std::string_view Type,
                      std::string_view Text);
void SendRules6Holdem(std::string_view Player, std::string_view Table, std::string_view Type);
// Type is always "R".
void SendMixedChoice(std::string_view Player, std::string_view Table, std::string_view Games, int Select);
// Type is always "R"; nothing when the account is not found.
void SendInvite(std::string_view Player, std::string_view Table, int Timer, TMoney MinBuyIn, TMoney MaxBuyIn,
                TMoney DefBuyIn, bool Primary, bool Rathole);
// Keys Command, Title (DialogMessage in the player's slot), Text, Table, Type.
void SendMessageAddon(std::string_view Player, std::string_view Table, std::string_view Type,
                      std::string_view Text);

// ---- Forwarders to the player's session.
void LoadPlayerTable(std::string_view Player, std::string_view Table, std::string_view Type, std::string_view Game,
                     std::string_view Limit, std::string_view Mix, std::string_view Graphic,
                     std::string_view OnColor, std::string_view OffColor, bool Beep, bool SnG, bool Straddle,
                     bool Primary, bool CanResign, bool OnBreak, TMoney RFee, TMoney MinChip);
void SendPlayerMessage(std::string_view Player, std::string_view Text, std::string_view Table,
                       std::string_view Type);
// Text: ready Name=Value lines, sent unchanged.
void SendPlayerPacket(std::string_view Player, std::string_view Text);
