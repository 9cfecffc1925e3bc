// A recording tournament table for tests: seats held in an array, every call
// of the tournament side recorded as a text, no thread.
#pragma once

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/tournaments/tourney_player.h"
#include "server/tournaments/tourney_table.h"
#include "shared/text_case.h"

// Keeps pointers to the test's players and never frees them, so each player must outlive the
// table's use of it. AddNewPlayer only queues a player; the next GetPlayerList or GetNoShowList
// moves the queue into empty seats and writes SeatNum. AssignSeat and ClearSeat change the seat
// array directly and leave no line in the call list. One mutex guards seats, queue, graphic, round
// winner and call list, so a test may read them while another thread drives the table.
class TFakeTourneyTable : public TTourneyTable {
 public:
  TFakeTourneyTable(std::string Tourney, int Num) : id_(Tourney + " - Table " + std::to_string(Num)), num_(Num) {}

  // Player-side reads.
  void QueueAdd(std::string_view Packet) override { Record("QueueAdd " + std::string(Packet)); }
  std::string GetTablePacket() const override { return "Seats=9\r\n"; }
  std::string GetHandNumber() const override { return {}; }
  std::string GetStakesBanner() const override { return {}; }
  // With three players seated and two queued, this answers 3 when SeatedOnly is true and 5 when it
  // is false.
  int Players(bool SeatedOnly) const override {
    std::lock_guard g(mu_);
    int n = 0;
    for (auto* p : seat_) n += p != nullptr;
    return SeatedOnly ? n : n + static_cast<int>(queue_.size());
  }
  void HandHistory(std::string_view Text) override { Record("History " + std::string(Text)); }
  std::string ShortType() const override { return "Hold'em"; }
  std::string ShortLimit() const override { return "NL"; }
  std::string CurrentGame() const override { return "No Limit Hold'em"; }
  std::string GraphicID() const override {
    std::lock_guard g(mu_);
    return graphic_;
  }
  void SetGraphicID(std::string_view Graphic) override {
    std::lock_guard g(mu_);
    graphic_ = std::string(Graphic);
    // Pushes straight into calls_ because mu_ is already held here; Record would lock it a second
    // time, and std::mutex is not recursive.
    calls_.push_back("SetGraphicID " + graphic_);
  }
  bool OnBreak() const override { return false; }
  bool OnSync() const override { return false; }

  // Tournament side.
  std::string GetTableID() const override { return id_; }
  int TableNum() const override { return num_; }
  // A queued player counts as not seated until one of the list calls has given him a seat.
  bool IsSeated(std::string_view Name) const override {
    std::lock_guard g(mu_);
    for (auto* p : seat_)
      if (p && SameText(p->Player, Name)) return true;
    return false;
  }
  void StartThread() override { Record("StartThread"); }
  void StopThread() override { Record("StopThread"); }
  bool HasClosed() const override { return true; }
  bool OnPause() const override { return false; }
  // As the real table: the queued players are seated first (lowest empty
  // seats), then the seated ones are listed from seat 1.
  void GetPlayerList(std::vector<TTourneyPlayer*>& SeatList) override {
    std::lock_guard g(mu_);
    SeatQueued();
    for (auto* p : seat_)
      if (p) SeatList.push_back(p);
  }
  // Seats the queue before filtering, so even this look-up can change the seats; matches are
  // appended and SeatList is not emptied first.
  void GetNoShowList(std::vector<TTourneyPlayer*>& SeatList) override {
    std::lock_guard g(mu_);
    SeatQueued();
    for (auto* p : seat_)
      if (p && p->NoShow) SeatList.push_back(p);
  }
  void AddNewPlayer(TTourneyPlayer* Player) override {
    std::lock_guard g(mu_);
    queue_.push_back(Player);
    calls_.push_back("AddNewPlayer " + Player->Player);
  }
  // Empties the slot only: the player's own SeatNum keeps its old value. SeatNum is an unchecked
  // index and must lie within 0 to 10.
  void ClearSeat(int SeatNum) override {
    std::lock_guard g(mu_);
    seat_[static_cast<size_t>(SeatNum)] = nullptr;
  }
  void AssignSeat(int SeatNum, TTourneyPlayer* Player) override {
    std::lock_guard g(mu_);
    seat_[static_cast<size_t>(SeatNum)] = Player;
  }
  bool SeatEmpty(int SeatNum) const override {
    std::lock_guard g(mu_);
    return seat_[static_cast<size_t>(SeatNum)] == nullptr;
  }
  void AnnounceMove(const std::string& Player, int) override { Record("AnnounceMove " + Player); }
  int RoundWinner() const override {
    std::lock_guard g(mu_);
    return winner_;
  }
  void SetRoundWinner(int Seat) override {
    std::lock_guard g(mu_);
    winner_ = Seat;
  }
  // Whether P sits in one of this table's seats (a queued player does not).
  bool Holds(const TTourneyPlayer* P) const {
    std::lock_guard g(mu_);
    return P && std::find(seat_.begin(), seat_.end(), P) != seat_.end();
  }
  // Players waiting in the table's queue.
  std::vector<TTourneyPlayer*> Queued() const {
    std::lock_guard g(mu_);
    return queue_;
  }
  void SetTablePacket() override { Record("SetTablePacket"); }
  void SendAddOnMessages() override { Record("SendAddOnMessages"); }
  void ICMChopUpdate() override { Record("ICMChopUpdate"); }

  std::vector<std::string> Calls() const {
    std::lock_guard g(mu_);
    return calls_;
  }

 private:
  // The caller must hold mu_. Players are taken in queue order, and the scan starts at 1 so that
  // slot 0 stays empty: with seats 1 and 3 taken, two queued players get 2 and 4. Only SeatNum is
  // written, not the player's table number.
  void SeatQueued() {
    for (auto* p : queue_)
      for (size_t s = 1; s < seat_.size(); ++s)
        if (!seat_[s]) {
          seat_[s] = p;
          p->SeatNum = static_cast<int>(s);
          break;
        }
    queue_.clear();
  }
  // Takes mu_ itself, so it must not be called from a method that already holds it.
  void Record(std::string s) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(s));
  }
  const std::string id_;
  const int num_;
  mutable std::mutex mu_;
  // Eleven slots let a seat number from 1 to 10 serve directly as the index.
  std::array<TTourneyPlayer*, 11> seat_{};
  std::vector<TTourneyPlayer*> queue_;
  std::vector<std::string> calls_;
  std::string graphic_ = "felt";
  int winner_ = 0;
};
