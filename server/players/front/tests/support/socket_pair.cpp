/*
 * Builds client WebSocket frames byte by byte and carries them to a server connection over a local
 * socket pair. Bytes written by Send reach Server, and what the server writes is taken off Client,
 * header first and then payload. Both ends are non-blocking, so one thread can play both sides:
 * Send drains the server when the socket is full, and reads poll before they receive.
 */
#include "server/players/front/tests/support/socket_pair.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "platform/net/connection.h"

std::string ClientFrame(unsigned opcode, bool masked, const std::string& payload, int lengthForm) {
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  size_t n = payload.size();
  int form = lengthForm ? lengthForm : (n <= 125 ? 7 : n <= 65535 ? 16 : 64);
  char m = masked ? static_cast<char>(0x80) : 0;
  if (form == 7) {
    f += static_cast<char>(m | static_cast<char>(n));
  } else if (form == 16) {
    f += static_cast<char>(m | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  } else {
    f += static_cast<char>(m | 127);
    // Highest byte first: 65536 gives 00 00 00 00 00 01 00 00. The 64-bit cast keeps a shift by 56
    // defined where size_t is narrower.
    for (int s = 56; s >= 0; s -= 8) f += static_cast<char>((static_cast<uint64_t>(n) >> s) & 0xFF);
  }
  const unsigned char key[4] = {0x37, 0xFA, 0x21, 0x3D};
  if (masked) f.append(reinterpret_cast<const char*>(key), 4);
  for (size_t i = 0; i < n; ++i) f += masked ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i];
  return f;
}

TSocketPair::TSocketPair() {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) != 0) throw std::runtime_error("socketpair");
  Server = std::make_unique<TNetConnection>(sv[0], "127.0.0.1", 1, "127.0.0.1", 2);
  Client = sv[1];
}

TSocketPair::~TSocketPair() { CloseClient(); }

void TSocketPair::CloseClient() {
  if (Client >= 0) ::close(Client);
  // The -1 makes the destructor's call harmless after a test has closed the client itself; the
  // number may by then belong to another descriptor.
  Client = -1;
}

void TSocketPair::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(Client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0)
      done += static_cast<size_t>(n);
    else
      Server->Fill(0);  // make room: the server side drains into its buffer
  }
}

bool TSocketPair::ReadExact(char* dst, size_t n, int timeoutMs) {
  size_t got = 0;
  while (got < n) {
    pollfd p{Client, POLLIN, 0};
    // The time-out covers each wait, not the whole read, so bytes that trickle in can take longer
    // in total.
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t r = ::recv(Client, dst + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool TSocketPair::ReadFrame(int& Opcode, std::string& Payload, int TimeoutMs) {
  unsigned char h[2];
  if (!ReadExact(reinterpret_cast<char*>(h), 2, TimeoutMs)) return false;
  Opcode = h[0] & 0x0F;
  uint64_t len = h[1] & 0x7F;
  if (len == 126 || len == 127) {
    unsigned char ext[8];
    size_t k = len == 126 ? 2 : 8;
    if (!ReadExact(reinterpret_cast<char*>(ext), k, TimeoutMs)) return false;
    len = 0;
    // The bytes 01 2C give 1 * 256 + 44 = 300.
    for (size_t i = 0; i < k; ++i) len = len << 8 | ext[i];
  }
  Payload.assign(len, '\0');
  return len == 0 || ReadExact(Payload.data(), len, TimeoutMs);
}

std::string TSocketPair::ReadText(int TimeoutMs) {
  int op = 0;
  std::string payload;
  // A frame with another opcode is consumed too, and is lost to the caller.
  if (!ReadFrame(op, payload, TimeoutMs) || op != 1) return {};
  return payload;
}

bool TSocketPair::Silent(int Ms) {
  pollfd p{Client, POLLIN, 0};
  // A closed server end also wakes poll, so it does not count as silence.
  return ::poll(&p, 1, Ms) == 0;
}
