/*
 * Passes a tournament's messages and lobby marks for one player on to the table packet functions,
 * adding the type "T" to each call. The current sender sits in one mutex-guarded slot that can be
 * swapped while the program runs.
 */
#include "server/tournaments/tourney_sends.h"

#include <mutex>

#include "server/players/session/table_packets.h"

void TTourneySends::PlayerMessage(const std::string& Player, const std::string& GameID, const std::string& Text) {
  SendPlayerMessage(Player, Text, GameID, "T");
}
void TTourneySends::TableMessage(const std::string& Player, const std::string& TableID, const std::string& Text) {
  SendTableMessage(Player, TableID, "T", Text);
}
void TTourneySends::WaitingAdd(const std::string& Player, const std::string& GameID) {
  SendTablesWaitingAdd(Player, GameID, "T");
}
void TTourneySends::WaitingRemove(const std::string& Player, const std::string& GameID) {
  SendTablesWaitingRemove(Player, GameID, "T");
}
void TTourneySends::SittingAdd(const std::string& Player, const std::string& GameID) {
  SendTablesSittingAdd(Player, GameID, "T");
}
void TTourneySends::SittingRemove(const std::string& Player, const std::string& GameID) {
  SendTablesSittingRemove(Player, GameID, "T");
}

namespace {
std::mutex& SendsMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<TTourneySends>& SendsSlot() {
  // Allocated once and never freed, so a thread still sending while the process exits doesn't meet
  // a destroyed handle.
  static auto* s = new std::shared_ptr<TTourneySends>(std::make_shared<TTourneySends>());
  return *s;
}
}  // namespace

std::shared_ptr<TTourneySends> TourneySends() {
  std::lock_guard g(SendsMutex());
  // The handle is copied under the mutex, so a caller's sender outlives a later swap.
  return SendsSlot();
}

void SetTourneySends(std::shared_ptr<TTourneySends> Sends) {
  std::lock_guard g(SendsMutex());
  SendsSlot() = Sends ? std::move(Sends) : std::make_shared<TTourneySends>();
}
