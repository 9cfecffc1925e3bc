// The results cache: the results texts of the last 100 tournament runs, kept
// in memory by run number for the API's results command. It starts empty at
// each process start and is never saved.
//
// Entries are "<number>=<results>" in a list of at most 100; once full, each
// store overwrites the slot at the ring index, which then points at the
// oldest entry.
//
// Thread safety: every function is safe from any thread; ResultsCacheLock
// guards the list and the ring index and is held for one store or look-up.
#pragma once

#include <string>

inline constexpr int kResultsCacheSize = 100;

void ResultsCacheAdd(const std::string& Number, const std::string& Results);
// The results stored under Number (without regard to case), "" when none.
void ResultsCacheGet(const std::string& Number, std::string& Results);
// Empties the cache (tests).
void ResultsCacheClear();
