// Proves the WebSocket frame codec on a real socket pair: client frames are
// accepted only masked, as text, up to 65536 bytes in any length form, with
// the payload unmasked; every other frame is an error; server frames take the
// shortest length form and close frames carry exactly the code.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/net/connection.h"
#include "server/players/front/ws_frame.h"
#include "server/players/front/tests/support/socket_pair.h"

namespace {

std::string Frame(unsigned opcode, bool masked, const std::string& payload, int lengthForm = 0) {
  return ClientFrame(opcode, masked, payload, lengthForm);
}

class WSFrameTest : public ::testing::Test {
 protected:
  void Send(const std::string& bytes) { pair_.Send(bytes); }
  TSocketPair pair_;
  std::unique_ptr<TNetConnection>& server_ = pair_.Server;
  int& client_ = pair_.Client;
};

}  // namespace

TEST_F(WSFrameTest, NothingWaitingReadsAsNone) {
  std::string text;
  EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::None);
}

TEST_F(WSFrameTest, MaskedTextFramesInEveryLengthForm) {
  const std::string big(65536, 'x');
  struct Case {
    std::string payload;
    int form;
  } cases[] = {{"{\"Response\":\"Ping\"}", 0}, {std::string(126, 'a'), 0}, {"short", 16}, {"short", 64},
               {big, 0}, {big, 64}};
  for (const auto& c : cases) {
    Send(Frame(1, true, c.payload, c.form));
    std::string text;
    ASSERT_EQ(WSReadFrame(*server_, text), TWSRead::Text) << c.payload.size() << " form " << c.form;
    EXPECT_EQ(text, c.payload);
  }
}

TEST_F(WSFrameTest, RefusedFrames) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"unmasked", Frame(1, false, "{}")},
               {"binary", Frame(2, true, "{}")},
               {"close", Frame(8, true, "\x03\xE8")},
               {"ping", Frame(9, true, "p")},
               {"pong", Frame(10, true, "p")},
               {"continuation", Frame(0, true, "x")},
               {"65537 bytes", Frame(1, true, std::string(65537, 'a'))}};
  for (const auto& c : cases) {
    SetUp();
    Send(c.bytes);
    std::string text;
    EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::Error) << c.what;
    TearDown();
  }
}

TEST_F(WSFrameTest, ControlFramePayloadIsConsumedBeforeTheError) {
  Send(Frame(9, true, "ping!") + Frame(1, true, "next"));
  std::string text;
  EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::Error);
  EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::Text);
  EXPECT_EQ(text, "next");
}

TEST_F(WSFrameTest, EmptyTextFrameReadsAsNoFrameAndClosedPeerAsClosed) {
  Send(Frame(1, true, ""));
  std::string text;
  EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::None);
  ::shutdown(client_, SHUT_WR);
  EXPECT_EQ(WSReadFrame(*server_, text), TWSRead::Closed);
}

TEST(WSFrameEncode, ShortestLengthForm) {
  struct Case {
    size_t n;
    size_t header;
    unsigned char second;
  } cases[] = {{0, 2, 0}, {125, 2, 125}, {126, 4, 126}, {19783, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
  for (const auto& c : cases) {
    std::string f = WSEncodeTextFrame(std::string(c.n, 'z'));
    EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(f[1]), c.second) << c.n;
    EXPECT_EQ(f.size(), c.header + c.n) << c.n;
    if (c.header == 4) {
      EXPECT_EQ(static_cast<size_t>((static_cast<unsigned char>(f[2]) << 8) | static_cast<unsigned char>(f[3])), c.n);
    }
    if (c.header == 10) {
      EXPECT_EQ(static_cast<unsigned char>(f[7]), 1);  // 65536 = 0x10000
    }
  }
  // The thread's reused buffer builds the same bytes, a short frame after a
  // long one included.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    const std::string m(c->n, 'y');
    EXPECT_EQ(TWSFrameBuffer(m).Bytes(), WSEncodeTextFrame(m)) << c->n;
  }
}

TEST(WSFrameEncode, CloseFrameBytes) {
  EXPECT_EQ(WSEncodeCloseFrame(4000), std::string("\x88\x02\x0F\xA0", 4));
  EXPECT_EQ(WSEncodeCloseFrame(4003), std::string("\x88\x02\x0F\xA3", 4));
}

// A frame sent a byte at a time, each within the read time-out, meets the
// whole-frame deadline.
TEST_F(WSFrameTest, ATricklingFrameMeetsItsDeadline) {
  const std::string frame = Frame(1, true, std::string(40, 'x'));
  std::atomic<bool> stop{false};
  Send(frame.substr(0, 1));
  std::thread trickle([&] {
    for (size_t i = 1; i < frame.size() && !stop; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Send(frame.substr(i, 1));
    }
  });
  std::string text;
  EXPECT_EQ(WSReadFrame(*server_, text, 400), TWSRead::Closed);
  stop = true;
  trickle.join();
}
