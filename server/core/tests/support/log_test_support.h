// Test helpers for the event log and callbacks: a temporary folder, a
// settable clock, a console push that records what it is handed, and file
// reading.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/console_push.h"
#include "server/core/time_text.h"

namespace dvtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }  // ends in '/'
 private:
  std::string path_;
};

// A wall clock and tick counter that tests move by hand; safe from any thread.
class ManualClock {
 public:
  explicit ManualClock(const char* start) { Set(start); }
  void Set(const char* text);  // "YYYY-MM-DD HH:MM:SS"
  TDateTime Now() const;
  uint32_t Tick() const { return tick_; }
  void AdvanceTicks(uint32_t ms) { tick_ += ms; }

 private:
  mutable std::mutex m_;
  TDateTime now_{};
  std::atomic<uint32_t> tick_{1000};
};

class RecordingPush : public TConsolePush {
 public:
  std::vector<std::string> Errors() const;
  std::vector<std::string> Events() const;
  void BroadcastErrorLogAdd(const std::string& Line) override;
  void BroadcastEventLogAdd(const std::string& Line) override;
  void BroadcastAccountsUpdate(const std::string&, const std::string&) override {}
  void BroadcastAdminConnectionsUpdate(const std::string&, const std::string&) override {}
  void BroadcastConnectionsUpdate(const std::string&, const std::string&) override {}
  void BroadcastRingGamesUpdate(const std::string&, const std::string&) override {}
  void BroadcastTournamentsUpdate(const std::string&, const std::string&) override {}
  void BroadcastStatusUpdate() override {}
  void AdminIdleTimeout() override {}
  void SendRingGamesPlaying(const std::string&, const TStringList&) override {}
  void SendRingGamesWaiting(const std::string&, const TStringList&) override {}
  void SendConnectionsDebug(const std::string&, const std::string&, const std::string&) override {}

 private:
  mutable std::mutex m_;
  std::vector<std::string> errors_, events_;
};

// Registers a RecordingPush for the life of the guard.
class PushGuard {
 public:
  PushGuard() : push_(std::make_shared<RecordingPush>()) { RegisterConsolePush(push_); }
  ~PushGuard() { RegisterConsolePush(nullptr); }
  RecordingPush& operator*() { return *push_; }
  RecordingPush* operator->() { return push_.get(); }

 private:
  std::shared_ptr<RecordingPush> push_;
};

std::string ReadFile(const std::string& path);  // "" when missing
// Output of a shell command (for od and the like).
std::string Shell(const std::string& command);

}  // namespace dvtest
