/*
 * Gives the log tests a scratch folder, a hand-set clock, a recording push and readers for files
 * and commands. The clock and the push each lock their own mutex and return copies, so a test can
 * look at them while another thread is logging.
 */
#include "server/core/tests/support/log_test_support.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace dvtest {

TempDir::TempDir() {
  char tmpl[] = "/tmp/dv_log_XXXXXX";
  path_ = std::string(mkdtemp(tmpl)) + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away rights on the folder, which would block its removal. The error_code
  // overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void ManualClock::Set(const char* text) {
  std::lock_guard<std::mutex> g(m_);
  now_ = TextToDateTime(text);
}

TDateTime ManualClock::Now() const {
  std::lock_guard<std::mutex> g(m_);
  return now_;
}

std::vector<std::string> RecordingPush::Errors() const {
  std::lock_guard<std::mutex> g(m_);
  return errors_;
}
std::vector<std::string> RecordingPush::Events() const {
  std::lock_guard<std::mutex> g(m_);
  return events_;
}
void RecordingPush::BroadcastErrorLogAdd(const std::string& Line) {
  std::lock_guard<std::mutex> g(m_);
  errors_.push_back(Line);
}
void RecordingPush::BroadcastEventLogAdd(const std::string& Line) {
  std::lock_guard<std::mutex> g(m_);
  events_.push_back(Line);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an empty one both give an empty text.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Shell(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace dvtest
