// What registration, balancing and players out tell one player's session:
// a dialog message, a message on a table he has open, and the lobby's
// waiting / sitting marks. The tournament queues these as notices under its
// lock and they run after it (TTournament::FlushNotices), so a session is
// never locked while a tournament is.
//
// TourneySends() answers the real senders (table_packets.h); tests put a
// recorder in its place with SetTourneySends.
//
// Thread safety: TourneySends and SetTourneySends are safe from any thread
// (the current sender is held by a counted handle under a mutex).
#pragma once

#include <memory>
#include <string>

class TTourneySends {
 public:
  virtual ~TTourneySends() = default;
  // A dialog in the player's session (Table: the tournament's ID, type "T").
  virtual void PlayerMessage(const std::string& Player, const std::string& GameID, const std::string& Text);
  // A message on table TableID when the player has it open.
  virtual void TableMessage(const std::string& Player, const std::string& TableID, const std::string& Text);
  virtual void WaitingAdd(const std::string& Player, const std::string& GameID);
  virtual void WaitingRemove(const std::string& Player, const std::string& GameID);
  virtual void SittingAdd(const std::string& Player, const std::string& GameID);
  virtual void SittingRemove(const std::string& Player, const std::string& GameID);
};

std::shared_ptr<TTourneySends> TourneySends();
// Replaces the senders; null restores the real ones.
void SetTourneySends(std::shared_ptr<TTourneySends> Sends);
