// The three indexes that let a broadcast reach its receivers without walking
// every session: watchers by open table, lobby viewers by the game their
// lobby shows, and sessions by player name (keys folded for case), each kept
// in session-ID order, so "the first session in key order" stays what it is
// in PlayerSessions.
//
// A session enters the indexes through its own OpenTable/CloseTable,
// SetCurrentRingGame/SetCurrentTournament/SetCurrentSitNGo and SetPlayer and
// leaves them in its destructor, so while the index mutex is
// held every pointer in it is alive; look-ups open each session (OpenObj) under
// that mutex and a killed session (removed from PlayerSessions) is skipped.
//
// Thread safety: one mutex guards both maps. Lock order: a session's lock
// before the index mutex; the index mutex before a session's CS (OpenObj).
// Handles are released after the mutex is left.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/dv_object.h"

class TPlayerSession;

namespace session_index {

void AddWatcher(TPlayerSession* S, const std::string& ID, std::string_view Key);
void RemoveWatcher(TPlayerSession* S, std::string_view Key);
void SetName(TPlayerSession* S, const std::string& ID, std::string_view OldName, std::string_view NewName);
// Moves S from the lobby-viewer key OldKey to NewKey ("" for none). Keys:
// "R" + ring game, "T" + tournament, "S" + sit-and-go.
void SetViewing(TPlayerSession* S, const std::string& ID, std::string_view OldKey, std::string_view NewKey);
// Removes S everywhere (its destructor).
void RemoveSession(TPlayerSession* S);
// The watchers of a table key ("R"/"T" + table), opened, in session-ID order.
std::vector<DVHandle<TPlayerSession>> OpenWatchers(std::string_view Key);
// The lobby viewers of a key (see SetViewing), opened, in session-ID order.
std::vector<DVHandle<TPlayerSession>> OpenViewers(std::string_view Key);
// The first live session (ID order) whose player name equals Name (no case).
DVHandle<TPlayerSession> OpenFirstByName(std::string_view Name);
// Every live session holding Name (ID order), opened.
std::vector<DVHandle<TPlayerSession>> OpenAllByName(std::string_view Name);

// Whether any session watches any table / holds any player name at all. A
// false answer lets a sender skip building a packet nobody could receive
// without taking the mutex or folding a key; a true one says nothing about a
// given table or name (the look-ups above decide). A session entering the
// index at the same moment may or may not be seen, as with a look-up racing
// its AddWatcher/SetName.
// The counts behind them, kept by the index under its mutex; read here
// without it, inline, because the tables ask on every packet of a hand.
namespace counts {
inline std::atomic<size_t> tableEntries{0};
inline std::atomic<size_t> nameEntries{0};
}  // namespace counts
inline bool AnyWatchers() { return counts::tableEntries.load(std::memory_order_relaxed) != 0; }
inline bool AnyNames() { return counts::nameEntries.load(std::memory_order_relaxed) != 0; }

}  // namespace session_index
