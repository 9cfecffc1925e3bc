// Scheduling hints for the threads a player waits on, and for those nobody
// waits on.
//
// On a machine whose cores are all busy, a thread that sleeps most of the
// time and runs briefly when woken (an event loop, a table's thread) waits
// for a core behind whatever is running, and a player sees that wait in
// every answer. A latency-critical thread asks for a short time slice: the
// fair scheduler then runs it soon after its wake-up instead of at the end
// of the running thread's slice, at no gain in its share of the CPU. A
// background thread (a writer, a periodic pass) asks for a lower priority
// (a positive nice value), so that it yields to the others when cores are
// scarce.
//
// Both are hints: without kernel support (or when refused) the thread runs
// as before. Thread safety: each call applies to the calling thread only.
#pragma once

// The calling thread asks for a short slice (the fair policy's custom slice,
// at its own nice value).
void LatencyCriticalThread();
// The calling thread lowers its priority to nice `Nice` (when higher than
// its own).
void BackgroundThread(int Nice = 5);
