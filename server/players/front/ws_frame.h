// The server's own WebSocket frames: a small subset of RFC 6455.
//
// Client frames (read, at most one per execute pass):
//   byte 0   FIN, RSV1-3 (not examined), opcode (low 4 bits); only 1 (text)
//            is accepted, anything else is a frame error once its payload
//            has been consumed
//   byte 1   MASK bit (must be set, else a frame error at once), length
//            0..125, 126 (16-bit length follows) or 127 (64-bit length follows)
//   length   network byte order; above 65536 is a frame error at once
//   mask     4 bytes; payload byte i is XORed with mask byte i mod 4
// Every byte is read with the read time-out (10000 ms); a stall ends the
// connection. On a connection served by the event loops nothing waits: a
// frame not yet whole stays buffered (nothing is read) and the loop keeps
// the time-outs (ws_loop.h).
//
// Server frames: 0x81 (FIN, text), the length in the shortest form (up to 125
// in the byte itself, up to 65535 as 126 + 16 bits, above as 127 + 64 bits),
// the payload unmasked; never fragmented. A close frame is 0x88, 0x02 and the
// 16-bit code, without a reason text. Each frame goes out in one write.
//
// Thread safety: reading belongs to the connection's thread; writes may come
// from any thread (TNetConnection serialises whole writes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TNetConnection;
struct TConnContext;

inline constexpr size_t kWSMaxClientPayload = 65536;
inline constexpr int kWSReadTimeoutMs = 10000;
// A whole frame, from its first byte: a client sending a byte now and then
// (each within the read time-out) cannot hold the connection for ever.
// FrontDeadlines().wsFrameMs (front_deadlines.h) is this value.
inline constexpr int kWSFrameTimeoutMs = 20000;
int WSFrameDeadlineMs();

enum class TWSRead {
  None,    // nothing waiting (or an empty text frame)
  Text,    // one text frame read
  Error,   // a frame error: the caller waits 1000 ms and closes
  Closed,  // the peer closed or a read timed out: the connection ends
};

// Reads at most one client frame; `Text` receives a text frame's payload.
// Each wait for more bytes takes at most kWSReadTimeoutMs, and the whole
// frame at most FrameTimeoutMs from its first byte (else Closed).
TWSRead WSReadFrame(TNetConnection& Connection, std::string& Text, int FrameTimeoutMs = WSFrameDeadlineMs());

// How many buffered bytes WSReadFrame needs to answer without waiting for
// more: the whole frame, or as much as shows it is a frame error.
size_t WSFrameBytesNeeded(std::string_view Buffered);

// The bytes of one server text frame and of one close frame.
std::string WSEncodeTextFrame(std::string_view Message);
// The header of a server text frame of Length bytes (the text follows it).
std::string WSTextFrameHeader(size_t Length);
std::string WSEncodeCloseFrame(uint16_t Code);

// One server text frame built in the calling thread's own buffer, which is
// reused from frame to frame (a text sent costs no allocation). One at a
// time per thread: the bytes are valid while the object lives.
class TWSFrameBuffer {
 public:
  explicit TWSFrameBuffer(std::string_view Message);
  ~TWSFrameBuffer();
  TWSFrameBuffer(const TWSFrameBuffer&) = delete;
  TWSFrameBuffer& operator=(const TWSFrameBuffer&) = delete;
  std::string_view Bytes() const { return buf_; }

 private:
  static std::string& Buffer();
  std::string& buf_;
};

// Writes one text frame; failures are swallowed. Nothing for an empty
// message or a missing connection.
void WSWriteFrame(TConnContext* Context, std::string_view Message);
// Writes one close frame; failures are swallowed.
void SendCloseFrame(TConnContext* Context, uint16_t Code);
