// The slot helpers follow the settings Language1 .. Language5: how many custom
// languages are on, which slot may be used (slot 0 only while none is on),
// and the slot given to whoever names none.
#include <gtest/gtest.h>

#include <array>

#include "server/core/language_slots.h"
#include "server/core/settings_table.h"

namespace {

std::array<TSysVar*, 5> Slots() {
  return {&Setting::Language1, &Setting::Language2, &Setting::Language3, &Setting::Language4,
          &Setting::Language5};
}

class LanguageSlotHelpers : public ::testing::Test {
 protected:
  void Set(std::array<bool, 5> on) {
    for (size_t i = 0; i < 5; ++i) Slots()[i]->SetbValue(on[i]);
  }
  void TearDown() override { Set({}); }
};

TEST_F(LanguageSlotHelpers, TableOfSettings) {
  struct Row {
    std::array<bool, 5> on;
    int count;
    std::array<bool, 8> enabled;  // slots -1, 0, 1..5, 6
    int def;
  };
  const Row rows[] = {
      {{false, false, false, false, false}, 0, {false, true, false, false, false, false, false, false}, 0},
      {{true, false, false, false, false}, 1, {false, false, true, false, false, false, false, false}, 1},
      {{true, false, true, false, false}, 2, {false, false, true, false, true, false, false, false}, 1},
      {{false, true, false, false, false}, 1, {false, false, false, true, false, false, false, false}, 0},
      {{true, true, true, true, true}, 5, {false, false, true, true, true, true, true, false}, 1},
  };
  for (const Row& r : rows) {
    Set(r.on);
    EXPECT_EQ(LanguageCount(), r.count);
    for (int slot = -1; slot <= 6; ++slot)
      EXPECT_EQ(LanguageEnabled(slot), r.enabled[static_cast<size_t>(slot + 1)])
          << "slot " << slot << " with " << r.count << " on";
    EXPECT_EQ(DefaultLanguage(), r.def);
  }
}

}  // namespace
