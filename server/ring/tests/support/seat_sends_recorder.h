// A TSeatSends that records every send as one line of text, for the seating
// and command tests ("Invite Bob R1 Timer=30 Min=40 Max=200 Def=100 ...").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "server/ring/ring_seat_sends.h"

// Holds no seating logic and answers nothing back; a test hands it to the code that sends and then
// reads the lines.
class SeatSendsRecorder : public TSeatSends {
 public:
  void Reserve(const std::string& GameID, const std::string& Player, int Seat) override;
  void Invite(const std::string& Player, const std::string& GameID, int Timer, TMoney Min, TMoney Max, TMoney Def,
              bool Primary, bool Rathole) override;
  void TableMessage(const std::string& Player, const std::string& GameID, const std::string& Text) override;
  // Differs from TableMessage in the recorded text, so a test can tell which of the two was used.
  void PlayerMessage(const std::string& Player, const std::string& GameID, const std::string& Text) override;
  void Buttons(const std::string& Player, const std::string& GameID, const TSeatButtons& B) override;
  void SitOut(const std::string& Player, const std::string& GameID, bool Show) override;
  void ECards(const std::string& Player, const std::string& GameID, const std::string& Hand,
              const std::array<int, 6>& Cards) override;
  void Clear(const std::string& Player, const std::string& GameID) override;
  void TablesSittingAdd(const std::string& Player, const std::string& GameID) override;
  void TablesWaitingAdd(const std::string& Player, const std::string& GameID) override;
  void TableWaitStatus(const std::string& GameID) override;
  void Rules6Holdem(const std::string& Player, const std::string& GameID) override;
  void RunItTwice(const std::string& GameID, const std::string& SeatsJSON) override;
  void ActionChips(const std::string& GameID, TMoney Chips, int Seat, TPlayerAction Action1,
                   TPlayerAction Action2) override;
  void History(const std::string& GameID, const std::string& Hand, const TLangTexts& Texts) override;
  void LoadTable(const std::string& Player, const std::string& GameID, const std::string& Game,
                 const std::string& Limit, const std::string& Mix, const std::string& Graphic,
                 const std::string& OnColor, const std::string& OffColor, bool Straddle, bool Primary,
                 TMoney MinChip) override;

  // A snapshot in the order the lines were added; later sends do not appear in it.
  std::vector<std::string> Lines() const;
  // Lines starting with Prefix.
  std::vector<std::string> With(const std::string& Prefix) const;
  // Compares the whole line, so part of a line is not found; With suits a test that knows only the
  // beginning.
  bool Has(const std::string& Line) const;
  // Lets a test drop the lines of its preparation, so that later checks see only what the next
  // step sends.
  void ClearLines();

 private:
  void Add(std::string Line);
  // Mutable so that the const readers can lock it; it guards lines_.
  mutable std::mutex m_;
  // Grows with each send until ClearLines empties it.
  std::vector<std::string> lines_;
};
