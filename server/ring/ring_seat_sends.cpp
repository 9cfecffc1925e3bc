/*
 * Forwards each seating call to a free packet function, supplying the arguments that are the same
 * for ring tables so that callers pass only what varies. One process-wide sender object sits
 * behind a mutex: SetSeatSends swaps it and SeatSends hands out a shared copy. A call already
 * under way therefore finishes on the object it fetched, even if another is installed meanwhile.
 * The forwarding methods hold no state of their own.
 */
#include "server/ring/ring_seat_sends.h"

#include <mutex>

#include "server/players/session/masked_cards.h"
#include "server/players/session/table_packets.h"

namespace {
std::mutex& SendsMutex() {
  static std::mutex m;
  return m;
}
// Returns a reference to the shared slot itself, so hold SendsMutex() for as long as the reference
// is used. Being a function-local static, the default sender is built on first use and does not
// depend on static initialisation order across source files.
std::shared_ptr<TSeatSends>& Current() {
  static std::shared_ptr<TSeatSends> sends = std::make_shared<TSeatSends>();
  return sends;
}
constexpr std::string_view kRing = "R";
}  // namespace

std::shared_ptr<TSeatSends> SetSeatSends(std::shared_ptr<TSeatSends> Sends) {
  // Replacing null here keeps the slot non-null, so callers of SeatSends() can dereference without
  // a check.
  if (!Sends) Sends = std::make_shared<TSeatSends>();
  std::lock_guard<std::mutex> g(SendsMutex());
  // After the swap the parameter holds the previous sender. Returning it passes that ownership to
  // the caller, so its destructor cannot run under the mutex.
  std::swap(Current(), Sends);
  return Sends;
}

std::shared_ptr<TSeatSends> SeatSends() {
  // The returned copy is made before the guard unlocks, so a concurrent swap cannot disturb it.
  std::lock_guard<std::mutex> g(SendsMutex());
  return Current();
}

void TSeatSends::Reserve(const std::string& GameID, const std::string& Player, int Seat) {
  SendReserve(GameID, kRing, Player, Seat);
}
void TSeatSends::Invite(const std::string& Player, const std::string& GameID, int Timer, TMoney Min, TMoney Max,
                        TMoney Def, bool Primary, bool Rathole) {
  SendInvite(Player, GameID, Timer, Min, Max, Def, Primary, Rathole);
}
void TSeatSends::TableMessage(const std::string& Player, const std::string& GameID, const std::string& Text) {
  SendTableMessage(Player, GameID, kRing, Text);
}
void TSeatSends::PlayerMessage(const std::string& Player, const std::string& GameID, const std::string& Text) {
  // Text comes before GameID here, unlike in SendTableMessage; both are strings, so the compiler
  // would not catch a mix-up.
  SendPlayerMessage(Player, Text, GameID, kRing);
}
void TSeatSends::Buttons(const std::string& Player, const std::string& GameID, const TSeatButtons& B) {
  TButtonsInfo info;
  info.Button1 = B.Button1;
  info.Button2 = B.Button2;
  info.Button3 = B.Button3;
  info.Button4 = B.Button4;
  SendButtons(Player, GameID, kRing, info);
}
void TSeatSends::SitOut(const std::string& Player, const std::string& GameID, bool Show) {
  SendSitOut(Player, GameID, kRing, Show);
}
void TSeatSends::ECards(const std::string& Player, const std::string& GameID, const std::string& Hand,
                        const std::array<int, 6>& Cards) {
  SendECards(Player, GameID, kRing, Hand, Cards, false);
}
void TSeatSends::Clear(const std::string& Player, const std::string& GameID) { SendClear(Player, GameID, kRing); }
void TSeatSends::TablesSittingAdd(const std::string& Player, const std::string& GameID) {
  SendTablesSittingAdd(Player, GameID, kRing);
}
void TSeatSends::TablesWaitingAdd(const std::string& Player, const std::string& GameID) {
  SendTablesWaitingAdd(Player, GameID, kRing);
}
void TSeatSends::TableWaitStatus(const std::string& GameID) { SendTableWaitStatus(GameID, kRing); }
void TSeatSends::Rules6Holdem(const std::string& Player, const std::string& GameID) {
  SendRules6Holdem(Player, GameID, kRing);
}
void TSeatSends::RunItTwice(const std::string& GameID, const std::string& SeatsJSON) {
  SendRunItTwice(GameID, kRing, SeatsJSON);
}
void TSeatSends::ActionChips(const std::string& GameID, TMoney Chips, int Seat, TPlayerAction Action1,
                             TPlayerAction Action2) {
  SendActionChips(GameID, kRing, "", 2000, Chips, Seat, Action1, Action2);
}
void TSeatSends::History(const std::string& GameID, const std::string& Hand, const TLangTexts& Texts) {
  SendHistory(GameID, kRing, Hand, Texts);
}
void TSeatSends::LoadTable(const std::string& Player, const std::string& GameID, const std::string& Game,
                           const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                           const std::string& OnColor, const std::string& OffColor, bool Straddle, bool Primary,
                           TMoney MinChip) {
  LoadPlayerTable(Player, GameID, kRing, Game, Limit, Mix, Graphic, OnColor, OffColor, false, false, Straddle,
                  Primary, false, false, 0, MinChip);
}
