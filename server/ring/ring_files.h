// The crash-protection file's writer, shared by every kind of table.
//
// File format (UTF-8): the byte-order mark EF BB BF, then one line per player,
// name "=" amount (CurrToText), each line ended by CR LF.
//
// The file is replaced atomically: the new bytes go to Path + ".tmp" in the
// same folder, which is flushed to disk (fsync), renamed over Path, and the
// folder flushed; a process killed at any point leaves either the old file or
// the new one, whole. Pure file work; safe from any thread for distinct paths.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file's bytes for these lines.
std::string CrashListBytes(const std::vector<std::string>& Lines);
// Replaces Path with Bytes as described. Throws std::runtime_error with the
// system's message on failure (the old file then stays as it was).
void WriteFileAtomic(const std::string& Path, const std::string& Bytes);

// A hand-history line, for every kind of table: Text (a line break inside it
// written as " - ") + CR LF appended to the file Path, which stays open in
// Handle between calls (-1 = not open). A file that does not exist yet is
// created, its folder too, with the UTF-8 byte-order mark. Throws
// std::runtime_error with the system's message (Handle then stays -1 when
// the file could not be opened, so the next line tries again).
// REQUIRES: the caller serialises the calls for one Handle.
void AppendHandHistoryLine(int& Handle, const std::string& Path, std::string_view Text);

// Test seam: called with the path at each rewrite of a ring table's crash
// file, before the file changes (a kill there tests the gap between a money
// move queued to Accounts.db and the file that shows it). Set it only while
// no table thread runs; empty in production.
std::function<void(const std::string& Path)>& RingCrashWriteHook();
