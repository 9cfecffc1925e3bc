/*
 * Parses masked client frames from a connection's input buffer and builds the unmasked server
 * frames that are written back. On a loop-served connection WSReadFrame first checks with
 * WSFrameBytesNeeded, without consuming anything, that the frame is whole; elsewhere ReadWithin
 * waits for each piece under one shared deadline. Both routes then run the same parsing code, so
 * the sizes WSFrameBytesNeeded computes must match what WSReadFrame consumes. Outgoing text is
 * framed by AppendTextFrame, into a new string or into the per-thread buffer that TWSFrameBuffer
 * holds during a write.
 */
#include "server/players/front/ws_frame.h"

#include <algorithm>
#include <chrono>

#include "platform/net/connection.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/front_deadlines.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// ReadExact with the frame's deadline on top of the per-read time-out.
bool ReadWithin(TNetConnection& Connection, void* Dst, size_t N, SteadyClock::time_point Deadline) {
  while (Connection.Buffered().size() < N) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - SteadyClock::now()).count();
    // The cast drops fractions, so less than 1 ms left counts as expired. Bytes already buffered
    // skip this loop and are read even after the deadline.
    if (left <= 0) return false;
    if (Connection.Fill(static_cast<int>(std::min<long long>(left, kWSReadTimeoutMs))) <= 0) return false;
  }
  return Connection.ReadExact(Dst, N, 0);
}

}  // namespace

int WSFrameDeadlineMs() { return FrontDeadlines().wsFrameMs; }

// The answer grows as bytes arrive, so callers ask again after each fill. For a masked frame of
// 300 bytes it is 2, then 4 once the 126 is seen, then 4 + 4 + 300 = 308.
size_t WSFrameBytesNeeded(std::string_view Buffered) {
  if (Buffered.size() < 2) return 2;
  const auto b1 = static_cast<unsigned char>(Buffered[1]);
  if ((b1 & 0x80) == 0) return 2;
  const unsigned len7 = b1 & 0x7F;
  const size_t head = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
  if (Buffered.size() < head) return head;
  uint64_t length = len7;
  if (len7 >= 126) {
    length = 0;
    for (size_t i = 2; i < head; ++i) length = (length << 8) | static_cast<unsigned char>(Buffered[i]);
  }
  // Tested before the sum below, which a 64-bit length could otherwise overflow. The header alone
  // is enough for WSReadFrame to answer Error.
  if (length > kWSMaxClientPayload) return head;
  return head + 4 + static_cast<size_t>(length);
}

TWSRead WSReadFrame(TNetConnection& Connection, std::string& Text, int FrameTimeoutMs) {
  Text.clear();
  if (Connection.Buffered().empty()) {
    long r = Connection.Fill(0);
    if (r < 0) return TWSRead::Closed;
    if (r == 0) return TWSRead::None;
  }
  if (Connection.ServedByLoop()) {
    // Only a frame already whole is read: its loop waits for the rest.
    while (Connection.Buffered().size() < WSFrameBytesNeeded(Connection.Buffered())) {
      long r = Connection.Fill(0);
      if (r < 0) return TWSRead::Closed;
      if (r == 0) return TWSRead::None;
    }
  }
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(FrameTimeoutMs);
  unsigned char head[2];
  if (!ReadWithin(Connection, head, 2, deadline)) return TWSRead::Closed;
  unsigned opcode = head[0] & 0x0F;
  if ((head[1] & 0x80) == 0) return TWSRead::Error;
  uint64_t length = head[1] & 0x7F;
  if (length == 126) {
    unsigned char b[2];
    if (!ReadWithin(Connection, b, 2, deadline)) return TWSRead::Closed;
    length = (uint64_t{b[0]} << 8) | b[1];
  } else if (length == 127) {
    unsigned char b[8];
    if (!ReadWithin(Connection, b, 8, deadline)) return TWSRead::Closed;
    length = 0;
    for (unsigned char c : b) length = (length << 8) | c;
  }
  // Must come before the payload string is allocated, since the client chooses the length.
  if (length > kWSMaxClientPayload) return TWSRead::Error;
  unsigned char mask[4];
  if (!ReadWithin(Connection, mask, 4, deadline)) return TWSRead::Closed;
  std::string payload(static_cast<size_t>(length), '\0');
  if (length > 0 && !ReadWithin(Connection, payload.data(), payload.size(), deadline)) return TWSRead::Closed;
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i & 3]);
  if (opcode != 1) return TWSRead::Error;
  // The empty frame has been consumed, so None here does not mean that the input was empty.
  if (payload.empty()) return TWSRead::None;
  Text = std::move(payload);
  return TWSRead::Text;
}

namespace {

// Lengths go high byte first: 300 becomes 126, 1, 44.
void AppendTextFrameHeader(std::string& out, size_t n) {
  out += static_cast<char>(0x81);
  if (n <= 125) {
    out += static_cast<char>(n);
  } else if (n <= 65535) {
    out += static_cast<char>(126);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((static_cast<uint64_t>(n) >> shift) & 0xFF);
  }
}

void AppendTextFrame(std::string& out, std::string_view Message) {
  // 10 is the longest header: two bytes plus a 64-bit length.
  out.reserve(out.size() + Message.size() + 10);
  AppendTextFrameHeader(out, Message.size());
  out.append(Message);
}

// Above this a thread's frame buffer is given back after use: a rare
// large text does not stay held by every thread that once sent one.
constexpr size_t kKeptFrameBuffer = 64 * 1024;

}  // namespace

std::string WSTextFrameHeader(size_t Length) {
  std::string out;
  AppendTextFrameHeader(out, Length);
  return out;
}

std::string WSEncodeTextFrame(std::string_view Message) {
  std::string out;
  AppendTextFrame(out, Message);
  return out;
}

TWSFrameBuffer::TWSFrameBuffer(std::string_view Message) : buf_(Buffer()) {
  buf_.clear();
  AppendTextFrame(buf_, Message);
}

TWSFrameBuffer::~TWSFrameBuffer() {
  // Swapping with a temporary releases the memory; clear() would keep the capacity.
  if (buf_.capacity() > kKeptFrameBuffer) std::string().swap(buf_);
}

std::string& TWSFrameBuffer::Buffer() {
  thread_local std::string buf;
  return buf;
}

// The code goes high byte first: 4001 is sent as 0x0F, 0xA1.
std::string WSEncodeCloseFrame(uint16_t Code) {
  std::string out;
  out += static_cast<char>(0x88);
  out += static_cast<char>(0x02);
  out += static_cast<char>(Code >> 8);
  out += static_cast<char>(Code & 0xFF);
  return out;
}

void WSWriteFrame(TConnContext* Context, std::string_view Message) {
  if (Context == nullptr || Message.empty()) return;
  // The temporary lives until the full statement ends, so its bytes stay valid throughout Write.
  Context->Connection.Write(TWSFrameBuffer(Message).Bytes());
}

void SendCloseFrame(TConnContext* Context, uint16_t Code) {
  if (Context == nullptr) return;
  Context->Connection.Write(WSEncodeCloseFrame(Code));
}
