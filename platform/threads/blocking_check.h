// Threads that must never wait (the event loops, which serve many
// connections each) mark themselves; a call that may block (a sleep, a
// store read under its lock, a name look-up, mail) asks first.
//
// In debug and test builds a blocking call on such a thread aborts with the
// call's name, so the next one is found by the test suite and not by a
// client who makes it wait. Release builds only answer the question.
//
// Thread safety: the mark is per thread.
#pragma once

// Marks the calling thread as one that must never wait (for good).
void MarkThreadNeverWaits();
// Whether the calling thread was marked.
bool ThreadNeverWaits();
// Debug and test builds: aborts, naming `Call`, on a marked thread.
void AssertMayWait(const char* Call);
