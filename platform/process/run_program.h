// Running a helper program to its exit (systemctl, nft, DVService's own
// switches) and collecting what it printed.
//
// The program is searched on PATH, gets /dev/null as its input and the
// caller's environment; its standard output and error are read whole (each
// cut at 4 MiB) while it runs, so a chatty program cannot block on a full pipe.
// The call blocks until the program ends. Safe from any thread.
#pragma once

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
