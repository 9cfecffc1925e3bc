/*
 * Writes the JSON to a temporary file, runs jq on it through the shell and returns the trimmed
 * output, reporting failed steps as test failures instead of exceptions.
 */
#include "server/core/tests/support/jq_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

std::string RunJq(const std::string& json, const std::string& filter) {
  char path[] = "/tmp/dv_jq_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  close(fd);
  std::ofstream(path, std::ios::binary) << json;
  std::string out;
  // The filter stands between single quotes, so it must not contain one itself.
  FILE* p = popen(("jq -c '" + filter + "' " + path + " 2>&1").c_str(), "r");
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    EXPECT_EQ(rc, 0) << "jq failed: " << out;
  } else {
    ADD_FAILURE() << "cannot run jq";
  }
  unlink(path);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
