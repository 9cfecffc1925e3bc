// The execute pass and the disconnect event of player connections (see
// player_execute.h for the steps).
//
// Connection lifetime: the connection and its context belong to the thread
// that serves it (its loop thread, ws_loop.h). A session reaches them only
// through its TSessionLink, which is stored in Context.Session as well; this
// file detaches the link before it closes the socket and in PlayerDisconnect,
// before the context goes, so a session that outlives its connection never
// writes to a closed or reused descriptor.
#include "server/players/session/player_execute.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/net/connection.h"
#include "platform/net/worker_pool.h"
#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/core/ip_match.h"
#include "server/core/language_table.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/players/front/client_address.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/ws_frame.h"
#include "server/players/front/ws_loop.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_index.h"
#include "server/players/stores/blacklist.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

std::mutex g_dispatchMu;
std::shared_ptr<const TPacketDispatcher> g_dispatch;  // guarded by g_dispatchMu

std::shared_ptr<const TPacketDispatcher> Dispatcher() {
  std::lock_guard lock(g_dispatchMu);
  return g_dispatch;
}

TSessionLinkPtr ContextLink(TConnContext& Context) {
  return std::dynamic_pointer_cast<TSessionLink>(Context.Session);
}

// A new link for this context, stored in it (the previous one detached).
TSessionLinkPtr BindLink(TConnContext& Context) {
  if (auto old = ContextLink(Context)) old->Detach();
  Context.Connection.EnableWake();
  auto link = std::make_shared<TSessionLink>(&Context);
  Context.Session = link;
  return link;
}

// Step 7: wait 1000 ms, close and discard the input. The link stays bound:
// the disconnect that follows reaches the session through it (marks it
// disconnected, logs it) and detaches it then; a closed connection takes no
// write meanwhile.
void RefuseAndClose(TConnContext& Context) {
  if (LingerOnLoop(Context, 1000)) return;  // a loop pauses by a timer, not by sleeping
  Clock().SleepMs(1000);
  Context.Connection.Close();
  Context.Connection.DiscardInput();
  Context.Done = true;
}

// The waits a handler asked for during one pass.
struct TPassWaits {
  int holdMs = -1;
  std::function<void()> then;
  int closeMs = -1;
};

thread_local TPassWaits* t_waits = nullptr;

// Keeps the handler's waits while it runs (the previous scope comes back).
class TPassScope {
 public:
  explicit TPassScope(TPassWaits& W) : prev_(std::exchange(t_waits, &W)) {}
  ~TPassScope() { t_waits = prev_; }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

 private:
  TPassWaits* prev_;
};

using TSessionHold = std::shared_ptr<DVHandle<TPlayerSession>>;

// On the loop thread: the kept waits become the loop's timers. The message's
// session is held until the wait ends, as the pass that waited held it (a
// session that left the list goes then, and its going ends the socket).
void ApplyWaits(TConnContext& Context, TPassWaits& W, TSessionHold Keep) {
  const int ms = W.closeMs >= 0 ? W.closeMs : W.holdMs;
  if (ms < 0) return;
  Context.HoldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (W.closeMs >= 0) {
    TConnContext* c = &Context;  // the hold ends before the context goes
    Context.AfterHold = [c, Keep] {
      c->Connection.Close();
      c->Connection.DiscardInput();
      c->Done = true;
    };
  } else {
    Context.AfterHold = [then = std::move(W.then), Keep] {
      if (then) then();
    };
  }
}

// Whether a blacklist entry's address is a host name (matching it may ask
// DNS).
bool BlacklistMayLookUp() {
  for (int i = 0, n = BlacklistEntries.Count(); i < n; ++i) {
    auto e = BlacklistEntries.GetIndexObject<TBlacklistData>(i);
    if (e && PatternNeedsLookup(e->IP())) return true;
  }
  return false;
}

// Handlers that may wait on the world outside this server (the self-service
// forms that change Accounts.db wait for its file; OpenTable may wait for
// the table's thread to build its snapshot, and the player's next message,
// a seat request, must find the table open). Session's only
// such wait is the blacklist's name look-up: without a host-name entry it
// runs on the loop, sparing every connection a round trip through the pool.
bool MayWait(const std::string& Response) {
  static const char* const kNames[] = {"Login",         "Transactions",  "NewAccount",   "ChangeAccount",
                                       "ResendValCode", "ResetPassword", "BalanceReset", "Transfer",
                                       "Suspend",       "OpenTable"};
  for (const char* n : kNames)
    if (SameText(Response, n)) return true;
  return SameText(Response, "Session") && BlacklistMayLookUp();
}

