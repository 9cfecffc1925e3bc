// A test fixture for scripted hands: the manual clock, a hand-number source,
// a recording host with whole-chip money, and helpers to stack the deck and
// read the hand-history lines.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/ring/tests/support/recording_host.h"
#include "server/ring/tests/support/stacked_deck.h"

struct EngineFixture : ::testing::Test {
  TManualClock clock;
  TScopedClock scoped{&clock};
  THandNumberScope numbers;
  TRecordingHost host;

  bool Line(const std::string& text) const {
    for (const auto& l : host.history)
      if (l == text) return true;
    return false;
  }
  bool LineHas(const std::string& part) const {
    for (const auto& l : host.history)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string History() const {
    std::string out;
    for (const auto& l : host.history) out += l + "\n";
    return out;
  }
  void Script(int seat, std::vector<std::string> steps) {
    for (auto& s : steps) host.script[seat].push_back(s);
  }
  // Everybody without a script checks or calls.
  void CallDown() {
    host.actor = [](int, const TButtonsPacket& p) {
      return std::make_pair(p.Button1 == "Bring" ? std::string("Bring") : p.Button2, std::string());
    };
  }
  const TButtonsPacket& LastButtons(int seat) { return host.buttonsOf[seat].back(); }
};
