// The API's blacklist, connections and logs commands in process: the
// blacklist's refusals, normalisation and full rewrite of Blacklist.db with
// the console broadcasts; the connection list's bare numbers, the message to
// every session, the termination of a lost session; the day-log slices and
// file names (a Date that is not a date reads nothing), the hand-history
// list and its names read back.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/admin/tests/api_handler_test.h"
#include "server/admin/blacklist_edit.h"
#include "server/core/console_push.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/core/tests/support/store_test_support.h"
#include "server/core/time_text.h"
#include "server/players/protocol_wiring.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_ports.h"
#include "server/players/stores/blacklist.h"
#include "shared/string_list.h"

namespace {

class APILists : public APIHandlerTest {
 protected:
  void SetUp() override {
    APIHandlerTest::SetUp();
    GlobalVar.SetDataFolder(data_.Path());
    std::string error;
    LoadBlacklist(data_.Path(), error);
    ASSERT_EQ(error, "");
    SetBlacklistBroadcast([this](const std::string& A, const std::string& ID) { told_.push_back(A + " " + ID); });
  }
  void TearDown() override {
    SetBlacklistBroadcast(nullptr);
    CloseBlacklist();
    PlayerSessions().Clear(true);
    APIHandlerTest::TearDown();
  }
  std::string Rows() { return SQLiteTool(data_.File("Blacklist.db"), "SELECT Player, IP, PC, Match, Note FROM Blacklist"); }
  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream(data_.Path() + Name, std::ios::binary) << Text;
  }
  TTempDataFolder data_;
  std::vector<std::string> told_;
};

constexpr const char* kOk = R"({"Result":"Ok"})";

TEST_F(APILists, BlacklistStepsReachTheFileAndTheConsoles) {
  EXPECT_EQ(Call("Command=BlacklistAdd&Note=x&Player= "), R"({"Result":"Error","Error":"No blacklist parameters specified"})");
  EXPECT_EQ(Call("Command=BlacklistAdd&PC= X1 &Note=n"), kOk);
  EXPECT_EQ(Rows(), "||X1|All|n\n");
  // The key is the process's next one (other tests in this binary may have
  // drawn some): the push names it.
  ASSERT_EQ(told_.size(), 1u);
  const std::string id = told_[0].substr(4);
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(Call("Command=BlacklistList&Fields=id,pc,match"),
            R"({"Result":"Ok","Count":1,"ID":[")" + id + R"("],"PC":["X1"],"Match":["All"]})");
  EXPECT_EQ(Call("Command=BlacklistList&Fields=ID", false), "Result=Ok\r\nCount=1\r\nID1=" + id + "\r\n");

  // Stored as given, and still in force: "any" is Any.
  EXPECT_EQ(Call("Command=BlacklistEdit&ID=" + id + "&Match=any&Player= Bob&Note="), kOk);
  EXPECT_EQ(Rows(), " Bob||X1|any|\n");
  EXPECT_TRUE(IsBlacklisted("", "1.2.3.4", "X1"));
  const std::string get = Call("Command=BlacklistGet&ID=" + id);
  EXPECT_NE(get.find(R"("Player":" Bob","IP":"","PC":"X1","Match":"any","Note":"")"), std::string::npos) << get;

  for (const char* q : {"Command=BlacklistDelete&ID=FFFFFFFF", "Command=BlacklistGet&ID=", "Command=BlacklistEdit&ID=x"})
    EXPECT_EQ(Call(q), R"({"Result":"Error","Error":"Invalid ID"})") << q;
  EXPECT_EQ(Call("Command=BlacklistDelete&ID=" + id), kOk);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(told_, (std::vector<std::string>{"Add " + id, "Ref " + id, "Del " + id}));
}

