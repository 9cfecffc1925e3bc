// The dispatcher admits a client message only with its session's ID, on the
// session's own connection (Reconnect excepted) and with a rising packet
// number, and dispatches only the 54 names of the vocabulary, without regard
// to ASCII case. Table commands carry client values stripped of the
// characters that would split or end them.
#include <gtest/gtest.h>

#include <set>

#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/players/session/client_messages.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/table_command.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/text_case.h"

TEST(ClientMessages, FiftyFourDistinctNamesFoundWithoutAsciiCase) {
  std::set<std::string> names;
  for (const auto& m : ClientMessages()) {
    names.insert(FoldCase(m.Name));
    EXPECT_EQ(FindClientMessage(m.Name), &m);
    EXPECT_EQ(FindClientMessage(LowerCase(m.Name)), &m);
    EXPECT_EQ(FindClientMessage(UpperCase(m.Name)), &m);
  }
  EXPECT_EQ(names.size(), 54u);
  int logins = 0, self = 0, tables = 0;
  for (const auto& m : ClientMessages()) {
    logins += m.Group == TMessageGroup::Login;
    self += m.Group == TMessageGroup::SelfService;
    tables += m.Group == TMessageGroup::Tables;
  }
  EXPECT_EQ(logins, 5);
  EXPECT_EQ(self, 13);
  EXPECT_EQ(tables, 36);
}

TEST(ClientMessages, NothingOutsideTheTableDispatches) {
  for (const char* n : {"", "Login ", " Login", "Logi", "LoginRequestX", "ProcessLogin", "Destroy", "Free",
                        "QueueAdd", "SendKillMessage", "Lo\xC4\xB1gin"})
    EXPECT_EQ(FindClientMessage(n), nullptr) << n;
}

TEST(TableCommand, ClientValuesLoseBarsAndLineBreaks) {
  EXPECT_EQ(TableCommand("ButtonClick", "Bob", {{"Button", "Raise"}, {"Amount", "5|Lang=9"}}),
            "Command=ButtonClick|Player=Bob|Button=Raise|Amount=5Lang=9");
  EXPECT_EQ(TableCommand("Chat", "A|Player=B", {{"Text", "x\r\ny"}}), "Command=Chat|Player=APlayer=B|Text=xy");
  EXPECT_EQ(TableCommand("Reconnect", ""), "Command=Reconnect|Player=");
}

class Dispatch : public ProtocolFixture {};

TEST_F(Dispatch, PacketNumberTable) {
  session_->lastPNum = 5;
  struct Case {
    const char* pnum;
    bool handled;
    int64_t last;
  } cases[] = {
      {"5", false, 5}, {"4", false, 5}, {"0", false, 5}, {"x", false, 5}, {"", false, 5},
      {"6", true, 6},  {"6", false, 6}, {"8", true, 8},  {"7", false, 8}, {"+9", true, 9},
  };
  for (const auto& c : cases) {
    TStringList p = Msg({{"Response", "Pong"}, {"PNum", c.pnum}});
    EXPECT_EQ(ProcessPacket(*session_, p, true), c.handled) << c.pnum;
    EXPECT_EQ(session_->lastPNum, c.last) << c.pnum;
  }
  EXPECT_EQ(session_->packetsIn, 10);
  EXPECT_NE(LogData.GetAllErrors().find("Out of sequence packet (5) received from , IP 10.0.0.1"), std::string::npos);
}

TEST_F(Dispatch, IdConnectionAndNameRules) {
  session_->lastPNum = 1;
  TStringList noId;
  noId.AddPair("Response", "Pong");
  noId.AddPair("PNum", "2");
  EXPECT_FALSE(ProcessPacket(*session_, noId, true));
  EXPECT_EQ(session_->packetsIn, 0);

  TStringList other = Msg({{"Response", "Pong"}});
  EXPECT_FALSE(ProcessPacket(*session_, other, false));  // another connection
  EXPECT_EQ(session_->packetsIn, 0);

  TStringList recon = Msg({{"Response", "Reconnect"}, {"ReconKey", "wrong"}});
  ProcessPacket(*session_, recon, false);  // Reconnect may come on a new connection
  EXPECT_TRUE(session_->Called("Refuse|"));

  // A name outside the table counts for PNum but changes nothing else.
  session_->lastAction = {};
  TStringList unknown = Msg({{"Response", "Destroy"}});
  EXPECT_FALSE(ProcessPacket(*session_, unknown, true));
  EXPECT_EQ(session_->lastPNum, std::stoll(unknown.Values("PNum")));
  EXPECT_EQ(session_->lastAction, TDateTime{});

  // Lower case reaches the same handler, and LastAction moves.
  TStringList lower = Msg({{"Response", "logoutrequest"}});
  EXPECT_TRUE(ProcessPacket(*session_, lower, true));
  EXPECT_NE(session_->lastAction, TDateTime{});
  EXPECT_EQ(session_->Packets("LogoutRequest").size(), 1u);
}

// A Reconnect from another connection must prove itself before its packet
// number counts: a refused one with a huge PNum would otherwise make every
// later message of the real player "out of sequence".
TEST_F(Dispatch, RefusedReconnectLeavesThePacketNumber) {
  session_->lastPNum = 5;
  session_->packetsIn = 5;
  TStringList forged = Msg({{"Response", "Reconnect"}, {"ReconKey", "wrong"}, {"PNum", "9223372036854775807"}});
  ProcessPacket(*session_, forged, false);
  EXPECT_TRUE(session_->Called("Refuse|"));
  EXPECT_EQ(session_->lastPNum, 5);
  EXPECT_EQ(session_->packetsIn, 5);
  TStringList pong = Msg({{"Response", "Pong"}, {"PNum", "6"}});
  EXPECT_TRUE(ProcessPacket(*session_, pong, true));

  TStringList genuine = Msg({{"Response", "Reconnect"}, {"ReconKey", session_->reconKey}, {"PNum", "9"}});
  EXPECT_TRUE(ProcessPacket(*session_, genuine, false));
  EXPECT_TRUE(session_->Called("Bind"));
  EXPECT_EQ(session_->lastPNum, 9);
  EXPECT_EQ(session_->packetsIn, 7);
}
