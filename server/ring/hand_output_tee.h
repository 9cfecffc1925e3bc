// A decorating hand output: every packet of the hand goes to the table's own
// output first, then to a second one that only watches (a test's recorder, a
// benchmark's bot). The engine is given it in place of its host's output, so
// the host needs no hook of its own in each sender.
//
// Thread safety: as THandOutput (the table's own thread only).
#pragma once

#include "server/ring/hand_output.h"

// Forwards each hand packet to two outputs in turn, passing the arguments on unchanged and keeping
// no state of its own beyond the two references. Both calls run synchronously on the caller's
// thread, so the second output sees a packet only after the first has returned from it, and a slow
// second output delays the hand. The two "reaches anybody" questions are merged instead of
// forwarded: yes from either output is enough. Since the methods of THandOutput have empty
// defaults, a virtual added there without an override here still compiles, but its packet reaches
// neither output.
class THandOutputTee final : public THandOutput {
 public:
  // Both outputs are borrowed, not owned, and must outlive this object. A tee is itself a
  // THandOutput, so one can be passed as Inner or Tap of another to serve three outputs.
  THandOutputTee(THandOutput& Inner, THandOutput& Tap) : inner_(Inner), tap_(Tap) {}

  void TablePacket() override {
    inner_.TablePacket();
    tap_.TablePacket();
  }
  void TableBroadcast() override {
    inner_.TableBroadcast();
    tap_.TableBroadcast();
  }
  void TableHeader() override {
    inner_.TableHeader();
    tap_.TableHeader();
  }
  void TableBanners() override {
    inner_.TableBanners();
    tap_.TableBanners();
  }
  void TableGame() override {
    inner_.TableGame();
    tap_.TableGame();
  }
  void GuiRefresh() override {
    inner_.GuiRefresh();
    tap_.GuiRefresh();
  }
  void PlayerPacket() override {
    inner_.PlayerPacket();
    tap_.PlayerPacket();
  }
  void BalancePacket() override {
    inner_.BalancePacket();
    tap_.BalancePacket();
  }
  void PlayerStats(int Seat) override {
    inner_.PlayerStats(Seat);
    tap_.PlayerStats(Seat);
  }
  void CapBanner(int Seat) override {
    inner_.CapBanner(Seat);
    tap_.CapBanner(Seat);
  }
  void Dealer(int Seat) override {
    inner_.Dealer(Seat);
    tap_.Dealer(Seat);
  }
  // Seat 0 ("none") is passed on like any other seat; no range is checked here.
  void HotSeat(int Seat) override {
    inner_.HotSeat(Seat);
    tap_.HotSeat(Seat);
  }
  void SpecialSeat(int Seat) override {
    inner_.SpecialSeat(Seat);
    tap_.SpecialSeat(Seat);
  }
  // The parameter hides the method of the same name inside the body, but inner_.Bet and tap_.Bet
  // are still looked up as members. Total below works the same way.
  void Bet(int Seat, TMoney Bet) override {
    inner_.Bet(Seat, Bet);
    tap_.Bet(Seat, Bet);
  }
  void Total(TMoney Total) override {
    inner_.Total(Total);
    tap_.Total(Total);
  }
  void ActionChips(int Seat, const std::string& Sound, TMoney Chips, int TimeMs, TPlayerAction Action1,
                   TPlayerAction Action2) override {
    inner_.ActionChips(Seat, Sound, Chips, TimeMs, Action1, Action2);
    tap_.ActionChips(Seat, Sound, Chips, TimeMs, Action1, Action2);
  }
  void BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines) override {
    inner_.BetCollection(Pot, Lines);
    tap_.BetCollection(Pot, Lines);
  }
  // Three TMoney values in a row: swapping two of them would still compile, so keep the order of
  // the base declaration.
  void PotRake(int Pot, TMoney Value, TMoney Total, TMoney Rake) override {
    inner_.PotRake(Pot, Value, Total, Rake);
    tap_.PotRake(Pot, Value, Total, Rake);
  }
  void PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines) override {
    inner_.PotAward(Pot, Board, Lines);
    tap_.PotAward(Pot, Board, Lines);
  }
  void StraddleLive() override {
    inner_.StraddleLive();
    tap_.StraddleLive();
  }
  void Cards(int Seat, const THoleCards& Shown) override {
    inner_.Cards(Seat, Shown);
    tap_.Cards(Seat, Shown);
  }
  void FoldCards(int Seat, bool Ghost) override {
    inner_.FoldCards(Seat, Ghost);
    tap_.FoldCards(Seat, Ghost);
  }
  // The tap receives the seat's own hole cards too, not just what the table is shown.
  void ECards(int Seat, const THoleCards& Own, const std::string& HandNumber) override {
    inner_.ECards(Seat, Own, HandNumber);
    tap_.ECards(Seat, Own, HandNumber);
  }
  void HandHelper(int Seat, int32_t High, int32_t Low, bool SixPlus) override {
    inner_.HandHelper(Seat, High, Low, SixPlus);
    tap_.HandHelper(Seat, High, Low, SixPlus);
  }
  void Deal(const std::string& SeatDigits) override {
    inner_.Deal(SeatDigits);
    tap_.Deal(SeatDigits);
  }
  void PreFlop(TCard Board1) override {
    inner_.PreFlop(Board1);
    tap_.PreFlop(Board1);
  }
  void Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C) override {
    inner_.Flop(Stage, Courchevel, A, B, C);
    tap_.Flop(Stage, Courchevel, A, B, C);
  }
  void Turn(int Stage, TCard Card) override {
    inner_.Turn(Stage, Card);
    tap_.Turn(Stage, Card);
  }
  void River(int Stage, TCard Card) override {
    inner_.River(Stage, Card);
    tap_.River(Stage, Card);
  }
  void Street(int Street, const std::array<TCard, 8>& UpCards) override {
    inner_.Street(Street, UpCards);
    tap_.Street(Street, UpCards);
  }
  void Buttons(int Seat, const TButtonsPacket& Packet) override {
    inner_.Buttons(Seat, Packet);
    tap_.Buttons(Seat, Packet);
  }
  void Clear(int Seat) override {
    inner_.Clear(Seat);
    tap_.Clear(Seat);
  }
  void TimeLeft(int Seat, bool Beep, int Seconds) override {
    inner_.TimeLeft(Seat, Beep, Seconds);
    tap_.TimeLeft(Seat, Beep, Seconds);
  }
  void NextMove(int Seat, TMoney ToCall) override {
    inner_.NextMove(Seat, ToCall);
    tap_.NextMove(Seat, ToCall);
  }
  void SitOut(int Seat, bool Show) override {
    inner_.SitOut(Seat, Show);
    tap_.SitOut(Seat, Show);
  }
  void TableMessage(int Seat, const std::string& Text) override {
    inner_.TableMessage(Seat, Text);
    tap_.TableMessage(Seat, Text);
  }
  void PlayerMessage(int Seat, TLangKey Text) override {
    inner_.PlayerMessage(Seat, Text);
    tap_.PlayerMessage(Seat, Text);
  }
  void MixedChoice(int Seat, const std::string& GamesJSON, int Preselect) override {
    inner_.MixedChoice(Seat, GamesJSON, Preselect);
    tap_.MixedChoice(Seat, GamesJSON, Preselect);
  }
  void SuspendChat(bool Suspend) override {
    inner_.SuspendChat(Suspend);
    tap_.SuspendChat(Suspend);
  }
  // A default argument is taken from the static type of the call, so this one has to match the
  // base's false. EmptyTitle is forwarded explicitly; left out, a blank separator line would reach
  // both outputs with the flag false.
  void Chat(bool Dealer, const TLangTexts& Text, bool Chips, bool EmptyTitle = false) override {
    inner_.Chat(Dealer, Text, Chips, EmptyTitle);
    tap_.Chat(Dealer, Text, Chips, EmptyTitle);
  }
  // Both outputs read the caller's own arrays and no copy is made here, so an output that needs
  // the lines after the call must copy them.
  void History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
               const std::string& HandNumber) override {
    inner_.History(Lines, HandNumber);
    tap_.History(Lines, HandNumber);
  }
  void Replay(const TReplayRec& Rec) override {
    inner_.Replay(Rec);
    tap_.Replay(Rec);
  }

 private:
  THandOutput& inner_;
  THandOutput& tap_;
  // Private here but public in THandOutput, so it can be called through the base type only. If
  // inner_ answers false and tap_ true, the engine builds the texts and Chat still forwards them
  // to both, so inner_ gets lines it said would reach nobody. The tap is not asked once inner_ has
  // said true.
  bool ChatReachesAnybody() const override { return inner_.ChatReachesAnybody() || tap_.ChatReachesAnybody(); }
  // Same rule for the hand evaluation: a tap that keeps the default true makes the engine evaluate
  // hands even when nobody at the table could receive the helper.
  bool HandHelperReachesAnybody() const override {
    return inner_.HandHelperReachesAnybody() || tap_.HandHelperReachesAnybody();
  }
};
