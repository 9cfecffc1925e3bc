// Fuzzes the console's command dispatcher: the bytes are one console frame
// (every "$SID" replaced by the session's ID, so inputs pass the session
// check), masked as a browser sends it and read by AdminExecute on a real
// connection, from a session logged in with a profile holding every right
// but the whole-disk browse and the service's start and stop (so no input
// writes outside the data folder or stops anything). Accounts.db is real.
// After each input players plus house are what they were (a HouseAction
// may change the house's rows alone), and nothing moved unless the frame
// named a command that moves money.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/connection.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_session.h"
#include "server/core/clock.h"
#include "server/core/password_hash.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/front/connection_context.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"
#include "tests/fuzz/support/money_world.h"

namespace {

TManualClock g_clock;
std::string g_rights;  // the profile's rights, put back before every input

// A client frame: FIN + text, masked.
std::string MaskedFrame(const std::string& Payload) {
  std::string f = "\x81";
  const size_t n = Payload.size();
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n & 0xFF);
  }
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  f.append(mask, 4);
  for (size_t i = 0; i < n; ++i) f += static_cast<char>(Payload[i] ^ mask[i % 4]);
  return f;
}

bool MovesMoney(const std::string& Command) {
  static const char* const kMoney[] = {"accountsbalance",   "accountsdelete",      "accountsedit",
                                       "accountsimport",    "houseaction",         "ringgamesaction",
                                       "ringgamesdelete",   "ringgamesunseat",     "tournamentsaction",
                                       "tournamentsdelete", "tournamentsregister", "tournamentsunregister",
                                       "tournamentsremovenoshows"};
  const std::string c = AsciiLower(Command);
  for (const char* m : kMoney)
    if (c == m) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetClock(&g_clock);
  fuzzworld::Open();
  AdminData.OpenDB(fuzzworld::DataFolder());
  AdminRights.InitKeys();
  std::string rights = "{";
  for (const TStringList* keys : {&AdminRights.GetSysKey(), &AdminRights.GetRingKey(), &AdminRights.GetTrnyKey(),
                                  &AdminRights.GetAcctKey(), &AdminRights.GetConnKey(), &AdminRights.GetLogKey(),
                                  &AdminRights.GetLangKey()})
    for (const std::string& k : *keys) {
      if (k == "sysAllFolders" || k == "sysStartButton" || k == "sysStopButton") continue;
      rights += (rights.size() > 1 ? "," : "") + JSONEscape(k) + R"(:"ReadWrite")";
    }
  g_rights = rights + "}";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 60000) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  int buf = 1 << 20;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  // An earlier input may have changed the profile or the account.
  if (AdminRights.GetRights("Fuzz") != g_rights) AdminRights.SetRights("Fuzz", g_rights);
  fuzzworld::Account("Clerk", 0, "Fuzz");
  if (auto clerk = AccountList.GetKeyObject<TAccountData>("Clerk")) {
    clerk->SetAdminProfile("Fuzz");
    clerk->SetSuspend("");
    if (clerk->PasswordHash().empty()) clerk->SetPasswordHash(MakePasswordHash("clerk pw"));
  }
  const fuzzworld::TTotals before = fuzzworld::Totals();
  std::string command;
  {
    TNetConnection conn(fds[1], "127.0.0.1", 40000, "127.0.0.1", 8080);
    TConnContext ctx(conn, TListenerKind::lkHTTP, 8080);
    if (AdminConnect(ctx, "127.0.0.1", "")) {
      const std::string id = ctx.Data ? ctx.Data->ID : std::string();
      if (auto s = AdminSessions().GetKeyObject<TAdminSession>(id)) {
        s->SetUserName("Clerk");
        s->SetHashAccount("Clerk");
      }
      std::string text(reinterpret_cast<const char*>(Data), Size);
      for (size_t at; (at = text.find("$SID")) != std::string::npos;) text.replace(at, 4, id);
      command = JSONToList(text, false).Values("Command");
      const std::string frame = MaskedFrame(text);
      if (::write(fds[0], frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
        try {
          AdminExecute(ctx);
        } catch (const std::exception&) {
          // Logged by AdminExecute; the connection's loop would end here.
        }
      }
      AdminDisconnect(ctx);
    }
  }
  ::close(fds[0]);
  fuzzworld::Check(before, MovesMoney(command), AsciiLower(command) == "houseaction");
  return 0;
}
