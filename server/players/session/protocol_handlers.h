// The client-message dispatcher and the 54 handlers of the player protocol.
//
// The connection's execute pass hands every message of a bound, new or
// reconnecting session to ProcessPacket, which checks it against the session
// (ID, connection, packet number), finds the handler by the message's name in
// the fixed table of client_messages.h and runs it. Handlers answer through
// the session's senders and act on games only by queueing table commands
// (table_command.h): the games' own threads execute them.
//
// Files: session_dispatch.cpp (the dispatcher and the name table's handlers),
// session_login.cpp (Session, LoginRequest, Login, Reconnect, Logout),
// session_self_service.cpp (the thirteen account handlers),
// session_table_handlers.cpp and session_chat.cpp (tables, lobby, chat),
// session_sweep.cpp (the sweep, the logout of every session, the removal
// from the games, the player search).
//
// Thread safety: a handler runs on the thread of the session's connection;
// the sweeps on the timer or service thread under each session's PlayerLock.
// No session, list or account lock is held while a mail goes out.
#pragma once

#include <string>
#include <vector>

#include "server/players/session/client_messages.h"
#include "server/players/session/protocol_ports.h"

class TStringList;

// Answers false when the message was dropped or names no handler.
// OnCurrentConnection: it came on the session's bound connection (else only
// Reconnect passes). Exceptions of a handler are logged and passed on.
bool ProcessPacket(TSessionPort& S, TStringList& Packet, bool OnCurrentConnection);

// One handler by its table entry (the dispatcher's last step; tests).
void RunHandler(TClientMessage Id, TSessionPort& S, TStringList& Packet);

// ---- Services of the sweeps (session_sweep.cpp).
void RemoveFromRingGames(const std::string& Player);
void UnregisterFromTournaments(const std::string& Player, bool Force);
void KillInactiveSessions();
void LogoutAllSessions();
// The console's terminate: the same end for the listed sessions only (IDs not
// listed are skipped).
void TerminateSessions(const std::vector<std::string>& IDs);
std::string PlayerSearchHTML(const std::string& Player, int Lang);

// Fills ServerHooks().SessionSweep and LogoutAllSessions.
void RegisterProtocolHooks();
