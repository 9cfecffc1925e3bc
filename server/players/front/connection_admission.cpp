// Connection admission and the idle sweep.
#include "server/players/front/connection_admission.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

#include "platform/net/connection.h"
#include "platform/process/process.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/host_address.h"
#include "server/core/ip_match.h"
#include "server/core/settings_table.h"
#include "server/players/front/client_address.h"
#include "server/players/front/connection_context.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {
// Records that outlive the registry (process exit) must not touch it.
std::atomic<bool> g_registry_alive{true};
}  // namespace

TConnectData ConnectData;

TConnectRec::TConnectRec(TConnContext* AContext, std::string AID, std::string AIP, std::string AProxy,
                         bool AisHTTP, bool AisAdmin)
    : Connection(AContext),
      ID(std::move(AID)),
      IP(std::move(AIP)),
      Proxy(std::move(AProxy)),
      LastTick(TickCount()),
      Killed(false),
      isHTTP(AisHTTP),
      isAdmin(AisAdmin),
      Key(AddressKey(IP)),
      Opened(Clock().NowMs()) {}

TConnectRec* TConnectRec::Create(TConnContext* AContext, std::string AID, std::string AIP, std::string AProxy,
                                 bool AisHTTP, bool AisAdmin) {
  auto* rec = new TConnectRec(AContext, std::move(AID), std::move(AIP), std::move(AProxy), AisHTTP, AisAdmin);
  if (AContext != nullptr) AContext->Data.reset(rec);
  return rec;
}

TConnectRec::~TConnectRec() {
  if (g_registry_alive.load()) ConnectData.RemoveConn(this);
}

TConnectData::~TConnectData() { g_registry_alive = false; }

bool TConnectData::IsWhitelisted(const std::string& IP) {
  std::string text = Setting::MaxWhitelist.sValue();
  size_t pos;
  while ((pos = text.find(", ")) != std::string::npos) text.replace(pos, 2, "\n");
  TStringList lines;
  lines.SetText(text);
  for (const std::string& line : lines)
    if (!line.empty() && MatchIP(IP, line)) return true;
  return false;
}

bool TConnectData::IsAdminWhitelisted(const std::string& IP) {
  std::string text = Trim(Setting::AdminWhitelist.sValue());
  size_t pos;
  while ((pos = text.find(", ")) != std::string::npos) text.replace(pos, 2, "\n");
  TStringList lines;
  lines.SetText(text);
  for (const std::string& line : lines) {
    std::string entry = Trim(line);
    if (!entry.empty() && MatchIP(IP, entry)) return true;
  }
  return false;
}

void TDoorGiveWays::Add(const std::string& Key, int64_t NowMs) {
  const int64_t period = NowMs / kDoorPeriodMs;
  auto it = counts_.find(Key);
  if (it == counts_.end()) {
    if (counts_.size() >= kDoorMaxKeys && period != prunedPeriod_) {
      prunedPeriod_ = period;
      std::erase_if(counts_, [period](const auto& kv) { return kv.second.period < period - 1; });
    }
    if (counts_.size() >= kDoorMaxKeys) return;
    it = counts_.emplace(Key, TCount{}).first;
  }
  TCount& c = it->second;
  if (c.period != period) {
    c.previous = c.period == period - 1 ? c.current : 0;
    c.current = 0;
    c.period = period;
  }
  ++c.current;
}

uint32_t TDoorGiveWays::Recent(std::string_view Key, int64_t NowMs) const {
  auto it = counts_.find(Key);
  if (it == counts_.end()) return 0;
  const int64_t period = NowMs / kDoorPeriodMs;
  const TCount& c = it->second;
  if (c.period == period) return c.current + c.previous;
  return c.period == period - 1 ? c.current : 0;
}

