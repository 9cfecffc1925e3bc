/*
 * Turns seat-related sends into single lines of text that tests compare or search. The overrides
 * format their arguments and pass the line to Add, which appends it under the mutex; Lines copies
 * the list under the same mutex, and With and Has search such a copy. Several overrides leave
 * arguments out of the line, so a test can check only what is written here.
 */
#include "server/ring/tests/support/seat_sends_recorder.h"

#include <algorithm>

namespace {
std::string YN(bool b) { return b ? "Yes" : "No"; }
}  // namespace

void SeatSendsRecorder::Add(std::string Line) {
  std::lock_guard<std::mutex> g(m_);
  lines_.push_back(std::move(Line));
}
std::vector<std::string> SeatSendsRecorder::Lines() const {
  std::lock_guard<std::mutex> g(m_);
  return lines_;
}
// Takes no lock itself, since Lines does and std::mutex must not be locked twice by one thread.
// The match is on plain text: "Buttons Bob" also finds lines for "Buttons Bobby".
std::vector<std::string> SeatSendsRecorder::With(const std::string& Prefix) const {
  std::vector<std::string> out;
  for (const auto& l : Lines())
    if (l.rfind(Prefix, 0) == 0) out.push_back(l);
  return out;
}
bool SeatSendsRecorder::Has(const std::string& Line) const {
  // One named copy is needed, because begin and end must come from the same vector and each call
  // to Lines returns a new one.
  auto l = Lines();
  return std::find(l.begin(), l.end(), Line) != l.end();
}
void SeatSendsRecorder::ClearLines() {
  std::lock_guard<std::mutex> g(m_);
  lines_.clear();
}

void SeatSendsRecorder::Reserve(const std::string& GameID, const std::string& Player, int Seat) {
  Add("Reserve " + GameID + " " + Player + " " + std::to_string(Seat));
}
void SeatSendsRecorder::Invite(const std::string& Player, const std::string& GameID, int Timer, TMoney Min,
                               TMoney Max, TMoney Def, bool Primary, bool Rathole) {
  // The text puts Def before Max although the parameters come as Min, Max, Def. An exact match
  // needs that order, as in "Timer=30 Min=40 Def=100 Max=200".
  Add("Invite " + Player + " " + GameID + " Timer=" + std::to_string(Timer) + " Min=" + CurrToText(Min) +
      " Def=" + CurrToText(Def) + " Max=" + CurrToText(Max) + " Primary=" + YN(Primary) + " Rathole=" + YN(Rathole));
}
void SeatSendsRecorder::TableMessage(const std::string& Player, const std::string& GameID, const std::string& Text) {
  Add("TableMessage " + Player + " " + GameID + " " + Text);
}
void SeatSendsRecorder::PlayerMessage(const std::string& Player, const std::string& /*GameID*/,
                                      const std::string& Text) {
  // The line starts with "Message", not the method's name, and leaves out the table.
  Add("Message " + Player + " " + Text);
}
void SeatSendsRecorder::Buttons(const std::string& Player, const std::string& /*GameID*/, const TSeatButtons& B) {
  // Empty buttons keep their bars, so a packet with only "Call" in the first place gives
  // "[Call|||]".
  Add("Buttons " + Player + " [" + B.Button1 + "|" + B.Button2 + "|" + B.Button3 + "|" + B.Button4 + "]");
}
void SeatSendsRecorder::SitOut(const std::string& Player, const std::string& /*GameID*/, bool Show) {
  Add("SitOut " + Player + " " + YN(Show));
}
void SeatSendsRecorder::ECards(const std::string& Player, const std::string& /*GameID*/, const std::string& Hand,
                               const std::array<int, 6>& Cards) {
  std::string s = "ECards " + Player + " " + Hand;
  // All six codes are written, whatever the number of cards in the hand, so an expected line needs
  // six numbers.
  for (int c : Cards) s += " " + std::to_string(c);
  Add(s);
}
void SeatSendsRecorder::Clear(const std::string& Player, const std::string& /*GameID*/) { Add("Clear " + Player); }
void SeatSendsRecorder::TablesSittingAdd(const std::string& Player, const std::string& GameID) {
  Add("TablesSittingAdd " + Player + " " + GameID);
}
void SeatSendsRecorder::TablesWaitingAdd(const std::string& Player, const std::string& GameID) {
  Add("TablesWaitingAdd " + Player + " " + GameID);
}
void SeatSendsRecorder::TableWaitStatus(const std::string& GameID) { Add("WaitStatus " + GameID); }
void SeatSendsRecorder::Rules6Holdem(const std::string& Player, const std::string& /*GameID*/) {
  Add("Rules6Holdem " + Player);
}
void SeatSendsRecorder::RunItTwice(const std::string& GameID, const std::string& SeatsJSON) {
  Add("RunItTwice " + GameID + " " + SeatsJSON);
}
void SeatSendsRecorder::ActionChips(const std::string& GameID, TMoney Chips, int Seat, TPlayerAction /*Action1*/,
                                    TPlayerAction /*Action2*/) {
  // The amount comes before the seat, as in "ActionChips R1 5 seat 3"; the two actions are not
  // recorded.
  Add("ActionChips " + GameID + " " + CurrToText(Chips) + " seat " + std::to_string(Seat));
}
void SeatSendsRecorder::History(const std::string& GameID, const std::string& /*Hand*/, const TLangTexts& Texts) {
  Add("History " + GameID + " " + Texts[0]);
}
void SeatSendsRecorder::LoadTable(const std::string& Player, const std::string& GameID, const std::string& /*Game*/,
                                  const std::string& /*Limit*/, const std::string& /*Mix*/, const std::string& /*Graphic*/,
                                  const std::string& /*OnColor*/, const std::string& /*OffColor*/, bool /*Straddle*/,
                                  bool /*Primary*/, TMoney /*MinChip*/) {
  // Only the player and the table are kept; the game, limit, colours and other table details
  // cannot be checked from this line.
  Add("LoadTable " + Player + " " + GameID);
}
