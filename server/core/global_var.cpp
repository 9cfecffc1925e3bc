/*
 * Implements the shared run-time state behind GlobalVar. Two macros generate the plain getters and
 * setters, which copy one field at a time under the lock, so two successive calls may see values
 * from different moments. The ID methods increment their counter and format it under the exclusive
 * lock. FontFamily reads the settings instead and does not take this lock.
 */
#include "server/core/global_var.h"

#include <cstdio>
#include <mutex>

#include "server/core/settings_table.h"
#include "server/core/sys_var.h"
#include "shared/text_case.h"

TGlobalVar GlobalVar;

namespace {
// Pads to eight digits, so 255 gives "000000FF"; the buffer holds those and the terminating zero,
// and a 32-bit value never needs more.
std::string Hex8(uint32_t n) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", n);
  return buf;
}
}  // namespace

// For strings: the setter takes a reference, and the getter returns a copy made while the lock is
// held, so a caller never holds a reference to a field another thread is replacing.
#define DV_GLOBAL_FIELD(Type, Name, field)                 \
  Type TGlobalVar::Name() const {                          \
    std::shared_lock<std::shared_mutex> lock(mu_);         \
    return field;                                          \
  }                                                        \
  void TGlobalVar::Set##Name(const Type& Value) {          \
    std::unique_lock<std::shared_mutex> lock(mu_);         \
    field = Value;                                         \
  }

// The same pair for small types, with the setter's argument passed by value.
#define DV_GLOBAL_VALUE(Type, Name, field)                 \
  Type TGlobalVar::Name() const {                          \
    std::shared_lock<std::shared_mutex> lock(mu_);         \
    return field;                                          \
  }                                                        \
  void TGlobalVar::Set##Name(Type Value) {                 \
    std::unique_lock<std::shared_mutex> lock(mu_);         \
    field = Value;                                         \
  }

DV_GLOBAL_FIELD(std::string, DataFolder, dataFolder_)
DV_GLOBAL_VALUE(bool, Running, running_)
DV_GLOBAL_VALUE(bool, Listed, listed_)
DV_GLOBAL_VALUE(uint32_t, LastRefresh, lastRefresh_)
DV_GLOBAL_VALUE(int, Logins, logins_)
DV_GLOBAL_VALUE(int, FilledSeats, filledSeats_)
DV_GLOBAL_VALUE(int, RunningRing, runningRing_)
DV_GLOBAL_VALUE(int, RunningTrny, runningTrny_)
DV_GLOBAL_VALUE(uint32_t, Memory, memory_)
DV_GLOBAL_VALUE(int, Threads, threads_)
DV_GLOBAL_VALUE(double, CPUPercent, cpuPercent_)
DV_GLOBAL_VALUE(int, UpSeconds, upSeconds_)
DV_GLOBAL_FIELD(std::string, UpTime, upTime_)
DV_GLOBAL_FIELD(std::string, TableID, tableID_)
DV_GLOBAL_FIELD(std::string, TableFinalID, tableFinalID_)
DV_GLOBAL_FIELD(std::string, URLDec, urlDec_)
DV_GLOBAL_FIELD(std::string, URLEnc, urlEnc_)
DV_GLOBAL_FIELD(std::string, URLSalt, urlSalt_)
DV_GLOBAL_FIELD(std::string, URLCRC, urlCRC_)

#undef DV_GLOBAL_FIELD
#undef DV_GLOBAL_VALUE

std::string TGlobalVar::NextSessionID() {
  std::unique_lock<std::shared_mutex> lock(mu_);
  // Incrementing before formatting makes the first ID 00000001, and the exclusive lock keeps two
  // callers from drawing the same number.
  return Hex8(++nextSessionID_);
}

// The next session gets 00000001 again, so earlier IDs recur; the admin and blacklist counters run
// on.
void TGlobalVar::ResetSessionID() {
  std::unique_lock<std::shared_mutex> lock(mu_);
  nextSessionID_ = 0;
}

std::string TGlobalVar::NextAdminID() {
  std::unique_lock<std::shared_mutex> lock(mu_);
  return "A-" + Hex8(++nextAdminID_);
}

std::string TGlobalVar::NextBlackListKey() {
  std::unique_lock<std::shared_mutex> lock(mu_);
  return Hex8(++nextBlacklistKey_);
}

std::string TGlobalVar::FontFamily(int Lang) const {
  static TSysVar* const kSlots[] = {&Setting::FontFamily,  &Setting::FontFamily1, &Setting::FontFamily2,
                                    &Setting::FontFamily3, &Setting::FontFamily4, &Setting::FontFamily5};
  std::string family;
  if (Lang >= 0 && Lang <= 5) family = kSlots[Lang]->sValue();
  // Catches a blank slot and an out-of-range Lang alike, since family is still empty for the
  // latter.
  if (TrimView(family).empty()) family = Setting::FontFamily.sValue();
  return family;
}
