// THandPacketHost: a hand host whose THandOutput senders hand every packet of
// a hand to the session side's table packet senders, under the host's table
// ID (GameID()) and packet Type. The ring table ("R") and the tournament table
// ("T") both derive from it, so a hand looks the same to a client at either
// and the senders exist once. What differs between the hosts (the table
// header, the game change, chat colours, history, the table packet) stays
// with each host.
//
// Thread safety: called only from the table's own thread, with no lock of the
// table held (the senders read the table's cached packets themselves).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/ring/hand_host.h"

class THandPacketHost : public THandHost {
 public:
  ~THandPacketHost() override = default;

  void TableBanners() override;
  void Dealer(int Seat) override;
  void HotSeat(int Seat) override;
  void SpecialSeat(int Seat) override;
  void Bet(int Seat, TMoney Amount) override;
  void Total(TMoney Amount) override;
  void ActionChips(int Seat, const std::string& Sound, TMoney Chips, int TimeMs, TPlayerAction Action1,
                   TPlayerAction Action2) override;
  void BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines) override;
  void PotRake(int Pot, TMoney Value, TMoney TotalAmount, TMoney Rake) override;
  void PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines) override;
  void StraddleLive() override;
  void Cards(int Seat, const THoleCards& Shown) override;
  void FoldCards(int Seat, bool Ghost) override;
  void ECards(int Seat, const THoleCards& Own, const std::string& HandNumber) override;
  void HandHelper(int Seat, int32_t High, int32_t Low, bool SixPlus) override;
  void Deal(const std::string& SeatDigits) override;
  void PreFlop(TCard Board1) override;
  void Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C) override;
  void Turn(int Stage, TCard Card) override;
  void River(int Stage, TCard Card) override;
  void Street(int StreetNo, const std::array<TCard, 8>& UpCards) override;
  void Buttons(int Seat, const TButtonsPacket& P) override;
  void Clear(int Seat) override;
  void TimeLeft(int Seat, bool Beep, int Seconds) override;
  void NextMove(int Seat, TMoney ToCall) override;
  void SitOut(int Seat, bool Show) override;
  void TableMessage(int Seat, const std::string& Text) override;
  void PlayerMessage(int Seat, TLangKey Text) override;
  void SuspendChat(bool Suspend) override;
  void Replay(const TReplayRec& Rec) override;
  // Every slot while a session watches any table; slot 0 alone (the file and
  // the hand cache) while nobody does, as the hand's lines then reach no one.
  uint32_t LanguageSlotsInUse() const override;
  // Both tables send chat to the table's watchers alone, and the hand
  // helper to a seated player's session.
  bool ChatReachesAnybody() const override;
  bool HandHelperReachesAnybody() const override;

 protected:
  // The packets' Type: "R" or "T".
  virtual std::string_view PacketType() const = 0;
  // The seventh community card of the hand (Cards packets carry it).
  virtual TCard PacketCom7() = 0;
  // An amount of the hand (the table's chip unit) as the money the packets
  // carry: the ring plays in money, a tournament in whole chips, which the
  // packets show as whole units.
  virtual TMoney PacketMoney(TMoney Amount) const { return Amount; }
  // The language slot of a seat's player messages.
  virtual int PacketLang(int Seat) { return HandSeat(Seat).Lang; }

 private:
  // The seat's player, "" for an empty seat or one out of range.
  std::string SeatName(int Seat);
};