template <class Pick>
TConnectRec* TConnectData::GiveWay(const std::vector<TConnectRec*>& list, const TDoorGiveWays& gaveWay, Pick pick) {
  // The list is in arrival order: the first record seen of an address is
  // its oldest.
  struct Use {
    int64_t ms = 0;
    size_t first = 0;
  };
  std::unordered_map<std::string_view, Use> use;
  const int64_t now = Clock().NowMs();
  for (size_t i = 0; i < list.size(); ++i) {
    TConnectRec* r = list[i];
    if (!pick(r)) continue;
    auto [it, added] = use.try_emplace(r->Key);
    if (added) {
      it->second.first = i;
      it->second.ms = TDoorGiveWays::kGiveWayCostMs * gaveWay.Recent(r->Key, now);
    }
    it->second.ms += TDoorGiveWays::kGiveWayCostMs + std::max<int64_t>(0, now - r->Opened);
  }
  const Use* most = nullptr;
  for (const auto& [key, u] : use)
    if (most == nullptr || u.ms > most->ms || (u.ms == most->ms && u.first < most->first)) most = &u;
  return most == nullptr ? nullptr : list[most->first];
}

void TConnectData::Unlist(TConnectRec* Rec) {
  Rec->Listed = false;
  auto& list = Rec->isHTTP ? HTTPList : TCPList;
  auto it = std::find(list.begin(), list.end(), Rec);
  if (it != list.end()) list.erase(it);
  if (Rec->isAdmin && !Rec->isHTTP) --AdminsListed;
  if (Rec->AdminQuota) {
    Rec->AdminQuota = false;
    --AdminsCounted;
  }
}

int TConnectData::Add(std::vector<TConnectRec*>& list, int& rejects, int maxAll, int maxIP, TConnContext* AContext,
                      const std::string& ID, const std::string& IP, const std::string& Proxy, bool isHTTP,
                      bool isAdmin) {
  const std::string key = AddressKey(IP);
  const bool adminWS = isAdmin && !isHTTP;
  // Behind ProxyIPHeader the client names its own address: the socket's
  // (the proxy) must be on a list too.
  auto listed = [&](auto test) { return test(IP) && (Proxy.empty() || test(Proxy)); };
  // The whitelists may name hosts: they are consulted outside Lock, only
  // when a limit would refuse (then the counts are taken again), but at once
  // for an admin connection, whose quota they decide.
  bool white = false, adminExempt = false;
  if (adminWS) {
    white = listed([this](const std::string& a) { return IsWhitelisted(a); });
    adminExempt = white || listed([](const std::string& a) { return IsAdminWhitelisted(a); });
  }
  for (int pass = adminWS ? 1 : 0; pass < 2; ++pass) {
    if (pass == 1 && !adminWS) white = listed([this](const std::string& a) { return IsWhitelisted(a); });
    std::lock_guard lock(Lock);
    // An admin connection before its login is not counted at the server-wide
    // limit (players and idle sockets must not lock the operator out) but at
    // a small quota of its own, in all and per address, so no one address
    // can hold the admin path either.
    const bool quota = adminWS && !adminExempt;
    const int admins = isHTTP ? 0 : AdminsListed;
    const bool overAll = quota ? AdminsCounted >= kAdminPreLoginMax
                               : !isAdmin && maxAll > 0 && static_cast<int>(list.size()) - admins >= maxAll;
    bool overIP = false;
    if (maxIP > 0 || quota) {
      int count = 0, adminCount = 0;
      for (auto* r : list)
        if (r->Key == key) {
          ++count;
          if (r->AdminQuota) ++adminCount;
        }
      overIP = (maxIP > 0 && count >= maxIP) || (quota && adminCount >= kAdminPreLoginPerIP);
    }
    if ((overAll || overIP) && pass == 0) continue;  // ask the whitelist first
    // A full door: a stranger that has not identified itself gives way to
    // the newcomer (a WebSocket door only); none, and the newcomer is refused.
    TConnectRec* victim = nullptr;
    if (overAll && !white) {
      if (quota) victim = GiveWay(list, AdminGaveWay, [](const TConnectRec* r) { return r->AdminQuota; });
      else if (!isHTTP)
        victim = GiveWay(list, PlayerGaveWay, [](const TConnectRec* r) {
          return !r->isAdmin && !r->Identified.load(std::memory_order_acquire);
        });
      if (victim == nullptr) {
        ++rejects;
        return 1;
      }
    }
    if (overIP && !white) {
      ++rejects;
      return 2;
    }
    if (victim != nullptr) {
      // Remembered for its address: what it opens next goes first.
      (quota ? AdminGaveWay : PlayerGaveWay).Add(victim->Key, Clock().NowMs());
      Unlist(victim);
      victim->Evicted.store(true, std::memory_order_release);
      ++rejects;
      // Its owner closes it: a wake-up never waits (the sweep's shutdown
      // reaches a socket under this lock the same way).
      if (victim->Connection != nullptr) victim->Connection->Connection.Wake();
    }
    auto* rec = TConnectRec::Create(AContext, isHTTP ? "" : ID, IP, isHTTP ? "" : Proxy, isHTTP, isAdmin);
    list.push_back(rec);
    rec->Listed = true;
    if (adminWS) ++AdminsListed;
    if (quota) {
      rec->AdminQuota = true;
      ++AdminsCounted;
    }
    return 0;
  }
  return 0;  // not reached
}

