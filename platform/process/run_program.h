// Running a helper program to its exit (systemctl, nft, DVService's own
// switches) and collecting what it printed.
//
// The program is searched on PATH, gets /dev/null as its input and the
// caller's environment; its standard output and error are read whole (each
// cut at 4 MiB) while it runs, so a chatty program cannot block on a full pipe.
// The call blocks until the program ends. Safe from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct TProgramRun {
  bool Started = false;  // false: the program could not be run (StartError says why)
  int ExitCode = -1;     // its exit code; 128 + the signal when a signal ended it
  std::string Output;    // standard output
  std::string Errors;    // standard error
  std::string StartError;

  bool Succeeded() const { return Started && ExitCode == 0; }
  // StartError, else the standard error (or output) trimmed, for a message box.
  std::string FailureText() const;
};

// REQUIRES: Argv is not empty; Argv[0] is a program name or path.
TProgramRun RunProgram(const std::vector<std::string>& Argv);

// Starts a program that runs on without us (a service, a desktop opener):
// /dev/null as its standard input, output and error, none of our descriptors
// above them, exactly the environment Env (KEY=value). SearchPath looks
// Argv[0] up on PATH; NewSession gives it a session of its own, so it
// outlives the window or terminal that started it. The caller reaps it.
// Answers 0 and sets Pid, or the errno that kept it from starting.
// REQUIRES: Argv is not empty.
int SpawnDetached(const std::vector<std::string>& Argv, const std::vector<std::string>& Env, bool SearchPath,
                  bool NewSession, pid_t& Pid);
