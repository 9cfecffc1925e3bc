// Connection admission: counts the open HTTP connections and the open player
// WebSocket connections, in total and per client address, refuses new ones
// at the configured limits, counts refusals for the per-minute report, and
// ends connections that stayed silent too long.
//
// Settings read: MaxHTTPConnections, MaxHTTPConnectionsIP, MaxWSConnections,
// MaxWSConnectionsIP (0 switches a check off), MaxWhitelist (exempt from all
// four), ConnectionSweep (minutes; 0 switches the sweep off).
//
// Admin WebSocket connections: before its login an admin connection is
// anybody's. It counts at its address's limit (MaxWSConnectionsIP) and at a
// small quota of its own (kAdminPreLoginMax in all, kAdminPreLoginPerIP per
// address), never at MaxWSConnections, so neither players nor idle sockets
// can lock the operator out and no one address can hold the admin path. A
// connection from an address on the admin whitelist (AdminWhitelist) or the
// connection whitelist (MaxWhitelist) is not counted at that quota. A
// logged-in console is exempt from every limit (AdminLoggedIn).
//
// A full door refuses no newcomer while strangers hold it: when the admin
// quota, or MaxWSConnections for a player, is full, a connection that has
// not identified itself (an admin one before its login, a player one before
// its session) gives way: it leaves the counts at once (counted as a
// refusal) and is marked Evicted and woken; its own thread or loop closes it
// with code 4001. Only a door full of players and consoles refuses.
//
// Which one gives way is chosen by what its address did, not by how many
// addresses the strangers spread over. Each door remembers, per address
// key, how many of its connections gave way there in the last one to two
// minutes (TDoorGiveWays). An address's use of the door is
// kGiveWayCostMs for each of those and for each unidentified connection it
// holds there, plus the time those connections have been waiting; the
// oldest connection of the address that used the door most gives way.
// Strangers who hold a door past its size must reopen what it closes, and
// every reopened socket comes from an address that has already given way, so
// it goes before a newcomer who waits (an operator reading the console's
// form, a player before his session), however many addresses the strangers
// have and however often the newcomer reloaded his page. Strangers who sit
// on their sockets go by the time they have held them, before a newcomer who
// came after them. Limits: strangers who use a fresh address for every
// socket look like newcomers (the oldest of those goes first); a console
// pushed out once (open when the strangers came) counts that give-way, and
// its retries can go again while the strangers' waiting sockets are fresher.
//
// Every per-address count takes an IPv6 address by its /64 (AddressKey).
//
// Thread safety: TConnectData's one lock guards both lists and both refusal
// counts; every method but the ticks takes it (a record's LastTick and
// Listed are atomic). Listener connection threads, session senders
// and the timer thread call in at the same time. A TConnectRec is owned by its
// connection's context; its destructor removes it from the registry under the
// lock, so a record in a list is always alive. The sweep never closes another
// thread's socket: it shuts it down, and the owning thread closes and frees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/core/server_hooks.h"

struct TConnContext;

// Admin WebSocket connections not yet logged in: at most this many in all,
// and this many from one address.
inline constexpr int kAdminPreLoginMax = 32;
inline constexpr int kAdminPreLoginPerIP = 8;

// The connections of one door that gave way, per address key, in the
// current and the previous period of kDoorPeriodMs: Recent answers those of
// the last one to two periods. At most kDoorMaxKeys keys are kept (stale
// ones are dropped once a period when the table is full; a key beyond that
// is not counted).
//
// Thread safety: none of its own; TConnectData keeps one per door under
// its Lock.
class TDoorGiveWays {
 public:
  static constexpr int64_t kDoorPeriodMs = 60000;
  // What one give-way, or one connection held, weighs against the time an
  // address's connections have waited.
  static constexpr int64_t kGiveWayCostMs = 5000;
  static constexpr size_t kDoorMaxKeys = 65536;
  void Add(const std::string& Key, int64_t NowMs);
  uint32_t Recent(std::string_view Key, int64_t NowMs) const;
  size_t Keys() const { return counts_.size(); }

 private:
  struct TCount {
    int64_t period = 0;
    uint32_t current = 0, previous = 0;
  };
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, TCount, THash, std::equal_to<>> counts_;
  int64_t prunedPeriod_ = -1;
};

class TConnectRec {
 public:
  // Fills the fields (LastTick = now) and stores itself in the context's data
  // slot (replacing what was there).
  static TConnectRec* Create(TConnContext* AContext, std::string AID, std::string AIP, std::string AProxy,
                             bool AisHTTP, bool AisAdmin);
  // Removes itself from ConnectData unless admin or killed by the sweep.
  ~TConnectRec();
  TConnectRec(const TConnectRec&) = delete;
  TConnectRec& operator=(const TConnectRec&) = delete;

