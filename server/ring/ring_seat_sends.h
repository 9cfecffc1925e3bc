// What the seating commands send to one player or to a table's clients, on
// top of the table's own senders (ring_sends.h): the one seam between the
// table commands and the session side's packet senders for one player.
//
// The table calls SeatSends(); TSeatSends forwards to the real senders (type
// "R"), and a test installs a recorder in its place.
//
// Thread safety: every function is safe from any thread. The registration is
// a shared_ptr behind a mutex held only to copy it; the send runs on the
// caller's thread with no lock of ours held. A ring table calls these only
// after releasing its own write lock.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "server/core/game_types.h"
#include "server/core/language_table.h"
#include "server/core/money.h"

// The offered buttons of a Buttons packet sent outside the turn clock.
struct TSeatButtons {
  std::string Button1, Button2, Button3, Button4;
};

class TSeatSends {
 public:
  virtual ~TSeatSends() = default;
  virtual void Reserve(const std::string& GameID, const std::string& Player, int Seat);
  virtual void Invite(const std::string& Player, const std::string& GameID, int Timer, TMoney Min, TMoney Max,
                      TMoney Def, bool Primary, bool Rathole);
  virtual void TableMessage(const std::string& Player, const std::string& GameID, const std::string& Text);
  virtual void PlayerMessage(const std::string& Player, const std::string& GameID, const std::string& Text);
  virtual void Buttons(const std::string& Player, const std::string& GameID, const TSeatButtons& B);
  virtual void SitOut(const std::string& Player, const std::string& GameID, bool Show);
  virtual void ECards(const std::string& Player, const std::string& GameID, const std::string& Hand,
                      const std::array<int, 6>& Cards);
  virtual void Clear(const std::string& Player, const std::string& GameID);
  virtual void TablesSittingAdd(const std::string& Player, const std::string& GameID);
  virtual void TablesWaitingAdd(const std::string& Player, const std::string& GameID);
  // The waiting-status message of every observer of the table.
  virtual void TableWaitStatus(const std::string& GameID);
  virtual void Rules6Holdem(const std::string& Player, const std::string& GameID);
  virtual void RunItTwice(const std::string& GameID, const std::string& SeatsJSON);
  virtual void ActionChips(const std::string& GameID, TMoney Chips, int Seat, TPlayerAction Action1,
                           TPlayerAction Action2);
  virtual void History(const std::string& GameID, const std::string& Hand, const TLangTexts& Texts);
  // Opens the table on the player's client.
  virtual void LoadTable(const std::string& Player, const std::string& GameID, const std::string& Game,
                         const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                         const std::string& OnColor, const std::string& OffColor, bool Straddle, bool Primary,
                         TMoney MinChip);
};

// Installs the senders (nullptr: back to the real ones). Answers the previous.
std::shared_ptr<TSeatSends> SetSeatSends(std::shared_ptr<TSeatSends> Sends);
// The senders in force (never null).
std::shared_ptr<TSeatSends> SeatSends();
