// Thread names and call stacks for error reports.
//
// Every thread of the server names itself at the start of its body. The kernel
// keeps only 15 bytes of a name, so the full name is also kept in a
// process-wide table by thread ID, where the console's thread list reads it.
// All functions are safe from any thread; the table is guarded by one mutex
// held only for the copy in or out.
#pragma once

#include <sys/types.h>

#include <stop_token>
#include <string>
#include <vector>

// Names the calling thread: the full text in our table, its first 15 bytes
// (cut at a UTF-8 character boundary) for the kernel.
void NameThread(const std::string& name);
// From now on NameThread on the calling thread changes nothing: a thread
// that serves many connections keeps its own name whatever one of them
// would call it.
void KeepThreadName();

// Names another thread of this process by its kernel thread ID (the service
// thread names the listeners' accept threads this way): our table, and the
// kernel's 15-byte name through /proc. An unknown ID only fills the table.
void NameThreadById(pid_t tid, const std::string& name);

// The calling thread's kernel thread ID.
pid_t CurrentThreadId();

// Full name of the thread with ID `tid`: our table first, then the kernel's
// 15-byte name from /proc; "" when the thread is unknown.
std::string ThreadNameById(pid_t tid);
// The full name from our table only; "" when no NameThread named it.
std::string TableThreadName(pid_t tid);

// Drops the table entry of the calling thread (called as a thread ends).
void ForgetThreadName();

// The current call stack as one line: demangled frames joined by " - ",
// innermost first, without this function's own frame.
std::string CurrentCallStack();
// The call stack on one line, its line breaks replaced by " - " (the form of
// the "... stack trace <version>: " log lines).
std::string CallStackLine();
// Waits Ms milliseconds or until a stop is requested; false when stopping.
// A thread's sleep between passes, so a stop is immediate.
bool SleepFor(std::stop_token Stop, int Ms);
