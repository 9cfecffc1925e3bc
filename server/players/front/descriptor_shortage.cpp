#include "server/players/front/descriptor_shortage.h"

#include "platform/net/descriptor_reserve.h"
#include "server/core/event_log.h"

std::string TDescriptorShortage::Refused(Clock::time_point now, int64_t limit, int64_t reserve) {
  std::lock_guard lock(mu_);
  ++pending_;
  ++total_;
  if (logged_ && now - last_ < kEvery) return "";
  std::string line = "Connections refused: open files down to the reserve of " + std::to_string(reserve) +
                     " kept from the limit of " + std::to_string(limit) + " (" + std::to_string(pending_) +
                     " refused since the last report)";
  pending_ = 0;
  logged_ = true;
  last_ = now;
  return line;
}

int64_t TDescriptorShortage::Total() {
  std::lock_guard lock(mu_);
  return total_;
}

void NoteDescriptorRefusal() {
  static TDescriptorShortage shortage;
  const int64_t limit = CurrentDescriptorLimit();
  std::string line = shortage.Refused(TDescriptorShortage::Clock::now(), limit, DescriptorReserve(limit));
  if (!line.empty()) LogData.AddError(line);
}