// The forms that change Accounts.db and answer only once its file holds the
// change: while another process holds the file's write lock they wait as
// long as it does. They go to a pool of their own, so a busy store never
// keeps a login or a table opening waiting behind them.
bool IsStoreForm(const std::string& Response) {
  static const char* const kNames[] = {"NewAccount",   "ChangeAccount", "ResetPassword",
                                       "BalanceReset", "Transfer",      "Suspend"};
  for (const char* n : kNames)
    if (SameText(Response, n)) return true;
  return false;
}

// Forms waiting from each address (the session's, behind a proxy the
// client's; an IPv6 one by its /64, AddressKey): one address's connections
// cannot fill the forms' queue.
std::mutex g_formAddrMu;
std::unordered_map<std::string, int> g_formsByAddress;  // guarded by g_formAddrMu

bool TakeFormPlace(const std::string& Address) {
  std::lock_guard lock(g_formAddrMu);
  int& n = g_formsByAddress[Address];
  if (n >= kFormsPerAddress) return false;
  ++n;
  return true;
}

void GiveFormPlace(const std::string& Address) {
  std::lock_guard lock(g_formAddrMu);
  if (auto it = g_formsByAddress.find(Address); it != g_formsByAddress.end() && --it->second <= 0)
    g_formsByAddress.erase(it);
}

// A form refused without running (another of the session's forms still
// waits, its address has its share waiting, or the forms' queue is full):
// the player reads why, and the connection goes on.
void RefuseForm(TPlayerSession& Session) {
  Session.SendMessage(LangText(lkDialogMessage, Session.Language()), "Server error", "", "");
}

// The pass's wait: until input, a wake-up, or the Ping falls due (`Ms`
// from now when known, else asked).
void SetPassTimeout(TConnContext& Context, TPlayerSession* Session, int64_t Ms = -1) {
  if (Session == nullptr) {
    Context.PassTimeoutMs = -1;
    return;
  }
  int64_t ms = Ms >= 0 ? Ms : Session->MsUntilPing();
  Context.PassTimeoutMs = static_cast<int>(std::min<int64_t>(ms, kSessionPingMs + 1));
}

// What the worker needs of a message (a session handle moves only).
struct TOffLoopJob {
  std::shared_ptr<const TPacketDispatcher> dispatch;
  DVHandle<TPlayerSession> session;
  TStringList lines;
  TConnContext* context;
  std::shared_ptr<TOffLoopWork> work;
  bool form = false;        // holds its session's one pending form
  std::string formAddress;  // and a place of its address's share
};

void RunOffLoop(const std::shared_ptr<TOffLoopJob>& Job) {
  auto waits = std::make_shared<TPassWaits>();
  bool failed = false;
  {
    TPassScope scope(*waits);
    try {
      (*Job->dispatch)(*Job->session, Job->lines, *Job->context);
    } catch (const std::exception& e) {
      LogData.AddError(std::string("PlayerExecute error: ") + e.what());
      failed = true;
    } catch (...) {
      failed = true;
    }
  }
  if (Job->form) {
    GiveFormPlace(Job->formAddress);
    Job->session->EndForm();
  }
  auto keep = std::make_shared<DVHandle<TPlayerSession>>(std::move(Job->session));
  TOffLoopWork& work = *Job->work;
  std::lock_guard lock(work.Mu);
  work.Then = [waits, failed, keep](TConnContext& C) {
    if (failed) {
      C.Done = true;  // as on the loop: the error ends this connection only
      return;
    }
    ApplyWaits(C, *waits, keep);
    TSessionLinkPtr link = ContextLink(C);
    DVHandle<TPlayerSession> s = link ? link->OpenBound() : DVHandle<TPlayerSession>();
    SetPassTimeout(C, s.get());
  };
  work.Done = true;
  // Under Mu: a loop that sees Done knows this worker is through with the
  // connection (which it may free then).
  Job->context->Connection.Wake();
}

// Hands the message to the worker pool; false (the pass's answer). An
// account form goes to the forms' pool instead, one a session at a time;
// a refused form is answered with a text and the pass goes on (true).
bool HandOffLoop(TConnContext& Context, std::shared_ptr<const TPacketDispatcher> Dispatch,
                 DVHandle<TPlayerSession> Session, TStringList Lines) {
  const bool form = IsStoreForm(Lines.Values("Response"));
  std::string address;
  if (form) {
    if (!Session->TryBeginForm()) {
      RefuseForm(*Session);
      return true;
    }
    address = AddressKey(Session->IP());
    if (!TakeFormPlace(address)) {
      Session->EndForm();
      RefuseForm(*Session);
      return true;
    }
  }
  auto job = std::make_shared<TOffLoopJob>();
  job->dispatch = std::move(Dispatch);
  job->session = std::move(Session);
  job->lines = std::move(Lines);
  job->context = &Context;
  job->work = std::make_shared<TOffLoopWork>();
  job->form = form;
  job->formAddress = address;
  Context.OffLoop = job->work;
  TWorkerPool& pool = form ? FormWorkers() : FrontWorkers();
  if (!pool.TryPost([job] { RunOffLoop(job); })) {
    Context.OffLoop.reset();
    if (form) {
      GiveFormPlace(job->formAddress);
      job->session->EndForm();
      RefuseForm(*job->session);
      return true;
    }
    LogData.AddError("Server busy: a message from " + Context.Connection.PeerAddress() + " was refused");
    SendCloseFrame(&Context, kCloseTryAgainLater);
    RefuseAndClose(Context);
  }
  return false;
}

}  // namespace

