// Proves the grid queue's rules: first in, first out; one waiting "Ref" per
// key (without regard to case), every other line kept with its repeats; an
// empty queue answers false with both outputs empty.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/core/gui_update.h"

namespace {
std::vector<std::pair<std::string, std::string>> Drain(TGUIUpdate& q) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string c = "x", k = "x";
  while (q.QueueNext(c, k)) out.emplace_back(c, k);
  EXPECT_EQ(c, "");
  EXPECT_EQ(k, "");
  return out;
}
}  // namespace

TEST(TGUIUpdate, OneRefPerKeyAndEveryAdd) {
  TGUIUpdate q;
  q.QueueAdd("Pause", "*");
  q.QueueAdd("Ref", "Table 1");
  q.QueueAdd("Add", "Bob");
  q.QueueAdd("Ref", "TABLE 1");
  q.QueueAdd("Add", "Bob");
  q.QueueAdd("Del", "Bob");
  q.QueueAdd("Ref", "a=b");
  q.QueueAdd("Resume", "*");
  EXPECT_EQ(q.QueueCount(), 7);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Drain(q), (std::vector<P>{{"Pause", "*"}, {"Ref", "Table 1"}, {"Add", "Bob"},
                                      {"Add", "Bob"}, {"Del", "Bob"}, {"Ref", "a=b"},
                                      {"Resume", "*"}}));
  EXPECT_EQ(q.QueueCount(), 0);
}

TEST(TGUIUpdate, RefIsQueuedAgainOnceTaken) {
  TGUIUpdate q;
  q.QueueAdd("Ref", "k");
  std::string c, k;
  ASSERT_TRUE(q.QueueNext(c, k));
  q.QueueAdd("Ref", "k");  // the earlier refresh is gone: this one counts
  EXPECT_EQ(q.QueueCount(), 1);
}