  TConnContext* Connection;
  std::string ID;     // written by the owning thread only before the session exists
  std::string IP;
  std::string Proxy;
  // Written by every text the connection sends, from its own thread: kept
  // apart from ConnectData's lock, which the sweep and admissions take.
  std::atomic<uint32_t> LastTick;
  bool Killed;        // guarded by ConnectData's lock
  // In its list (HTTP or TCP by isHTTP), so a tick finds it without a walk
  // of thousands of records. Written under ConnectData's lock; a tick reads
  // it without (a tick that races the sweep leaves a tick nobody reads).
  std::atomic<bool> Listed = false;
  bool isHTTP;
  bool isAdmin;
  // The address the per-address limits count (AddressKey of IP).
  std::string Key;
  // When it was admitted (Clock().NowMs()).
  int64_t Opened;
  // Set by the owning thread once the connection has identified itself (a
  // player's session bound); such a connection never gives way to another.
  std::atomic<bool> Identified = false;
  // Set under ConnectData's lock when the connection gave way to a newcomer:
  // it has left the counts, and its owner closes it at its next pass.
  std::atomic<bool> Evicted = false;
  // Counted at the admin pre-login quota. Guarded by ConnectData's lock.
  bool AdminQuota = false;

 private:
  TConnectRec(TConnContext* AContext, std::string AID, std::string AIP, std::string AProxy, bool AisHTTP,
              bool AisAdmin);
};

class TConnectData {
 public:
  TConnectData() = default;
  ~TConnectData();
  TConnectData(const TConnectData&) = delete;
  TConnectData& operator=(const TConnectData&) = delete;

  // 0 admitted (a record is listed and stored in the context), 1 refused by
  // the server-wide limit, 2 by the per-address limit (no record).
  // HTTP counts the socket's peer address: `IP` must be that address.
  int AddHTTP(TConnContext* AContext, const std::string& IP);
  // An admin WebSocket connection (`Admin`) counts at its address's limit
  // and the admin quota until its login; its record says isAdmin.
  int AddTCP(TConnContext* AContext, const std::string& ID, const std::string& IP, const std::string& Proxy,
             bool Admin = false);
  void RemoveConn(TConnectRec* Rec);
  // The admin connection of AContext has logged in: its record leaves the
  // counts (nothing for any other connection).
  void AdminLoggedIn(TConnContext* AContext);
  void TickHTTP(TConnContext* AContext);
  void TickTCP(TConnContext* AContext);
  int KillIdleHTTP();
  int KillIdleTCP();
  int ClearHTTPRejects();
  int ClearTCPRejects();
  bool IsWhitelisted(const std::string& IP);
  // Whether IP is named by an entry of a non-empty AdminWhitelist.
  static bool IsAdminWhitelisted(const std::string& IP);

  // Counted records (tests, status).
  int HTTPCount();
  int TCPCount();

  // The timer's per-minute sweep: kills idle HTTP and WebSocket connections
  // and takes and zeroes both refusal counts (the timer writes the lines).
  TConnectionSweep Sweep();

 private:
  // The connection that gives way to a newcomer: among the records `pick`
  // accepts, the oldest of the address that used the door most (its
  // give-ways there, the records it holds and their time); null when none.
  template <class Pick>
  TConnectRec* GiveWay(const std::vector<TConnectRec*>& list, const TDoorGiveWays& gaveWay, Pick pick);
  // Takes the record out of its list (under Lock).
  void Unlist(TConnectRec* Rec);
  int Add(std::vector<TConnectRec*>& list, int& rejects, int maxAll, int maxIP, TConnContext* AContext,
          const std::string& ID, const std::string& IP, const std::string& Proxy, bool isHTTP, bool isAdmin);
  int KillIdle(std::vector<TConnectRec*>& list);
  void Tick(std::vector<TConnectRec*>& list, TConnContext* AContext);

  std::mutex Lock;
  // Guarded by Lock.
  std::vector<TConnectRec*> HTTPList;
  std::vector<TConnectRec*> TCPList;
  int HTTPRejects = 0;
  int TCPRejects = 0;
  int AdminsListed = 0;   // admin records in TCPList (not yet logged in)
  int AdminsCounted = 0;  // of those, the ones counted at the admin quota
  // Give-ways at the admin quota and at MaxWSConnections.
  TDoorGiveWays AdminGaveWay;
  TDoorGiveWays PlayerGaveWay;
};

// The one registry; lives for the whole process.
extern TConnectData ConnectData;
