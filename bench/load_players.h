// Many player clients of one DVService, driven from one thread over epoll:
// the load programs' bots, table observers and idle lobby sessions.
//
// Every client completes the WebSocket handshake, Session, LoginRequest and
// Login (the client's hash exchange; every account shares one password and
// salt, so one inner hash serves all). Then by role:
//   - a bot opens its table and asks for its seat (RequestSeat, again every few seconds until
//     invited), buys in when invited (RSVP), and answers every Buttons packet
//     after a think time: Ready/Start-style buttons are clicked, a betting
//     turn mostly checks or calls, sometimes raises the minimum or folds;
//   - an observer opens its table (OpenTable) and keeps reading;
//   - a lobby session only reads (its packets past the login are dropped).
// The owner sees every packet of bots and observers (OnPacket) and every betting answer sent
// (OnAnswer), with the time it was read or sent.
//
// Thread-safety: none; one thread owns an instance and calls Poll.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_ws.h"

namespace dvload {

using LoadClock = std::chrono::steady_clock;

// A Console logs in at the admin path (its `player` the console user, the
// same password), sends `consoleInits`, opens its `table`'s view when it has
// one, and then only reads.
enum class TLoadRole { Bot, Observer, Lobby, Console };

struct TLoadClient {
  enum class Stage { Queued, Connecting, Handshake, Session, Salt, Login, Done, Failed };
  int fd = -1;
  Stage stage = Stage::Queued;
  TLoadRole role = TLoadRole::Lobby;
  std::string in, id, player, table;
  int seat = 0, pnum = 1;
  bool invited = false;
  LoadClock::time_point asked{};
};

class TLoadPlayers {
 public:
  // inner: SHA256Hex(password + salt); stored: the account's PasswordHash.
  TLoadPlayers(int wsPort, std::string inner, std::string stored, uint32_t seed, std::string buyIn)
      : inner_(std::move(inner)), stored_(std::move(stored)), buyIn_(std::move(buyIn)), rng_(seed) {
    ep_ = ::epoll_create1(0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(wsPort));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    request_ = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(wsPort) + "\r\nOrigin: http://127.0.0.1:" +
               std::to_string(wsPort) +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  }
  ~TLoadPlayers() {
    for (auto& c : clients_)
      if (c.fd >= 0) ::close(c.fd);
    ::close(ep_);
  }
  TLoadPlayers(const TLoadPlayers&) = delete;
  TLoadPlayers& operator=(const TLoadPlayers&) = delete;

  // 0: block in epoll_wait until a frame arrives; else look every so many ms.
  int readTickMs = 0;
  // Think time of a bot before it answers, in ms.
  int thinkMinMs = 200, thinkMaxMs = 900;
  // Logins in flight at once.
  int maxInFlight = 256;
  std::function<void(TLoadClient&, const std::string&, LoadClock::time_point)> OnPacket;
  // A betting answer other than a fold (one that the table answers with Bet).
  std::function<void(TLoadClient&, LoadClock::time_point)> OnAnswer;
  // The area snapshots every console asks for after its login.
  std::vector<std::string> consoleInits;

  int Add(const std::string& player, TLoadRole role, const std::string& table = "", int seat = 0) {
    TLoadClient c;
    c.player = player;
    c.role = role;
    c.table = table;
    c.seat = seat;
    clients_.push_back(std::move(c));
    return static_cast<int>(clients_.size()) - 1;
  }

  std::vector<TLoadClient>& Clients() { return clients_; }
  int LoggedIn() const { return loggedIn_; }
  int Failed() const { return failed_; }
  int Pending() const { return static_cast<int>(clients_.size()) - loggedIn_ - failed_; }
  int64_t Answers() const { return answers_; }
  // Bytes the lobby sessions read (and dropped) since their logins.
  int64_t LobbyBytes() const { return lobbyBytes_; }
  // WebSocket frames received by every client (the server's frames sent).
  int64_t FramesIn() const { return framesIn_; }
  // Frames the consoles received since their logins.
  int64_t ConsoleFrames() const { return consoleFrames_; }

