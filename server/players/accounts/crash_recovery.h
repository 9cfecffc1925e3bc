// Crash recovery: pays back what the crash-protection files of ring tables
// and tournaments promise, at the start of the service after an improper
// shutdown (see crash_recovery.cpp for the file grammar and the rules that
// keep a file from being paid twice).
//
// Thread safety: runs once, on the service thread during start-up, before
// any table, tournament or listener runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Recovers every "*.dat" file of Folder (ending in '/'). Flush waits for the
// refunds to be committed to Accounts.db and answers whether they are (the
// work file is deleted only then). Answers the number of entries refunded.
// Rename is the file system's rename (a test seam; empty: ::rename).
int RecoverCrashFiles(const std::string& Folder, const std::function<bool()>& Flush,
                      const std::function<int(const char*, const char*)>& Rename = {});

// The start-up's step: the data folder's "CrashProtect/" with Accounts.db's
// bounded flush-and-wait.
int CrashRecovery();

// A crash file's seal: a random nonce recorded in Accounts.db's CrashMarks
// (the row file name + kCrashSealRow) before the file can show any money,
// and written as the file's first line kCrashSealLine "=" nonce. Recovery
// pays only a file whose seal matches its record: one that no table or
// tournament wrote (planted by hand, by a tool or through a file upload)
// is logged as an error, left in place and never paid.
inline constexpr const char* kCrashSealLine = "*Seal";
inline constexpr const char* kCrashSealRow = "|seal";

// The seal of the crash file named Name (no folder): drawn at the first
// call of the process and queued to Accounts.db. Every money move a crash
// file will show records the file's marks (TMoneyMove::SetCrashMarks), which
// draws the seal first: its record is queued before the move, and the file
// shows a move only once it is committed, so no file showing money reaches
// the disk before its seal's record. New answers whether it was drawn now.
// Safe from any thread.
std::string CrashSeal(const std::string& Name, bool* New = nullptr);

// Lines as the crash file at Path is written: its seal line first. A seal
// drawn here (no move drew it) is waited on until its record is written.
std::vector<std::string> SealedCrashLines(const std::string& Path, std::vector<std::string> Lines);

// A ring table's crash file may carry the rake of its last hands, not yet
// surely booked from the house Ring account to Rake, as the line
// kCrashRakeLine "=" Amount "|" hand number (no account can have this name,
// so a reader of player lines alone skips it as an unknown player). The
// booking commits the mark kCrashRakeLine " " hand number in the file's
// CrashMarks; recovery books a carried rake without its mark.
inline constexpr const char* kCrashRakeLine = "*Rake";

// The work name a file is renamed to while its refunds are booked.
std::string CrashWorkName(const std::string& Path);

// A ring seat's money move committed before the file's rewrite: the mark
// kCrashSeatMark + player "=" Before "|" After (money texts). A file still
// showing Before for him (no line = 0) is from before the move: recovery pays
// After instead; any other line is paid as it stands (the file is newer). A
// mark with Before 0 and no file pays After. A ring table's close settles
// each seat with the mark "-" + player in place of it (the close's refund
// and any rake the file never carried in one booking): none of his line is
// paid, whatever the file shows.
inline constexpr const char* kCrashSeatMark = "~";

// A file's marks that are its whole state: with this mark among them, the
// file's own lines are not paid (they may be older or newer than the
// committed books); each "+" line of the marks is paid instead, once. A
// tournament's TRun marks are kept this way (every booking carries them).
inline constexpr const char* kCrashStateMark = "#";
