// An administrator's termination of a player connection: the player logged
// out as his own logout would, the "Logout" event line, then the kill message
// (or, for a connection already lost, its removal).
#pragma once

class TPlayerSession;

// Runs under the session's PlayerLock, so it cannot interleave with a login,
// logout or reconnect of the same session. The kill message's one-second
// wait happens inside that lock and under no other: no list, table or log
// lock is held while it waits. REQUIRES: the caller holds Session.
void TerminatePlayerSession(TPlayerSession& Session);
