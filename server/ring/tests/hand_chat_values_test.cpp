// The chat copy's values: a value is escaped exactly when XMLEscape would
// change it, and the escaped text is XMLEscape's. Every byte value is tried
// alone and inside a name, so the quick test of a value misses no character
// the escape replaces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "server/core/xml_text.h"
#include "server/ring/hand_engine_impl.h"

namespace {

TEST(HandChatValues, EveryByteAsXMLEscapeHasIt) {
  for (int c = 0; c < 256; ++c) {
    const std::string alone(1, static_cast<char>(c));
    const std::string inName = "Bo" + alone + "b 12.50";
    const std::array<std::string_view, 3> values{alone, inName, "plain"};
    const TChatValues chat(values);
    const auto span = chat.Span();
    ASSERT_EQ(span.size(), 3u);
    EXPECT_EQ(span[0], XMLEscape(alone)) << c;
    EXPECT_EQ(span[1], XMLEscape(inName)) << c;
    EXPECT_EQ(span[2], "plain");
  }
}

TEST(HandChatValues, ManyValuesKeepTheirOrder) {
  // More values than are kept in place: the list grows, the views stay valid.
  std::array<std::string, 12> texts;
  std::array<std::string_view, 12> values;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] = i % 3 == 0 ? "<" + std::to_string(i) + ">" : "v" + std::to_string(i);
    values[i] = texts[i];
  }
  const TChatValues chat(values);
  const auto span = chat.Span();
  ASSERT_EQ(span.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(span[i], XMLEscape(texts[i])) << i;
}

}  // namespace
