// The small rules of the player protocol that need no session, game or
// account: the account codes, the stored-hash form, suspensions, the cuts of
// client texts, the self-service readings. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "server/core/time_text.h"

// A password-reset code: any code holding the letter "P" (validation codes
// are hex digits, which never do).
bool IsResetCode(std::string_view Code);

// The stored form of a password hash: 8 hex digits, "-", 64 hex digits.
bool StoredHashForm(std::string_view Hash);

// A suspension (account or chat) as the time text stored with the account.
struct TSuspension {
  bool Forever = false;  // "9999-99-99 99:99"
  bool Active = false;   // a time later than now
  std::string EndUTC;    // the end as UTC text, 16 characters
  int Days = 0, Hours = 0, Minutes = 0;  // whole minutes remaining, 0/0/0 shown as 1 minute
};
TSuspension ReadSuspension(std::string_view Stored, TDateTime Now);

// The first Count code points of Text (UTF-8; a broken sequence counts each
// byte as one).
std::string FirstCodePoints(std::string_view Text, size_t Count);

// A ticket list "A, B, A" as shown to its owner: sorted with case, equal
// neighbours collapsed into "A(2)". Empty for a blank list.
std::string TicketsText(std::string_view Tickets);

// Suspend's Minutes: the new Suspend text for a value 0..1000000 (0 clears:
// "0000-00-00 00:00"; else now + Minutes + 1 minutes, to the minute); empty
// for a value to ignore.
std::string SuspendUntilText(int Minutes, TDateTime Now);

// The interval of a balance reset as days, hours (0-23) and minutes (0-59).
void IntervalParts(int Minutes, int& Days, int& Hours, int& Mins);

// Transactions' Days: 1 when not a number or below 1, at most 10000.
int ClampDays(int Days);

// PlayerNote's colour (0..10, else 0) and chat flag ("No" or "Yes").
std::string NoteColor(int Color);
std::string NoteChat(std::string_view Chat);

// A CR or LF in any of the texts.
bool HasLineBreak(std::string_view Text);
