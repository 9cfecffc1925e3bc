// Language texts are read by every connection and table thread while the
// console changes translations. Model: readers take texts of a sent entry and
// the prebuilt "Language" members of every slot while one writer keeps
// changing that entry's slots. Every read (a value, a fill from the texts'
// snapshot, the prebuilt members) must see a whole value (one of the values
// written), and once the writer stops, a fresh prebuilt text and every
// thread's next fill must hold the final value.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/core/language_table.h"

namespace {

TEST(LanguageTableConcurrency, ReadersSeeWholeValuesAndFreshPackets) {
  TLangVar& v = LangVar(lkDialogOK);
  const std::string a(200, 'a');
  const std::string b(300, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      while (!stop.load()) {
        const std::string s = v.Value(1 + r % 5);
        if (s != "OK" && s != a && s != b && s != "Fertig") bad.fetch_add(1);
        // Fills read the shared snapshot of the texts.
        const std::string f = LangText(lkDialogOK, 1 + (r + 1) % 5);
        if (f != "OK" && f != a && f != b && f != "Fertig") bad.fetch_add(1);
        std::string g = "<";
        LangAppend(g, lkDialogOK, 1 + (r + 2) % 5, {"x"});
        if (g != "<OK" && g != "<" + a && g != "<" + b && g != "<Fertig") bad.fetch_add(1);
        const auto members = LanguageSendMembers(r % kLanguageSlots);
        if (members->find("\"DialogOK\":") == std::string::npos) bad.fetch_add(1);
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) v.SetValue(1 + i % 5, (i % 2) ? a : b);
    for (int s = 1; s < kLanguageSlots; ++s) v.SetValue(s, "Fertig");
    stop.store(true);
  });
  writer.join();
  for (auto& t : readers) t.join();

  EXPECT_EQ(bad.load(), 0);
  for (int s = 1; s < kLanguageSlots; ++s)
    EXPECT_NE(LanguageSendMembers(s)->find("\"DialogOK\":\"Fertig\""), std::string::npos) << s;
  // Once the writer is done, every thread's next fill shows the last value.
  std::thread late([] {
    for (int s = 1; s < kLanguageSlots; ++s) EXPECT_EQ(LangText(lkDialogOK, s), "Fertig") << s;
  });
  late.join();
  for (int s = 1; s < kLanguageSlots; ++s) EXPECT_EQ(LangText(lkDialogOK, s), "Fertig") << s;
  for (int s = 1; s < kLanguageSlots; ++s) v.SetValue(s, "");
}

}  // namespace
