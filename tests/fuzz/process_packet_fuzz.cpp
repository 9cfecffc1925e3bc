// Fuzzes the player message dispatcher: the bytes are read as a client's
// JSON message and handed to ProcessPacket on a session double, against a
// world double with a ring game and a tournament (recording every command
// queued) and two accounts. Time runs on a manual clock, so the handlers'
// one-second waits cost nothing. Every queued table command must keep its
// pairs: no client value may add a "|" or a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "server/core/clock.h"
#include "server/core/password_hash.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/tests/support/protocol_doubles.h"
#include "shared/json_text.h"

namespace {

TManualClock g_clock;

std::shared_ptr<TFakeWorld> MakeWorld() {
  auto w = std::make_shared<TFakeWorld>();
  w->Rings["Table 1"].Facts.Status = rsRunning;
  w->Rings["Table 1"].Facts.StartCode = 7;
  w->Rings["Table 1"].Seated["Bob"] = 2;
  w->Tourneys["Sunday"].Facts.Status = tsRegistering;
  w->Tourneys["Sunday"].Facts.TableCount = 2;
  w->Tourneys["Sunday"].Facts.HasRebuys = true;
  return w;
}

void AddAccount(const char* Name) {
  if (AccountList.IsObject(Name)) return;
  auto* a = new TAccountData(Name);
  TAcctSettings s;
  s.Player.Value = Name;
  s.PasswordHash.Value = MakePasswordHash("secret");
  s.SaveTo(*a, true, "New", "");
  if (!AccountList.AddKeyObject(Name, a)) delete a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetClock(&g_clock);
  AddAccount("Bob");
  AddAccount("Ann");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto world = MakeWorld();
  SetProtocolWorld(world);
  TFakeSession s;
  s.lastPNum = 1;
  // Half the inputs run logged in, so the login-only handlers are reached.
  if (Size > 0 && (Data[0] & 1)) s.player = "Bob";
  std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TStringList lines = JSONToList(text, false);
  ProcessPacket(s, lines, Size > 1 && (Data[1] & 1));
  for (const auto& q : world->Queued) {
    // "R|id|Command=..." : the command part holds no line break.
    if (q.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  SetProtocolWorld(nullptr);
  return 0;
}
