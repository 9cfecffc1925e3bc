// The API's reply shapes, byte for byte, and the file slices.
#include "server/admin/api_reply.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server/core/tests/support/log_test_support.h"

namespace {

TEST(APIReply, ErrorAndOkBytes) {
  std::string r;
  APIErrorReply(false, "Password is incorrect", r);
  EXPECT_EQ(r, "Result=Error\r\nError=Password is incorrect");
  APIErrorReply(true, "a \"b\"", r);
  EXPECT_EQ(r, R"({"Result":"Error","Error":"a \"b\""})");
  APIOkReply(false, r);
  EXPECT_EQ(r, "Result=Ok");
  APIOkReply(true, r);
  EXPECT_EQ(r, R"({"Result":"Ok"})");

  for (bool json : {false, true}) {
    TAPIFields f(json);
    APIAddField("Player", "Bo\"b", json, f);
    APIAddField("Balance", "12.50", false, f);
    APIOkReply(f, r);
    EXPECT_EQ(r, json ? R"({"Result":"Ok","Player":"Bo\"b","Balance":12.50})"
                      : "Result=Ok\r\nPlayer=Bo\"b\r\nBalance=12.50\r\n");
  }
}

TEST(APIReply, ListsFollowTheCountInAttributeOrder) {
  for (bool json : {false, true}) {
    TAPIFields f(json);
    TAPIList list(json, {"Player", "Balance"});
    list.Add(0, "Ann", json);
    list.Add(1, "5", false);
    list.Add(0, "B\\ö", json);
    list.Add(1, "-2.50", false);
    f.AddRaw("Accounts", "2");
    list.Finish(f);
    std::string r;
    APIOkReply(f, r);
    EXPECT_EQ(r, json ? R"({"Result":"Ok","Accounts":2,"Player":["Ann","B\\ö"],"Balance":[5,-2.50]})"
                      : "Result=Ok\r\nAccounts=2\r\nPlayer1=Ann\r\nBalance1=5\r\nPlayer2=B\\ö\r\nBalance2=-2.50\r\n");
  }
  // Empty lists: arrays present in JSON, nothing in text.
  TAPIFields f(true);
  TAPIList list(true, {"A", "B"});
  list.Finish(f);
  std::string r;
  APIOkReply(f, r);
  EXPECT_EQ(r, R"({"Result":"Ok","A":[],"B":[]})");
  // The named element helper.
  TAPIFields t(false);
  std::string arr;
  APIAddListValue(arr, "Label1", "x", false, t);
  EXPECT_EQ(t.TakeReply(), "Result=Ok\r\nLabel1=x\r\n");
  TAPIFields j(true);
  APIAddListValue(arr, "Label", "x", true, j);
  APIAddListValue(arr, "Label", "7", false, j);
  EXPECT_EQ(arr, "\"x\",7");
}

TEST(APIReply, FieldsMatchWholeNamesAsWritten) {
  struct Case {
    const char* list;
    const char* name;
    bool selected;
  } cases[] = {
      {"Player,Balance", "balance", true}, {"player,balance", "Balance2", false},
      {"Player, Balance", "Balance", false},  // no trimming: " Balance" is another name
      {"Player, Balance", "Player", true},   {"", "Player", false},
      {"PlayerX", "Player", false},
  };
  for (const Case& c : cases) EXPECT_EQ(APIFieldSelected(c.list, c.name), c.selected) << c.list << " / " << c.name;
}

TEST(APIReply, SlicesOfASixLineFile) {
  dvtest::TempDir dir;
  const std::string path = dir.Path() + "six.txt";
  {
    std::ofstream f(path, std::ios::binary);
    f << "\xEF\xBB\xBF" << "L0\r\nL1\r\nL2\nL3\r\nL4\r\nL5\r\n";
  }
  struct Case {
    const char* start;
    const char* count;
    long long first, n;
    const char* lines;
  } cases[] = {
      {"5", "3", 5, 1, "L5"},
      {"-10", "", 0, 6, "L0L1L2L3L4L5"},
      {"-2", "2", 4, 2, "L4L5"},
      {"9", "2", 9, 0, ""},
      {"x", "y", 0, 6, "L0L1L2L3L4L5"},
      {"1", "2", 1, 2, "L1L2"},
  };
  for (const Case& c : cases) {
    std::string r;
    ASSERT_TRUE(APIFileSliceReply(path, c.start, c.count, false, false, r));
    std::string expect = "Result=Ok\r\nStart=" + std::to_string(c.first) + "\r\nCount=" + std::to_string(c.n) + "\r\n";
    for (size_t i = 0; c.lines[i]; i += 2) expect += std::string(c.lines + i, 2) + "\r\n";
    EXPECT_EQ(r, expect) << c.start << "," << c.count;
    TAPISlice s = APISliceOf(6, APIWholeNumber(c.start), APIWholeNumber(c.count));
    EXPECT_EQ(s.Start, c.first);
    EXPECT_EQ(s.Count, c.n);
  }
  std::string r;
  ASSERT_TRUE(APIFileSliceReply(path, "-2", "2", true, false, r));
  EXPECT_EQ(r, R"({"Result":"Ok","Start":4,"Count":2,"Data":["L4","L5"]})");
  EXPECT_FALSE(APIFileSliceReply(dir.Path() + "none.txt", "", "", true, false, r));
}

TEST(APIReply, CallbackLinesGoInAsObjects) {
  dvtest::TempDir dir;
  const std::string path = dir.Path() + "cb.txt";
  {
    std::ofstream f(path, std::ios::binary);
    f << "{\"Event\":\"Login\",\"Player\":\"Ann\"}\r\n{\"Event\":\"Logout\"}\r\n";
  }
  std::string r;
  ASSERT_TRUE(APIFileSliceReply(path, "", "", true, true, r));
  EXPECT_EQ(r, R"({"Result":"Ok","Start":0,"Count":2,"Data":[{"Event":"Login","Player":"Ann"},{"Event":"Logout"}]})");
}

TEST(APIReply, CachedText) {
  std::string r;
  APICachedTextReply(false, "Hand 1\r\nAnn wins\r\n", r);
  EXPECT_EQ(r, "Result=Ok\r\nHand 1\r\nAnn wins\r\n");
  APICachedTextReply(true, "Hand 1\r\nAnn \"wins\"\r\n", r);
  EXPECT_EQ(r, R"({"Result":"Ok","Data":["Hand 1","Ann \"wins\""]})");
}

TEST(APIReply, WholeNumbers) {
  EXPECT_EQ(APIWholeNumber("12"), 12);
  EXPECT_EQ(APIWholeNumber("-3"), -3);
  EXPECT_EQ(APIWholeNumber("+4"), 4);
  for (const char* bad : {"", "-", "1.5", " 1", "x", "99999999999"}) EXPECT_EQ(APIWholeNumber(bad), 0) << bad;
}

}  // namespace
