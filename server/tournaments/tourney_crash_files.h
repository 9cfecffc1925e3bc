// The tournament's two crash-protection files and their line formats.
//
// TReg-file (registrations not yet played) and TRun-file (players still in a
// running tournament), in DataFolder "CrashProtect/": "TReg-" or "TRun-",
// "P-" or "S-" for the currency, the file-name-escaped ID, ".dat". UTF-8
// with a byte-order mark, one line per player ended by CR LF:
//   TReg: Player "=" BuyIn "+" Fee        ("0+0" for a ticket-only entry)
//         ["|" Ticket]                    (entered with that ticket)
//   TRun: Player "=" Share "+" Fees       ["|" Ticket]
// money texts throughout. Crash recovery at the next start credits each line
// and deletes the file.
//
// A file is replaced atomically by the crash-file writer shared with the
// ring tables (server/ring/ring_files.h: temporary file in the folder,
// fsync, rename, fsync of the folder), so a crash leaves the old file or the
// new one, whole, never a cut one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/money.h"

// DataFolder + "CrashProtect/" + Kind + "-" + "P-"/"S-" + escaped ID + ".dat".
std::string TourneyCrashFileName(std::string_view Kind, bool Primary, std::string_view GameID);

// A TReg line.
std::string CrashRegLine(std::string_view Player, TMoney BuyIn, TMoney Fee, bool Paid, std::string_view Ticket);

// Removes Path and flushes its folder (RemoveFileDurable): true once the
// removal survives a power cut; a missing file is no error. A failure
// (false) is logged as the crash-list error below; when only the flush
// failed, the file is gone but may come back, so nothing that depends on its
// absence may follow.
bool RemoveCrashFile(const std::string& Path);

// Writes Lines over Path atomically; false after logging
// "Error (" + message + ") saving crash list: " + Path.
bool WriteCrashFile(const std::string& Path, const std::vector<std::string>& Lines);

// Test seam: called with the file's path at each rewrite of a TReg or TRun
// file, once the money moves behind it are in Accounts.db and before the
// file changes (where a kill tests the gap between the two). Set it only
// while no tournament thread runs; empty in production.
std::function<void(const std::string& Path)>& CrashRewriteHook();