TEST_F(APILists, AFailedRewriteIsLoggedAndAnsweredOk) {
  EXPECT_EQ(Call("Command=BlacklistAdd&IP=10.*"), kOk);  // a row the trigger below guards
  SQLiteTool(data_.File("Blacklist.db"),
             "CREATE TRIGGER Keep BEFORE DELETE ON Blacklist BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(Call("Command=BlacklistAdd&IP=10.*"), kOk);
  bool logged = false;
  for (const std::string& e : push_->Errors()) logged |= e.find("Error updating Blacklist.db") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(APILists, ConnectionsListMessageAndTerminate) {
  EXPECT_EQ(Call("Command=ConnectionsMessage&SessionID=*&Message= hi"), kOk);
  EXPECT_EQ(Call("Command=ConnectionsMessage&SessionID=*&Message= "),
            R"({"Result":"Error","Error":"No message specified"})");
  auto* s = new TPlayerSession(nullptr, "00000007", "10.0.0.9", "");
  s->SetPC("PC9");
  s->SetLanguage(2);
  ASSERT_TRUE(PlayerSessions().AddKeyObject("00000007", s));
  EXPECT_EQ(Call("Command=ConnectionsList&Fields=sessionid,lang,packetsin,status"),
            R"({"Result":"Ok","Connections":1,"SessionID":["00000007"],"Status":["Ok"],"Lang":[2],"PacketsIn":[0]})");
  const std::string get = Call("Command=ConnectionsGet&SessionID=00000007");
  EXPECT_NE(get.find(R"("Lang":2,"PC":"PC9","IP":"10.0.0.9","Proxy":"")"), std::string::npos) << get;
  for (const char* q : {"Command=ConnectionsGet&SessionID=x", "Command=ConnectionsTerminate&SessionID=x",
                        "Command=ConnectionsMessage&SessionID=x&Message=m"})
    EXPECT_EQ(Call(q), R"({"Result":"Error","Error":"SessionID not found"})") << q;

  // A lost connection of nobody: the line names its address; it is removed.
  // The terminate runs through the player side's own session list.
  SetProtocolWorld(MakeLiveProtocolWorld());
  s->SetDisconnected(Now());
  EXPECT_EQ(Call("Command=ConnectionsTerminate&SessionID=00000007"), kOk);
  SetProtocolWorld(nullptr);
  EXPECT_EQ(PlayerSessions().Count(), 0);
  const auto events = push_->Events();
  bool logged = false;
  for (const std::string& e : events) logged |= e.find("10.0.0.9 logged out session 00000007, PC PC9") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The look-up ignores case, so the terminate must too: an Ok answer with the
// session left running would be a failure reported as success.
TEST_F(APILists, TerminateTakesTheSessionIDInAnyCase) {
  auto* s = new TPlayerSession(nullptr, "0000000A", "10.0.0.10", "");
  ASSERT_TRUE(PlayerSessions().AddKeyObject("0000000A", s));
  SetProtocolWorld(MakeLiveProtocolWorld());
  s->SetDisconnected(Now());
  EXPECT_EQ(Call("Command=ConnectionsTerminate&SessionID=0000000a"), kOk);
  SetProtocolWorld(nullptr);
  EXPECT_EQ(PlayerSessions().Count(), 0);
}

TEST_F(APILists, DayLogsListAndSlice) {
  std::filesystem::create_directories(data_.Path() + "Logs");
  Write("Logs/EventLog2026-12-02.txt", "l0\nl1\nl2\nl3\nl4\nl5\n");
  Write("Logs/EventLog2026-12-01.txt", "x\n");
  Write("Logs/Callback2026-12-01.txt", "{\"Event\":\"Login\"}\n");
  EXPECT_EQ(Call("Command=LogsEvent"), R"({"Result":"Ok","Files":2,"Date":["2026-12-01","2026-12-02"]})");
  EXPECT_EQ(Call("Command=LogsCallback", false), "Result=Ok\r\nFiles=1\r\nDate1=2026-12-01\r\n");
  struct {
    const char* args;
    const char* reply;
  } slices[] = {
      {"&Start=-10", R"({"Result":"Ok","Start":0,"Count":6,"Data":["l0","l1","l2","l3","l4","l5"]})"},
      {"&Start=5&Count=3", R"({"Result":"Ok","Start":5,"Count":1,"Data":["l5"]})"},
      {"&Start=-2&Count=2", R"({"Result":"Ok","Start":4,"Count":2,"Data":["l4","l5"]})"},
  };
  for (const auto& c : slices)
    EXPECT_EQ(Call(std::string("Command=LogsEvent&Date=2026-12-02") + c.args), c.reply) << c.args;
  for (const char* date : {"2026-12-09", "../x", "../../Logs/EventLog2026-12-02", "2026-12-0"})
    EXPECT_EQ(Call(std::string("Command=LogsEvent&Date=") + date),
              R"({"Result":"Error","Error":"Event log file not found"})") << date;
  EXPECT_EQ(Call("Command=LogsError&Date=2026-12-02"), R"({"Result":"Error","Error":"Error log file not found"})");
  const std::string cb = Call("Command=LogsCallback&Date=2026-12-01");
  EXPECT_NE(cb.find(R"("Data":[{"Event":"Login"}])"), std::string::npos) << cb;
}

// A folder that is there but cannot be listed is no empty list: each reader
// answers its list error (a plain file in the folder's place fails even for
// root). A folder not made yet is still an empty list.
TEST_F(APILists, AnUnreadableFolderAnswersTheListError) {
  EXPECT_EQ(Call("Command=LogsHandHistory", false), "Result=Ok\r\nFiles=0\r\n");
  std::filesystem::remove_all(data_.Path() + "Logs");  // the API's own event line made it
  Write("Logs", "not a folder");
  Write("HandHistory", "not a folder");
  struct {
    const char* command;
    const char* error;
  } cases[] = {
      {"LogsCallback", "Could not load callback log list"},
      {"LogsError", "Could not load error log list"},
      {"LogsEvent", "Could not load event log list"},
      {"LogsLobbyChat", "Could not load lobby chat log list"},
      {"LogsHandHistory", "Could not load hand history list"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Call(std::string("Command=") + c.command), std::string(R"({"Result":"Error","Error":")") + c.error + "\"}")
        << c.command;
}

TEST_F(APILists, HandHistoryNamesReadBack) {
  std::filesystem::create_directories(data_.Path() + "HandHistory");
  Write("HandHistory/HH2026-12-03 A%3AB.txt", "hand 1\nhand 2\n");
  EXPECT_EQ(Call("Command=LogsHandHistory"),
            R"({"Result":"Ok","Files":1,"Date":["2026-12-03"],"Name":["A:B"]})");
  EXPECT_EQ(Call("Command=LogsHandHistory", false), "Result=Ok\r\nFiles=1\r\nDate1=2026-12-03\r\nName1=A:B\r\n");
  EXPECT_EQ(Call("Command=LogsHandHistory&Date=2026-12-03&Name=A:B&Start=1"),
            R"({"Result":"Ok","Start":1,"Count":1,"Data":["hand 2"]})");
  EXPECT_EQ(Call("Command=LogsHandHistory&Date=../2026-12-03&Name=A:B"),
            R"({"Result":"Error","Error":"Hand history file not found"})");
  EXPECT_EQ(Call("Command=LogsHandHistory&Hand=99-1&Date=2026-12-03"),
            R"({"Result":"Error","Error":"Hand not found in cache"})");
  EXPECT_EQ(Call("Command=LogsAddEvent&Log=note"), kOk);
  EXPECT_EQ(push_->Events().back().find("LogsAddEvent from 10.1.1.1 (note)") != std::string::npos, true);
}

}  // namespace
