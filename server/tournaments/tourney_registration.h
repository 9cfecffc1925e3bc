// Players in and out of a tournament's registration: the registration list
// before the start, entries during late registration, unregistration with
// its refunds, the ticket marks and the question whether a player could pay.
//
// Money: every charge and refund is one paired booking (money_move.h): the
// player's balance of the tournament's currency with the house tournament
// balance (buy-in) and the house entry-fee balance (fee), in one Accounts.db
// transaction, so players plus house never change in sum.
//
// Thread safety: the Process* routines run on the tournament's own thread
// (UnregisterPlayers also on StopGame's caller and the minute tick). Each
// checks, charges and changes the lists in ONE hold of the tournament's write
// lock (lock order: tournament, then account), so a stop on another thread
// can never empty the list between a charge and the player joining it; and
// everything a session or table is told is queued as a notice under that
// lock and sent after it (TTournament::FlushNotices), since sessions lock
// themselves before a game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/money.h"

class TAccountData;
class TTournament;
enum class TRegisterOutcome : uint8_t;  // tournament.h

// Registration before the start. Negative: the balance may go below zero.
// Answers whether he was entered (charged and on the registration list);
// Outcome, when given, gets what came of it (a refusal's reason).
bool ProcessRegister(TTournament& T, std::string_view Player, bool Notify, int Lang, bool IgnoreTicket,
                     bool Negative, TRegisterOutcome* Outcome = nullptr);
// What came of a late registration.
enum class TLateEntry {
  Refused,  // nothing moved
  Seated,   // charged and seated at once
  NextRun,  // late registration had ended: charged and registered for the next run
};
// Registration during late registration: the player is seated at once.
// Outcome as for ProcessRegister.
TLateEntry ProcessLateRegister(TTournament& T, std::string_view Player, bool FromClient, int Lang,
                               bool IgnoreTicket, bool Negative, bool Notify, TRegisterOutcome* Outcome = nullptr);
// Takes the player off the registration list, with the refund.
void ProcessUnregister(TTournament& T, std::string_view Player, int Lang);

// Drops the player's ticket mark (PreviousTickets grows by one).
void RemoveTicketPlayer(TTournament& T, std::string_view Player);
// Drops the ticket marks of players no longer registered.
void PruneTicketPlayers(TTournament& T);
// Whether the player could pay for an entry now.
bool CanBuyIn(const TTournament& T, std::string_view Name, bool NegOk);
// Appends the player to the registration list; answers his 1-based position.
int WaitAdd(TTournament& T, std::string_view Name, int Lang);

// A player removed from a running tournament: when Paid, BuyIn + EntryFee
// back to the player's balance of the tournament's currency against the
// house tournament and entry-fee balances; in the same booking his TRun
// line is marked paid out. The fees-paid total drops by the fee. Answers
// what was refunded (0 when unpaid or the credit was refused). Takes (or
// re-enters) the write lock. REQUIRES: he has left the player list.
TMoney RefundEntryMoney(TTournament& T, TAccountData& A, const std::string& Player, bool Paid,
                        std::string_view Source, std::string_view HouseSource);

// The Negative key of a Register command: "yes" (any case) allows, any other
// non-empty value refuses, absent or empty leaves it to the currency's
// negative-balance setting.
bool RegisterNegative(std::string_view Value, bool Primary);

// The chips of a late entry: StartingChips less the penalty for a first
// entry (LatePenalty >= 0: fixed; < 0: per minute begun since the start, 1
// before play), plus the bonus-ticket chips, capped at 100000.
int64_t LateEntryChips(int64_t StartingChips, int LatePenalty, bool FirstEntry, int64_t SecondsPlayed,
                       int64_t BonusChips);