namespace {

std::atomic<TWorkerPool*> g_frontWorkers{nullptr};
std::atomic<TWorkerPool*> g_formWorkers{nullptr};

TWorkerPool* NewFrontWorkers(int Threads, size_t QueueCap) {
  // As many threads as loops (one a core, at most 8): a burst of logins
  // goes through here.
  if (Threads <= 0) Threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  return new TWorkerPool("Front Worker", Threads, QueueCap == 0 ? kFrontWorkQueue : QueueCap);
}

TWorkerPool* NewFormWorkers(int Threads, size_t QueueCap) {
  return new TWorkerPool("Account Form", Threads <= 0 ? kFormWorkThreads : Threads,
                         QueueCap == 0 ? kFormWorkQueue : QueueCap);
}

// The pool in `Slot`, made at its first use. Never freed (outside tests):
// its threads live as long as the process.
TWorkerPool& PoolIn(std::atomic<TWorkerPool*>& Slot, TWorkerPool* (*Make)(int, size_t)) {
  TWorkerPool* pool = Slot.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  TWorkerPool* made = Make(0, 0);
  if (Slot.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread's came first (never started: no thread to join)
  return *pool;
}

}  // namespace

TWorkerPool& FrontWorkers() { return PoolIn(g_frontWorkers, NewFrontWorkers); }

TWorkerPool& FormWorkers() { return PoolIn(g_formWorkers, NewFormWorkers); }

void ReplaceFrontWorkersForTest(int Threads, size_t QueueCap) {
  delete g_frontWorkers.exchange(NewFrontWorkers(Threads, QueueCap), std::memory_order_acq_rel);
}

void ReplaceFormWorkersForTest(int Threads, size_t QueueCap) {
  delete g_formWorkers.exchange(NewFormWorkers(Threads, QueueCap), std::memory_order_acq_rel);
}

bool HoldThisConnection(int Ms, std::function<void()> Then) {
  if (t_waits == nullptr) return false;
  t_waits->holdMs = Ms;
  t_waits->then = std::move(Then);
  return true;
}

bool CloseThisConnectionAfter(int Ms) {
  if (t_waits == nullptr) return false;
  t_waits->closeMs = Ms;
  return true;
}

void RegisterPacketDispatcher(TPacketDispatcher Dispatcher) {
  auto p = Dispatcher ? std::make_shared<const TPacketDispatcher>(std::move(Dispatcher)) : nullptr;
  std::lock_guard lock(g_dispatchMu);
  g_dispatch = std::move(p);
}

void SendReconnectRefusal(TConnContext& Context) {
  std::string text = R"({"Command":"Message","Text":)" + JSONEscape(LangText(lkMessageSessionExpired, 0)) +
                     R"(,"Disconnect":"Yes"})";
  WSWriteFrame(&Context, text);
}

bool PlayerExecute(TConnContext& Context) {
  // 1. The bound session sends at most one text. The session is reached
  // through the connection's link, which holds it (bound at Session and at a
  // proven Reconnect): no pass looks it up in the global list.
  // The link is used through the context's own hold of it: a copy would
  // change a count that the table threads change whenever they wake this
  // connection.
  auto* held = dynamic_cast<TSessionLink*>(Context.Session.get());
  DVHandle<TPlayerSession> session = held ? held->OpenBound() : DVHandle<TPlayerSession>();
  // Only the connection the session is bound to sends its queue, and only
  // while its output takes more: a client that does not read leaves its
  // texts in the session's queue, where its cap holds.
  TPlayerSession::TSendStep step{false, -1, -1};
  if (session && WSOutputRoom(Context)) step = session->SendStep(held);
  // 2. At most one frame.
  std::string text;
  TWSRead r = WSReadFrame(Context.Connection, text);
  if (r == TWSRead::Error) {
    RefuseAndClose(Context);
    return false;
  }
  if (r == TWSRead::Closed) {
    Context.Done = true;
    return false;
  }
  if (r != TWSRead::Text) {
    SetPassTimeout(Context, session.get(), step.msUntilPing);
    return !Context.Connection.Buffered().empty() ||
           (session && (step.left >= 0 ? step.left : session->QueueCount()) > 0);
  }
  // 3. The message as Name=Value lines.
  TStringList lines = JSONToList(text, false);
  // 4. Without a bound session.
  if (!session) {
    std::string response = lines.Values("Response");
    if (SameText(response, "Session")) {
      // Players are counted: a session without one ends with its
      // connection, so sockets that never log in cannot fill the room.
      if (static_cast<int64_t>(session_index::counts::nameEntries.load()) >= Setting::MaxSessions.iValue()) {
        SendCloseFrame(&Context, 4003);
        RefuseAndClose(Context);
        return false;
      }
      std::string id = GlobalVar.NextSessionID();
      std::string ip = Context.Data ? Context.Data->IP : Context.Connection.PeerAddress();
      std::string proxy = Context.Data ? Context.Data->Proxy : std::string();
      if (Context.Data) Context.Data->ID = id;
      TSessionLinkPtr link = BindLink(Context);
      auto* s = new TPlayerSession(link, id, ip, proxy);
      if (!PlayerSessions().AddKeyObject(id, s)) {
        delete s;
        return false;
      }
      NameThread("WebSocket Player (" + id + " - " + IPWithProxy(ip, proxy) + ")");
      session = PlayerSessions().GetKeyObject<TPlayerSession>(id);
      if (!session) return false;
      link->Bind(*session);
    } else if (SameText(response, "Reconnect")) {
      session = PlayerSessions().GetKeyObject<TPlayerSession>(lines.Values("ID"));
      if (!session) {
        SendReconnectRefusal(Context);
        RefuseAndClose(Context);
        return false;
      }
      // Pending until the handler's proof holds: SetConnection binds it then.
      session->SetReconnection(BindLink(Context));
    } else {
      return !Context.Connection.Buffered().empty();
    }
  }
  // 5. The dispatcher.
  TPassWaits waits;
  if (auto dispatch = Dispatcher(); dispatch && *dispatch) {
    const bool onLoop = Context.Connection.ServedByLoop();
    if (onLoop && MayWait(lines.Values("Response")))
      return HandOffLoop(Context, std::move(dispatch), std::move(session), std::move(lines));
    try {
      std::optional<TPassScope> scope;
      if (onLoop) scope.emplace(waits);
      (*dispatch)(*session, lines, Context);
    } catch (const std::exception& e) {
      LogData.AddError(std::string("PlayerExecute error: ") + e.what());
      throw;
    }
  }
  // The link may be new (a Reconnect) and bound by now (its proof held).
  TSessionLinkPtr link = ContextLink(Context);
  TPlayerSession* bound = link && link->IsBoundTo(session.get()) ? session.get() : nullptr;
  SetPassTimeout(Context, bound);
  const bool again = !Context.Connection.Buffered().empty() || (bound && bound->QueueCount() > 0);
  if (waits.closeMs >= 0 || waits.holdMs >= 0)
    ApplyWaits(Context, waits, std::make_shared<DVHandle<TPlayerSession>>(std::move(session)));
  return again;
}

void PlayerDisconnect(TConnContext& Context) {
  TSessionLinkPtr link = ContextLink(Context);
  DVHandle<TPlayerSession> session = link ? link->OpenBound() : DVHandle<TPlayerSession>();
  // The context goes after this: no writer may reach it any more.
  if (link) link->Detach();
  if (!session) return;
  std::lock_guard hold(session->PlayerLock);
  // A connection that was replaced by a Reconnect (or never bound) leaves
  // the session alone: only the bound connection's end disconnects it.
  if (session->Connection() != link) return;
  const std::string id = session->ID();
  session->SetStatus("Discon");
  session->SetDisconnected(Clock().Wall());
  session->SetConnection(nullptr);
  session->MarkChanged();
  std::string player = session->Player();
  std::string who = player.empty() ? "IP " + session->IP() : player;
  LogData.AddEvent("Connect", who + " disconnects session " + id + ", PC " + session->PC());
  // Nothing to come back to without a login (a Reconnect needs one): the
  // session goes with its connection instead of waiting out the sweep.
  if (player.empty()) {
    SessionsGUIUpdate.QueueAdd("Del", id);
    PlayerSessions().RemoveKey(id);
  }
}

void RegisterPlayerSessionEntryPoints() {
  TServerHooks& h = ServerHooks();
  h.PlayerExecute = [](TConnContext& C) { return PlayerExecute(C); };
  h.PlayerDisconnect = [](TConnContext& C) { PlayerDisconnect(C); };
}
