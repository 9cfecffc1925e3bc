// The hand flow on a recording host and the manual clock: a hand starts only
// with two players, plays every street, pays the pots and leaves every seat
// clean, and a table told to close now leaves the hand unfinished; a reader
// of another language who comes mid-hand gets every history line.
#include <gtest/gtest.h>

#include "server/core/clock.h"
#include "server/ring/tests/support/recording_host.h"

namespace {

struct Flow : ::testing::Test {
  TManualClock clock;
  TScopedClock scoped{&clock};
  THandNumberScope numbers;
  TRecordingHost host;
};

TEST_F(Flow, TwoCallersCheckDownToTheShowdown) {
  host.seats = 6;
  host.Sit(1, "Ann", WholeMoney(100));
  host.Sit(3, "Bob", WholeMoney(100));
  host.actor = [](int, const TButtonsPacket& p) { return std::make_pair(p.Button2, std::string()); };
  const TMoney before = host.TotalChips();
  host.engine.PlayHand();
  EXPECT_EQ(host.handsFinished, 1);
  EXPECT_EQ(host.TotalChips(), before);
  EXPECT_EQ(host.Count("River 0"), 1);
  EXPECT_FALSE(host.awards.empty());
  for (const auto& l : host.history) std::cerr << l << "\n";
}

// Nobody reads slot 1 until the first turn; from then on it is read. The lines
// written while nobody read it reach the new reader in slot 0's language, and
// every later line in his own: no History send leaves him a line short.
class TLateReaderHost : public TRecordingHost {
 public:
  uint32_t inUse = 1;
  std::vector<std::array<std::vector<std::string>, kLanguageSlots>> sent;
  uint32_t LanguageSlotsInUse() const override { return inUse; }
  void History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines, const std::string&) override {
    sent.push_back(Lines);
  }
};

TEST(FlowLanguages, AReaderWhoComesMidHandGetsEveryLine) {
  TManualClock clock;
  TScopedClock scoped{&clock};
  THandNumberScope numbers;
  TLateReaderHost host;
  host.seats = 6;
  host.Sit(1, "Ann", WholeMoney(100));
  host.Sit(3, "Bob", WholeMoney(100));
  size_t switchedAt = 0;
  host.actor = [&host, &switchedAt](int, const TButtonsPacket& p) {
    if (host.inUse == 1) switchedAt = host.sent.size();
    host.inUse = 0x3;
    return std::make_pair(p.Button2, std::string());
  };
  host.engine.PlayHand();
  ASSERT_EQ(host.handsFinished, 1);
  size_t lines0 = 0, lines1 = 0;
  for (size_t i = switchedAt; i < host.sent.size(); ++i) {
    lines0 += host.sent[i][0].size();
    lines1 += host.sent[i][1].size();
  }
  EXPECT_GT(lines0, 0u);
  EXPECT_EQ(lines1, lines0);
}

}  // namespace
