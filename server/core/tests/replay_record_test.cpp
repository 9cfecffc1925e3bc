// A replay record becomes the one JSON object the browser replays from: the
// 17 members in order, the texts escaped, amounts in the record's unit
// (money texts, or a tournament's whole chips), Game and
// Action following the language slot (a slot out of range reads slot 0), and
// both a cleared and a filled record parse as JSON with jq.
#include <gtest/gtest.h>

#include <string>

#include "server/core/replay_record.h"
#include "server/core/tests/support/jq_tool.h"

namespace {

std::string Jq(const std::string& json, const std::string& filter) { return RunJq(json, filter); }

TEST(ReplayRecord, ClearedRecord) {
  TReplayRec rec;
  rec.Hand = "x";
  rec.Rabbit[2] = true;
  rec.Stack[9] = 5;
  rec.Action[4][0] = "Fold";
  ClearReplayRec(rec);
  const std::string json = ReplayToJSON(rec, 0);
  const std::string ten_texts = "[\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]";
  const std::string ten_zeros = "[0,0,0,0,0,0,0,0,0,0]";
  EXPECT_EQ(json, "{\"Hand\":\"\",\"Game\":\"\",\"Board\":\"\",\"Board2\":\"\","
                  "\"Rabbit\":[false,false,false,false,false],\"Dealer\":0,\"BringIn\":0,"
                  "\"Pots\":0,\"Total\":0,\"Rake\":0,\"Seat\":" + ten_zeros +
                      ",\"Name\":" + ten_texts + ",\"Stack\":" + ten_zeros +
                      ",\"Avatar\":" + ten_zeros + ",\"AvatarCrc\":" + ten_texts +
                      ",\"Cards\":" + ten_texts + ",\"Action\":" + ten_texts + "}");
  EXPECT_EQ(Jq(json, "keys_unsorted"),
            "[\"Hand\",\"Game\",\"Board\",\"Board2\",\"Rabbit\",\"Dealer\",\"BringIn\",\"Pots\","
            "\"Total\",\"Rake\",\"Seat\",\"Name\",\"Stack\",\"Avatar\",\"AvatarCrc\",\"Cards\","
            "\"Action\"]");
}

TEST(ReplayRecord, FilledRecordFollowsLanguage) {
  TReplayRec rec;
  rec.Hand = "1042-17";
  for (int s = 0; s < kLanguageSlots; ++s) rec.Game[s] = "Game" + std::to_string(s);
  rec.Board = "[Ah Kd 7c 2s 9h]";
  rec.Board2 = "[Ah Kd 7c 3s 3h]";
  rec.Rabbit = {false, false, false, true, true};
  rec.Dealer = 3;
  rec.Pots = 2;
  rec.Total = 125000;  // 12.50
  rec.Rake = 10000;    // 1
  rec.Seat[0] = 1;
  rec.Name[0] = "Ann \"the/shark\"";
  rec.Stack[0] = 2005000;  // 200.50
  rec.Avatar[0] = 7;
  rec.AvatarCrc[0] = "0A1B2C3D";
  rec.Cards[0] = "[Qs Qh]";
  rec.Action[0][0] = "Call";
  rec.Action[2][0] = "Mitgehen";

  const std::string json = ReplayToJSON(rec, 2);
  EXPECT_NE(json.find("\"Total\":12.50,\"Rake\":1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"Name\":[\"Ann \\\"the\\/shark\\\"\","), std::string::npos) << json;
  EXPECT_EQ(Jq(json, ".Game"), "\"Game2\"");
  EXPECT_EQ(Jq(json, ".Action[0]"), "\"Mitgehen\"");
  EXPECT_EQ(Jq(json, ".Name[0]"), "\"Ann \\\"the/shark\\\"\"");
  EXPECT_EQ(Jq(json, ".Stack[0:2]"), "[200.5,0]");
  EXPECT_EQ(Jq(json, ".Rabbit"), "[false,false,false,true,true]");
  EXPECT_EQ(Jq(json, "[.Dealer,.BringIn,.Pots,.Total,.Rake]"), "[3,0,2,12.5,1]");
  EXPECT_EQ(Jq(json, "[.Seat,.Avatar,.Cards,.AvatarCrc]|map(length)"), "[10,10,10,10]");

  // Everything but Game and Action is the same in every slot.
  const std::string json0 = ReplayToJSON(rec, 0);
  EXPECT_EQ(Jq(json0, ".Game"), "\"Game0\"");
  EXPECT_EQ(Jq(json0, ".Action[0]"), "\"Call\"");
  EXPECT_EQ(Jq(json0, "del(.Game,.Action)"), Jq(json, "del(.Game,.Action)"));
}

TEST(ReplayRecord, OutOfRangeSlotReadsSlotZero) {
  TReplayRec rec;
  rec.Game[0] = "Limit Razz";
  rec.Action[0][9] = "Bet";
  for (int lang : {-1, 6, 1000}) EXPECT_EQ(ReplayToJSON(rec, lang), ReplayToJSON(rec, 0)) << lang;
}

// The amounts are in the record's unit: a ring table's money, a tournament's
// whole chips (a pot of 2980 chips is 2980, never 0.30); a cleared record
// counts money again.
TEST(ReplayRecord, AmountsInTheRecordsUnit) {
  struct UnitCase {
    TAmountUnit unit;
    const char* totals;  // Total and Rake
    const char* stacks;
  };
  for (const UnitCase& c : {UnitCase{TAmountUnit::Money, "\"Total\":0.30,\"Rake\":0,", "\"Stack\":[0.15,0.15,0,"},
                            UnitCase{TAmountUnit::Chips, "\"Total\":2980,\"Rake\":0,", "\"Stack\":[1490,1510,0,"}}) {
    TReplayRec rec;
    rec.Unit = c.unit;
    rec.Total = 2980;
    rec.Stack[0] = 1490;
    rec.Stack[1] = 1510;
    const std::string json = ReplayToJSON(rec, 0);
    EXPECT_NE(json.find(c.totals), std::string::npos) << json;
    EXPECT_NE(json.find(c.stacks), std::string::npos) << json;
    ClearReplayRec(rec);
    EXPECT_EQ(rec.Unit, TAmountUnit::Money);
  }
}

}  // namespace