  // One pass: opens queued clients, reads what arrived, sends what fell due.
  void Poll(int timeoutMs) {
    while (next_ < clients_.size() && inFlight_ < maxInFlight) Open(next_++);
    const auto now0 = LoadClock::now();
    if (!due_.empty()) {
      // Rounded up: a wait that ends before the answer is due only comes
      // back to wait again, so a thread would spin in zero waits for up to
      // a millisecond before each answer (over 200,000 waits a second, a
      // whole core), which is no blocking reader.
      const int ms = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(due_.top().at - now0).count());
      timeoutMs = std::max(0, std::min(timeoutMs, ms));
    }
    epoll_event ev[512];
    int n;
    if (readTickMs > 0) {
      // Reads at most every readTickMs: the server's sends meanwhile find
      // no thread asleep on these sockets, so they do not pay for waking
      // this process (on loopback the sender's system call does that work,
      // which a client across a network would never cost the server).
      n = ::epoll_wait(ep_, ev, 512, 0);
      if (n == 0 && timeoutMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, readTickMs)));
        n = ::epoll_wait(ep_, ev, 512, 0);
      }
    } else {
      n = ::epoll_wait(ep_, ev, 512, timeoutMs);
    }
    for (int i = 0; i < n; ++i) Event(ev[i].data.u32, ev[i].events);
    const auto now = LoadClock::now();
    while (!due_.empty() && due_.top().at <= now) {
      TDue d = due_.top();
      due_.pop();
      TLoadClient& c = clients_[d.client];
      if (c.stage != TLoadClient::Stage::Done) continue;
      Send(c, d.text);
      if (d.answer) {
        ++answers_;
        if (OnAnswer) OnAnswer(c, LoadClock::now());
      }
    }
    if (now - lastScan_ < std::chrono::milliseconds(500)) return;
    lastScan_ = now;
    for (size_t k = 0; k < clients_.size(); ++k) {
      TLoadClient& c = clients_[k];
      if (c.role == TLoadRole::Bot && c.stage == TLoadClient::Stage::Done && !c.invited &&
          now - c.asked > std::chrono::seconds(3))
        AskSeat(c);
    }
  }

 private:
  struct TDue {
    LoadClock::time_point at;
    uint32_t client;
    std::string text;
    bool answer;
    bool operator<(const TDue& o) const { return at > o.at; }
  };

  void Open(size_t idx) {
    TLoadClient& c = clients_[idx];
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (c.fd < 0) {
      c.stage = TLoadClient::Stage::Failed;
      ++failed_;
      return;
    }
    // As a browser's WebSocket: an answer leaves at once, never held back
    // behind an unacknowledged one.
    const int one = 1;
    ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(c.fd, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    c.stage = TLoadClient::Stage::Connecting;
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN;
    ev.data.u32 = static_cast<uint32_t>(idx);
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &ev);
    ++inFlight_;
  }

  void Fail(TLoadClient& c) {
    if (c.stage != TLoadClient::Stage::Done) --inFlight_;
    else --loggedIn_;
    c.stage = TLoadClient::Stage::Failed;
    ++failed_;
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
  }

  void SendText(TLoadClient& c, const std::string& json) {
    const std::string f = Frame(json);
    ::send(c.fd, f.data(), f.size(), MSG_NOSIGNAL);
  }

  void Command(TLoadClient& c, const std::string& command, const std::string& more = "") {
    SendText(c, "{\"Command\":\"" + command + "\",\"SessionID\":\"" + c.id + "\"" + more + "}");
  }

  // A message of the session: ID and the next packet number added.
  void Send(TLoadClient& c, const std::string& body) {
    SendText(c, "{\"ID\":\"" + c.id + "\",\"PNum\":\"" + std::to_string(++c.pnum) + "\"," + body + "}");
  }

  void Later(uint32_t idx, const std::string& body, bool answer) {
    const int ms = thinkMinMs + static_cast<int>(rng_() % static_cast<uint32_t>(thinkMaxMs - thinkMinMs + 1));
    // The packet number is taken when it is sent, so numbers keep rising.
    due_.push({LoadClock::now() + std::chrono::milliseconds(ms), idx, body, answer});
  }

  std::string TableFields(const TLoadClient& c) const { return "\"Table\":\"" + c.table + "\",\"Type\":\"R\""; }

  void AskSeat(TLoadClient& c) {
    c.asked = LoadClock::now();
    Send(c, "\"Response\":\"RequestSeat\"," + TableFields(c) + ",\"Seat\":\"" + std::to_string(c.seat) +
                "\",\"Password\":\"\"");
  }

  void Event(uint32_t idx, uint32_t events) {
    TLoadClient& c = clients_[idx];
    if (c.stage == TLoadClient::Stage::Failed) return;
    if (c.stage == TLoadClient::Stage::Connecting && (events & EPOLLOUT)) {
      const std::string request = c.role == TLoadRole::Console ? "GET /admin" + request_.substr(5) : request_;
      ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
      c.stage = TLoadClient::Stage::Handshake;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = idx;
      ::epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
    }
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    char buf[65536];
    for (;;) {
      ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        Fail(c);
        return;
      }
      if (r < 0) break;
      // A lobby session past its login only reads, as an idle browser does.
      if (c.stage == TLoadClient::Stage::Done && c.role == TLoadRole::Lobby) {
        lobbyBytes_ += r;
        c.in.append(buf, static_cast<size_t>(r));
        framesIn_ += SkipFrames(c.in);
        continue;
      }
      if (c.stage == TLoadClient::Stage::Done && c.role == TLoadRole::Console) {
        c.in.append(buf, static_cast<size_t>(r));
        consoleFrames_ += SkipFrames(c.in);
        continue;
      }
      c.in.append(buf, static_cast<size_t>(r));
      if (r < static_cast<ssize_t>(sizeof buf)) break;
    }
    const auto at = LoadClock::now();
    if (c.stage == TLoadClient::Stage::Handshake) {
      size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) return;
      if (c.in.rfind("HTTP/1.1 101", 0) != 0) {
        Fail(c);
        return;
      }
      c.in.erase(0, end + 4);
      if (c.role == TLoadRole::Console) {
        c.stage = TLoadClient::Stage::Salt;
        Command(c, "AdminLoginRequest", ",\"UserName\":\"" + c.player + "\"");
      } else {
        c.stage = TLoadClient::Stage::Session;
        SendText(c, "{\"Response\":\"Session\",\"PC\":\"PC-" + c.player +
                      "\",\"Version\":\"7.19\",\"Language\":\"0\",\"SitePassword\":\"\",\"PNum\":\"1\"}");
      }
    }
    for (const std::string& m : Frames(c.in)) {
      ++framesIn_;
      Packet(idx, m, at);
    }
  }

  void Packet(uint32_t idx, const std::string& m, LoadClock::time_point at) {
    TLoadClient& c = clients_[idx];
    const std::string cmd = Field(m, "Command");
    if (c.role == TLoadRole::Console) return ConsolePacket(c, cmd, m);
    switch (c.stage) {
      case TLoadClient::Stage::Session:
        if (cmd == "Session") {
          c.id = Field(m, "ID");
          c.stage = TLoadClient::Stage::Salt;
          Send(c, "\"Response\":\"LoginRequest\",\"Player\":\"" + c.player + "\"");
        }
        return;
      case TLoadClient::Stage::Salt:
        if (cmd == "LoginSalt") {
          c.stage = TLoadClient::Stage::Login;
          Send(c, "\"Response\":\"Login\",\"Player\":\"" + c.player + "\",\"Hash\":\"" + inner_ +
                      "\",\"NextHash\":\"" + stored_ + "\"");
        } else if (cmd == "Login") {
          Fail(c);
        }
        return;
      case TLoadClient::Stage::Login:
        if (cmd != "Login") return;
        if (Field(m, "Status") != "Ok") {
          Fail(c);
          return;
        }
        c.stage = TLoadClient::Stage::Done;
        --inFlight_;
        ++loggedIn_;
        // A bot opens its table as the browser does before taking a seat.
        if (c.role != TLoadRole::Lobby) Send(c, "\"Response\":\"OpenTable\"," + TableFields(c));
        if (c.role == TLoadRole::Bot) AskSeat(c);
        return;
      case TLoadClient::Stage::Done:
        break;
      default:
        return;
    }
    if (OnPacket) OnPacket(c, m, at);
    if (c.role != TLoadRole::Bot) return;
    if (cmd == "Invite") {
      c.invited = true;
      Send(c, "\"Response\":\"RSVP\"," + TableFields(c) + ",\"BuyIn\":\"" + buyIn_ + "\",\"AutoRebuy\":\"No\"");
    } else if (cmd == "Buttons" && Field(m, "Table") == c.table) {
      c.invited = true;
      const std::string b1 = Field(m, "Button1"), b2 = Field(m, "Button2"), b3 = Field(m, "Button3");
      if (b1 != "Fold") {  // not a betting turn: Ready, Start and the like
        const std::string click = b2.empty() ? b1 : b2;
        if (!click.empty())
          Later(idx, "\"Response\":\"Button\"," + TableFields(c) + ",\"Button\":\"" + click + "\",\"Amount\":\"0\"",
                false);
        return;
      }
      const int r = static_cast<int>(rng_() % 100);
      const bool facing = MoneyUnits(Field(m, "Call")) > 0;
      if (!b3.empty() && r < 12)
        Later(idx,
              "\"Response\":\"Button\"," + TableFields(c) + ",\"Button\":\"" + b3 + "\",\"Amount\":\"" +
                  Field(m, "MinRaise") + "\"",
              true);
      else if (facing && r < 30)
        Later(idx, "\"Response\":\"Button\"," + TableFields(c) + ",\"Button\":\"Fold\",\"Amount\":\"0\"", false);
      else
        Later(idx,
              "\"Response\":\"Button\"," + TableFields(c) + ",\"Button\":\"" + (b2.empty() ? "Check" : b2) +
                  "\",\"Amount\":\"0\"",
              true);
    }
  }

  // The console's login; a refusal (AdminMessage) fails it.
  void ConsolePacket(TLoadClient& c, const std::string& cmd, const std::string& m) {
    if (cmd == "AdminMessage" && c.stage != TLoadClient::Stage::Done) return Fail(c);
    if (c.stage == TLoadClient::Stage::Salt && cmd == "AdminLoginSalt") {
      c.id = Field(m, "SessionID");
      c.stage = TLoadClient::Stage::Login;
      Command(c, "AdminLogin",
              ",\"UserName\":\"" + c.player + "\",\"Hash\":\"" + inner_ + "\",\"NextHash\":\"" + stored_ + "\"");
    } else if (c.stage == TLoadClient::Stage::Login && cmd == "AdminLogin") {
      c.stage = TLoadClient::Stage::Done;
      --inFlight_;
      ++loggedIn_;
      for (const std::string& init : consoleInits) Command(c, init);
      if (!c.table.empty()) Command(c, "RingGamesView", ",\"Action\":\"Open\",\"Table\":\"" + c.table + "\"");
    }
  }

  std::string inner_, stored_, buyIn_, request_;
  std::mt19937 rng_;
  int ep_ = -1;
  sockaddr_in to_{};
  std::vector<TLoadClient> clients_;
  size_t next_ = 0;
  int inFlight_ = 0, loggedIn_ = 0, failed_ = 0;
  int64_t answers_ = 0;
  int64_t lobbyBytes_ = 0;
  int64_t framesIn_ = 0;
  int64_t consoleFrames_ = 0;
  LoadClock::time_point lastScan_{};
  std::priority_queue<TDue> due_;
};

}  // namespace dvload
