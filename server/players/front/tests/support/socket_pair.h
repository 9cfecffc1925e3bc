// A connected socket pair for tests of the WebSocket path: the server's side
// is a real TNetConnection, the client's side a plain descriptor the test
// writes client frames to and reads server frames from.
#pragma once

#include <memory>
#include <string>

class TNetConnection;

// One client frame: FIN, opcode, the MASK bit when `masked` (fixed key), the
// length in `lengthForm` (7, 16 or 64; 0: the shortest), the payload.
std::string ClientFrame(unsigned opcode, bool masked, const std::string& payload, int lengthForm = 0);

class TSocketPair {
 public:
  TSocketPair();
  ~TSocketPair();
  TSocketPair(const TSocketPair&) = delete;
  TSocketPair& operator=(const TSocketPair&) = delete;

  // Writes bytes from the client side (draining the server's side into its
  // buffer when the socket is full).
  void Send(const std::string& bytes);
  void SendText(const std::string& text) { Send(ClientFrame(1, true, text)); }
  // Reads one server frame on the client side; false when none arrives
  // within TimeoutMs or the socket closed.
  bool ReadFrame(int& Opcode, std::string& Payload, int TimeoutMs = 1000);
  // Reads one text frame's payload ("" when none came in time).
  std::string ReadText(int TimeoutMs = 1000);
  // True when nothing arrives within Ms.
  bool Silent(int Ms = 50);
  void CloseClient();

  std::unique_ptr<TNetConnection> Server;
  int Client = -1;

 private:
  bool ReadExact(char* dst, size_t n, int timeoutMs);
};
