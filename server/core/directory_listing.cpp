/*
 * Posts the server's state to the directory from background threads. StartListing applies the
 * rules for skipping a post, takes a ticket and starts a thread, which waits for its turn, gathers
 * the facts, sends the form and records the outcome in GlobalVar. Since the facts are gathered
 * only when the turn comes, a queued post reports the state at sending, not at the request. Later
 * starts reap finished threads, and StopListingThreads joins the rest.
 */
#include "server/core/directory_listing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "platform/http_client/http_client.h"
#include "platform/process/process.h"
#include "platform/threads/threads.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/core/version.h"

namespace {

constexpr uint32_t kRefreshMs = 30000;

// Posts leave strictly in ticket order.
std::mutex g_orderMutex;
std::condition_variable g_orderCv;
uint64_t g_nextTicket = 0;
// The ticket whose post may run now, guarded by g_orderMutex like g_nextTicket; each thread raises
// it by one when its post is over.
uint64_t g_serving = 0;

// Tracked threads: finished ones are reaped by the next start.
struct TrackedThread {
  std::jthread thread;
  // Guarded by g_threadsMutex. The thread sets it as its last step, so the join in ReapLocked
  // waits only for the thread to unwind.
  bool done = false;
};
std::atomic<int> g_onlinePending{0};  // online posts queued or in flight
std::mutex g_threadsMutex;
std::list<TrackedThread> g_threads;

TListingFacts CurrentFacts() {
  TListingFacts f;
  f.URLDec = GlobalVar.URLDec();
  f.URLEnc = GlobalVar.URLEnc();
  f.URLSalt = GlobalVar.URLSalt();
  f.URLCRC = GlobalVar.URLCRC();
  const TServerHooks& h = ServerHooks();
  int open = 0, hidden = 0;
  CountOpenRingGames(open, hidden);
  f.OpenRing = open + hidden;
  open = hidden = 0;
  CountOpenTournaments(open, hidden);
  f.OpenTrny = open + hidden;
  f.Logins = h.LoginCount ? h.LoginCount() : 0;
  f.MaxSessions = Setting::MaxSessions.sValue();
  f.SitePassword = Setting::SitePassword.sValue();
  f.SiteName = Setting::SiteName.sValue();
  f.SiteDescription = Setting::SiteDescription.sValue();
  return f;
}

void ListingBody(bool Show) {
  NameThread("DV_Listing");
  try {
    std::string body = BuildListingForm(CurrentFacts(), Show);
    THttpClientOptions options = DefaultHttpClientOptions();
    options.connectTimeoutMs = 10000;
    options.readTimeoutMs = 15000;
    options.followRedirects = true;  // the directory may move its endpoint
    THttpClient client(options);
    std::string error, answer;
    // A failed post replaces the answer with an error text, which is not "Ok" and so reaches the
    // error log below, as does any other reply from the directory.
    if (!client.PostFormText(DirectoryURL(), body, error, &answer))
      answer = std::string("Error updating ") + kDirectoryName + " database (" + error + ")";
    if (answer == "Ok") {
      LogData.AddEvent("Listing", std::string("Update ") + kDirectoryName);
      GlobalVar.SetListed(Show);
    } else {
      LogData.AddError(answer);
    }
    // Also set after a failed online post, which therefore delays the next one too; the 0 after an
    // offline post lets the next online post go at once.
    GlobalVar.SetLastRefresh(Show ? TickCount() : 0);
  } catch (const std::exception& e) {
    LogData.AddError(std::string("ListingThread error: ") + e.what());
    LogData.AddError(std::string("ListingThread stack trace ") + kDVVersion + ": " + CurrentCallStack());
  }
}

void ReapLocked() {
  for (auto it = g_threads.begin(); it != g_threads.end();) {
    if (it->done) {
      it->thread.join();
      it = g_threads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

std::string DirectoryURL() {
  if (const char* u = std::getenv("DV_DIRECTORY_URL"); u != nullptr && *u != '\0') return u;
  return "http://directory.dorvik7.invalid/servers";
}

std::string BuildListingForm(const TListingFacts& Facts, bool Show) {
  std::string b = "Command=SetServer&URL=" + Facts.URLDec;
  if (Show) {
    std::string type;
    if (Facts.OpenRing > 0 && Facts.OpenTrny > 0) type = "Both";
    else if (Facts.OpenRing > 0) type = "Ring";
    else if (Facts.OpenTrny > 0) type = "Tourney";
    b += "&TType=" + type;
    b += "&Log=" + std::to_string(Facts.Logins);
    b += "&Max=" + Facts.MaxSessions;
    b += std::string("&PW=") + (Facts.SitePassword.empty() ? "No" : "Yes");
    b += "&Server=" + URLEncode(std::string("Dorvik ") + kDVVersion);
    b += "&SiteInfo=" + URLEncode(Facts.SiteDescription);
    b += "&SiteName=" + URLEncode(Facts.SiteName);
    b += "&Status=Online";
    b += "&URLEnc=" + Facts.URLEnc;
    b += "&URLSalt=" + Facts.URLSalt;
    b += "&URLCRC=" + Facts.URLCRC;
  } else {
    b += "&Status=Offline";
  }
  b += std::string("&Version=") + kDVVersion;
  return b;
}

void StartListing(bool Show) {
  if (Show) {
    uint32_t last = GlobalVar.LastRefresh();
    // A post that ended at tick 100000 blocks a call at 129999 but not one at 130000.
    if (last != 0 && TickDiff(TickCount(), last) < kRefreshMs) return;
  }
  if (!GlobalVar.Running()) return;
  if (Show && !Setting::DirListing.bValue()) return;
  // Offline goes when listed, and also when an online post is queued or in
  // flight: that post would list the server after the stop.
  if (!Show && !GlobalVar.Listed() && g_onlinePending.load() == 0) return;

  // Held until slot->thread is assigned: the new thread needs this mutex to set done, so its slot
  // cannot be reaped half-filled.
  std::lock_guard<std::mutex> lock(g_threadsMutex);
  ReapLocked();
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> order(g_orderMutex);
    ticket = g_nextTicket++;
  }
  g_threads.emplace_back();
  // List elements keep their address when others are erased or the list is swapped, so the thread
  // can hold this pointer.
  TrackedThread* slot = &g_threads.back();
  if (Show) ++g_onlinePending;
  slot->thread = std::jthread([Show, ticket, slot] {
    {
      std::unique_lock<std::mutex> order(g_orderMutex);
      g_orderCv.wait(order, [&] { return g_serving == ticket; });
    }
    ListingBody(Show);
    if (Show) --g_onlinePending;
    {
      std::lock_guard<std::mutex> order(g_orderMutex);
      ++g_serving;
    }
    // Wakes all waiters, since each waits for its own ticket and a single wake-up could reach one
    // whose turn has not come.
    g_orderCv.notify_all();
    ForgetThreadName();
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    slot->done = true;
  });
}

void StopListingThreads() {
  std::list<TrackedThread> threads;
  {
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    // Moved out under the mutex but joined without it: each thread locks the same mutex before it
    // ends, so joining under the lock would deadlock.
    threads.swap(g_threads);
  }
  for (auto& t : threads)
    if (t.thread.joinable()) t.thread.join();
}
