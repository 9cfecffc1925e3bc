/*
 * Answers which language slots are usable from the five on/off settings, read through one table at
 * each call.
 */
#include "server/core/language_slots.h"

#include <array>

#include "server/core/settings_table.h"

namespace {

const std::array<const TSysVar*, 5>& SlotSettings() {
  static const std::array<const TSysVar*, 5> settings = {
      &Setting::Language1, &Setting::Language2, &Setting::Language3, &Setting::Language4,
      &Setting::Language5};
  return settings;
}

}  // namespace

int LanguageCount() {
  int n = 0;
  for (const TSysVar* s : SlotSettings())
    if (s->bValue()) ++n;
  return n;
}

bool LanguageEnabled(int Index) {
  // With only Language3 on, the count is 1, so slot 0 is refused and slot 3 accepted.
  if (Index == 0) return LanguageCount() == 0;
  if (Index < 1 || Index > 5) return false;
  return SlotSettings()[static_cast<size_t>(Index - 1)]->bValue();
}

int DefaultLanguage() { return Setting::Language1.bValue() ? 1 : 0; }
