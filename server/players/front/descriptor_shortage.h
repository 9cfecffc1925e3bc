// Connections refused because the descriptor table is down to the reserve
// kept for the stores, logs and crash files (platform/net/
// descriptor_reserve.h). Each refusal is counted; a line goes to the error
// log at the first one and then at most once a minute while they go on,
// carrying how many were refused since the previous line, so a flood of
// clients never floods the log too.
//
// Thread safety: TDescriptorShortage's lock guards its count and times; the
// accept threads of the four listeners and the connection threads call in at
// the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class TDescriptorShortage {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kEvery{60};

  // Counts one refusal at `now`; returns the line due for the error log, or
  // "" when one was written less than a minute ago.
  std::string Refused(Clock::time_point now, int64_t limit, int64_t reserve);
  int64_t Total();

 private:
  std::mutex mu_;
  // Guarded by mu_.
  int64_t pending_ = 0;
  int64_t total_ = 0;
  bool logged_ = false;
  Clock::time_point last_{};
};

// Counts a refusal in the service's one record and writes its line when due.
void NoteDescriptorRefusal();
