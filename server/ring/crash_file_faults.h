// Test seam: forced failures of the crash files' disk operations.
//
// Every WriteFileAtomic (ring_files.h), and so every ring and tournament
// crash file, asks CrashFileFault before each of its disk operations: the
// write of the ".tmp" file, its fsync, the rename over the file and the
// folder's fsync; every RemoveFileDurable, before its unlink and its
// folder's fsync. Armed, the seam fails one of them (or that one and every
// later one: a full disk) with the errno a failing disk answers, so a test
// can walk a schedule through each operation in turn. Never armed (a
// production server), it costs one relaxed atomic load per operation.
//
// Thread-safety: every call is safe from any thread (atomics only); arming
// while writes run on other threads takes effect from some operation on.
#pragma once

#include <cerrno>
#include <optional>

enum class TCrashFileOp { Write, Fsync, Rename, DirFsync, Unlink };

// The first skipOps crash-file disk operations from now pass (counting every
// operation of every WriteFileAtomic in the process, or only those of kind
// *only when given); the next fails with errno err (ENOSPC by default) and,
// when persistent, every later one too (a full disk). Thread-safe (atomics).
void ArmCrashFileFault(int skipOps, bool persistent, int err = ENOSPC, std::optional<TCrashFileOp> only = std::nullopt);
// Disarms; operations are still counted (CrashFileOpsSeen) until the process ends.
void ClearCrashFileFault();
int CrashFileOpsSeen();  // operations counted since the last Arm/Clear
int CrashFileOpsSeen(TCrashFileOp Op);  // those of one kind
int CrashFileFaultsFired();  // operations failed since the last Arm/Clear

// For WriteFileAtomic: 0 when the operation Op may go ahead, else the errno
// it fails with (the caller sets errno and reports it as the system would).
int CrashFileFault(TCrashFileOp Op);
