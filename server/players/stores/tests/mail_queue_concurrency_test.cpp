// The mail queue: pieces run in order on one sender thread of their own;
// a requester's share and the whole queue are bounded, so a flood from one
// address is refused while another's mail is still taken; Stop lets the
// piece being sent finish, drops the waiting ones and refuses later ones;
// Flush is refused on an event loop thread (debug builds); QueueMail sends
// through a real SMTP server (python3 aiosmtpd) and reports the outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mail/tests/support/smtp_sink.h"
#include "platform/threads/blocking_check.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/players/stores/mail_queue.h"

namespace {

// A first piece that holds the sender until released, so what follows waits.
struct TGate {
  std::promise<void> entered, open;
  std::function<void()> Piece() {
    return [this] {
      entered.set_value();
      open.get_future().wait();
    };
  }
};

TEST(MailQueue, PiecesRunInOrderOnOneThreadOfTheirOwn) {
  TMailQueue q;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(q.Queue("r" + std::to_string(i), [&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  q.Flush();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const auto& t : threads) {
    EXPECT_EQ(t, threads[0]);
    EXPECT_NE(t, std::this_thread::get_id());
  }
}

TEST(MailQueue, AFloodFromOneRequesterCostsThatRequesterOnly) {
  TMailQueue q({.PerRequester = 2, .Total = 4});
  TGate gate;
  ASSERT_TRUE(q.Queue("flood", gate.Piece()));
  gate.entered.get_future().wait();  // being sent: still the requester's share
  std::atomic<int> ran{0};
  auto piece = [&ran] { ++ran; };
  const struct {
    const char* requester;
    bool taken;
  } table[] = {{"flood", true}, {"flood", false}, {"flood", false}, {"ann", true},
               {"bob", true},   {"bob", true},    {"cy", false}};  // the last: the queue holds 4
  for (const auto& c : table) EXPECT_EQ(q.Queue(c.requester, piece), c.taken) << c.requester;
  gate.open.set_value();
  q.Flush();
  EXPECT_EQ(ran.load(), 4);
  EXPECT_TRUE(q.Queue("flood", piece));  // its share is free again
  q.Flush();
}

// A reserved place counts against the requester's share and the whole queue
// until its piece fills it or the slot is dropped.
TEST(MailQueue, AReservedPlaceCountsUntilFilledOrDropped) {
  TMailQueue q({.PerRequester = 2, .Total = 2});
  TGate gate;
  ASSERT_TRUE(q.Queue("x", gate.Piece()));
  gate.entered.get_future().wait();
  std::atomic<int> ran{0};
  auto piece = [&ran] { ++ran; };
  TMailQueue::TSlot a = q.Reserve("ann");
  ASSERT_TRUE(a);
  {
    TMailQueue::TSlot b = q.Reserve("ann");
    ASSERT_TRUE(b);
    EXPECT_FALSE(q.Reserve("ann"));          // the share: two places
    EXPECT_FALSE(q.Queue("bob", piece));     // the whole queue: two waiting
  }                                          // b dropped: its place is free
  EXPECT_TRUE(q.Queue("ann", piece));
  EXPECT_FALSE(q.Queue("bob", piece));
  EXPECT_TRUE(q.Queue(std::move(a), piece));
  EXPECT_FALSE(q.Queue(TMailQueue::TSlot{}, piece));  // an empty slot queues nothing
  gate.open.set_value();
  q.Flush();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_TRUE(q.Reserve("ann") && q.Reserve("bob"));
}

std::mutex g_linesMu;
std::vector<std::string> g_lines;  // guarded by g_linesMu
void KeepLine(const std::string& Text) {
  std::lock_guard g(g_linesMu);
  g_lines.push_back(Text);
}

// Refusals of a full queue are counted: the first is logged at once, later
// ones at most a line each RefusalLogEvery, and every refusal is counted in
// some line once the interval is over.
TEST(MailQueue, RefusalsAreLoggedAsCountsNotOneByOne) {
  struct TCase {
    std::chrono::milliseconds every;
    int refusals;
  };
  for (const TCase c : {TCase{std::chrono::hours(1), 50}, TCase{std::chrono::milliseconds(100), 30}}) {
    {
      std::lock_guard g(g_linesMu);
      g_lines.clear();
    }
    SetStoreErrorSink(KeepLine);
    {
      TMailQueue q({.PerRequester = 1, .Total = 1, .RefusalLogEvery = c.every});
      TGate gate;
      ASSERT_TRUE(q.Queue("x", gate.Piece()));
      gate.entered.get_future().wait();
      for (int i = 0; i < c.refusals; ++i) EXPECT_FALSE(i % 2 ? q.Queue("x", [] {}) : bool(q.Reserve("x")));
      std::this_thread::sleep_for(c.every < std::chrono::seconds(1) ? 3 * c.every : std::chrono::milliseconds(0));
      gate.open.set_value();
      q.Flush();
    }
    SetStoreErrorSink(nullptr);
    std::lock_guard g(g_linesMu);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines[0], "Mail queue full: 1 mail refused");
    int counted = 0;
    for (const auto& l : g_lines) {
      ASSERT_EQ(l.rfind("Mail queue full: ", 0), 0u) << l;
      counted += std::stoi(l.substr(17));
    }
    if (c.every >= std::chrono::hours(1)) {
      EXPECT_EQ(g_lines.size(), 1u);
    } else {
      EXPECT_EQ(counted, c.refusals);  // the last count came with the send that ended the burst
      EXPECT_LT(g_lines.size(), static_cast<size_t>(c.refusals));
    }
  }
}

TEST(MailQueue, StopFinishesTheSendInFlightAndDropsTheRest) {
  TMailQueue q;
  TGate gate;
  std::atomic<bool> finished{false}, dropped{false};
  ASSERT_TRUE(q.Queue("a", [&] {
    gate.Piece()();
    finished = true;
  }));
  gate.entered.get_future().wait();
  ASSERT_TRUE(q.Queue("b", [&] { dropped = true; }));
  auto stop = std::async(std::launch::async, [&] { q.Stop(); });
  EXPECT_EQ(stop.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);  // waits for the send
  gate.open.set_value();
  stop.get();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(q.Queue("c", [] {}));
  q.Flush();  // nothing left to wait for
}

#ifndef NDEBUG
TEST(MailQueueDeathTest, FlushOnAnEventLoopThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TMailQueue q;
        MarkThreadNeverWaits();
        q.Flush();
      },
      "TMailQueue::Flush on an event loop thread");
}
#endif

TEST(MailQueue, QueueMailSendsThroughTheServerAndReports) {
  char tmpl[] = "/tmp/dv_mailqueue_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  {
    dvtest::SmtpSink sink(dir + "/rec");
    Setting::SMTPHost.SetsValue("127.0.0.1");
    Setting::SMTPPort.SetiValue(sink.Port());
    Setting::SMTPFrom.SetsValue("cardroom@example.org");
    std::promise<std::string> sent, refused;
    ASSERT_TRUE(QueueMail("10.0.0.1", "ann@example.org", "Code", "1234",
                          [&](const std::string& e) { sent.set_value(e); }));
    ASSERT_TRUE(QueueMail("10.0.0.1", "bad\naddress@example.org", "Code", "1234",
                          [&](const std::string& e) { refused.set_value(e); }));
    MailQueue().Flush();
    EXPECT_EQ(sent.get_future().get(), "");
    EXPECT_EQ(refused.get_future().get(), "Line break in e-mail address");
    auto r = sink.WaitFor(1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].subject, "Code");
    Setting::SMTPHost.SetsValue("");
    Setting::SMTPPort.SetsValue("25");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
