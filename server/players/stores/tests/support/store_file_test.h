// Test helper (header-only) for the player-side stores: a temporary data
// folder removed afterwards, the sqlite3 tool on a file of it, and the error
// lines the stores write, captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/store_error_sink.h"

namespace dvtest {

inline std::mutex& ErrorLinesMutex() {
  static std::mutex m;
  return m;
}
inline std::vector<std::string>& ErrorLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void CaptureError(const std::string& text) {
  std::lock_guard g(ErrorLinesMutex());
  ErrorLines().push_back(text);
}
inline std::vector<std::string> CapturedErrors() {
  std::lock_guard g(ErrorLinesMutex());
  return ErrorLines();
}
inline bool HasError(const std::string& prefix) {
  for (const auto& e : CapturedErrors())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

class StoreFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_store_XXXXXX";
    folder_ = mkdtemp(tmpl);
    {
      std::lock_guard g(ErrorLinesMutex());
      ErrorLines().clear();
    }
    SetStoreErrorSink(&CaptureError);
  }
  void TearDown() override {
    SetStoreErrorSink(nullptr);
    std::filesystem::remove_all(folder_);
  }
  std::string Path(const std::string& file) const { return folder_ + "/" + file; }

  // Runs the sqlite3 tool on `file` of the folder; answers its standard output.
  std::string Sql(const std::string& file, const std::string& sql) const {
    std::string cmd = "sqlite3 '" + Path(file) + "' \"" + sql + "\" 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  // Polls (bounded) until the query answers `want`.
  bool FileShows(const std::string& file, const std::string& sql, const std::string& want,
                 int timeoutMs = 5000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if (Sql(file, sql) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  std::string folder_;
};

}  // namespace dvtest