int TConnectData::AddHTTP(TConnContext* AContext, const std::string& IP) {
  return Add(HTTPList, HTTPRejects, Setting::MaxHTTPConnections.iValue(), Setting::MaxHTTPConnectionsIP.iValue(),
             AContext, "", IP, "", true, false);
}

int TConnectData::AddTCP(TConnContext* AContext, const std::string& ID, const std::string& IP,
                         const std::string& Proxy, bool Admin) {
  return Add(TCPList, TCPRejects, Setting::MaxWSConnections.iValue(), Setting::MaxWSConnectionsIP.iValue(), AContext,
             ID, IP, Proxy, false, Admin);
}

void TConnectData::RemoveConn(TConnectRec* Rec) {
  std::lock_guard lock(Lock);
  if (!Rec->Listed) return;
  Unlist(Rec);
}

void TConnectData::AdminLoggedIn(TConnContext* AContext) {
  if (AContext == nullptr || AContext->Data == nullptr || !AContext->Data->isAdmin) return;
  RemoveConn(AContext->Data.get());
}

void TConnectData::Tick(std::vector<TConnectRec*>& list, TConnContext* AContext) {
  if (AContext == nullptr) return;
  TConnectRec* rec = AContext->Data.get();
  if (rec == nullptr) return;
  // Called for every message a session sends: no lock and no walk of the
  // list here.
  if (rec->Listed.load(std::memory_order_relaxed) && rec->isHTTP == (&list == &HTTPList))
    rec->LastTick.store(TickCount(), std::memory_order_relaxed);
}

void TConnectData::TickHTTP(TConnContext* AContext) { Tick(HTTPList, AContext); }
void TConnectData::TickTCP(TConnContext* AContext) { Tick(TCPList, AContext); }

int TConnectData::KillIdle(std::vector<TConnectRec*>& list) {
  int minutes = Setting::ConnectionSweep.iValue();
  if (minutes <= 0) return 0;
  uint32_t limit = static_cast<uint32_t>(minutes) * 60000u;
  std::lock_guard lock(Lock);
  uint32_t now = TickCount();
  int count = 0;
  for (size_t i = list.size(); i-- > 0;) {
    TConnectRec* rec = list[i];
    // An admin connection keeps its own times (its Ping, the login's).
    if (rec->isAdmin || TickDiff(now, rec->LastTick.load(std::memory_order_relaxed)) < limit) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    rec->Listed = false;
    rec->Killed = true;
    // Shut down, never close: the owning thread closes and frees the socket.
    if (rec->Connection != nullptr) rec->Connection->Connection.Shutdown();
    ++count;
  }
  return count;
}

int TConnectData::KillIdleHTTP() { return KillIdle(HTTPList); }
int TConnectData::KillIdleTCP() { return KillIdle(TCPList); }

int TConnectData::ClearHTTPRejects() {
  std::lock_guard lock(Lock);
  return std::exchange(HTTPRejects, 0);
}

int TConnectData::ClearTCPRejects() {
  std::lock_guard lock(Lock);
  return std::exchange(TCPRejects, 0);
}

int TConnectData::HTTPCount() {
  std::lock_guard lock(Lock);
  return static_cast<int>(HTTPList.size());
}

int TConnectData::TCPCount() {
  std::lock_guard lock(Lock);
  return static_cast<int>(TCPList.size());
}

TConnectionSweep TConnectData::Sweep() {
  TConnectionSweep s;
  s.HTTPSweeps = KillIdleHTTP();
  s.WSSweeps = KillIdleTCP();
  s.HTTPRejections = ClearHTTPRejects();
  s.WSRejections = ClearTCPRejects();
  return s;
}
