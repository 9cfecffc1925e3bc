// Proves the helper-program runner: exit codes (a signal as 128 + its
// number), both outputs kept apart and read whole even when larger than a
// pipe holds, and a program that cannot be found reported as not started.
#include <gtest/gtest.h>

#include "platform/process/run_program.h"

TEST(RunProgram, ExitCodesAndOutputs) {
  struct TCase {
    const char* script;
    int exitCode;
    const char* out;
    const char* err;
  };
  const TCase cases[] = {
      {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
      {"printf ok", 0, "ok", ""},
      {"kill -9 $$", 128 + 9, "", ""},
  };
  for (const auto& c : cases) {
    TProgramRun run = RunProgram({"sh", "-c", c.script});
    EXPECT_TRUE(run.Started) << c.script;
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.script;
    EXPECT_EQ(run.Output, c.out) << c.script;
    EXPECT_EQ(run.Errors, c.err) << c.script;
    EXPECT_EQ(run.Succeeded(), c.exitCode == 0);
  }
  EXPECT_EQ(RunProgram({"sh", "-c", "echo why >&2; exit 1"}).FailureText(), "why");
}

TEST(RunProgram, ReadsMoreThanAPipeHoldsOnBothStreams) {
  TProgramRun run = RunProgram({"sh", "-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output.size(), 300000u);
  EXPECT_EQ(run.Errors.size(), 200000u);
}

TEST(RunProgram, AMissingProgramIsNotStarted) {
  TProgramRun run = RunProgram({"dv-no-such-program"});
  EXPECT_FALSE(run.Started);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_NE(run.FailureText().find("dv-no-such-program"), std::string::npos);
}
