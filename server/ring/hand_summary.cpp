// The end of a hand: statistics, the summary block of the hand history (slot
// 0, with the rabbit cards of a board that was never dealt), the replay
// record, the hand cache, the bust wait, the clean-up of every seat and the
// rake booked to the house.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "server/ring/hand_engine_impl.h"

namespace {

// The net result with its sign: "+" before a gain or nothing (the amount's
// text carries its "-"), written into a kept buffer.
void SetSignedText(std::string& out, const THandHost& h, TMoney v) {
  out.clear();
  if (v >= 0) out += '+';
  out += h.AmountText(v);
}

// A seat number's digits, without a string made for them.
class TSeatDigits {
 public:
  explicit TSeatDigits(int n)
      : size_(static_cast<size_t>(std::to_chars(text_, text_ + sizeof text_, n).ptr - text_)) {}
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[12] = {};
  size_t size_;
};

}  // namespace

void THandEngine::Impl::Summary(const TBoardCards& rabbitBoard, const std::string& rabbit) {
  // The block is made first and written after the host's closing steps, so
  // their lines precede it while it still shows every seat of the hand. Its
  // lines and the replay record are kept from hand to hand and refilled.
  size_t count = 0;
  auto line = [&]() -> std::string& {
    if (count == summaryLines.size()) summaryLines.emplace_back();
    std::string& l = summaryLines[count++];
    l.clear();
    return l;
  };
  LangAppend(line(), lkHHSummary, 0);
  std::string boards = "[";
  std::string rabbitText = "[";
  if (!stud) {
    AppendCardList(boards, st.Board.data(), 5);
    if (st.Board2[4] != kNoCard) {
      boards += "][";
      AppendCardList(boards, st.Board2.data(), 5);
    }
    rabbitText += rabbit;
  }
  boards += ']';
  rabbitText += ']';
  LangAppend(line(), lkHHSummaryStats, 0,
             {boards, rabbitText, std::to_string(h.SummaryPlayers(players)), std::to_string(st.NPot), Amt(handTotal),
              Amt(handRake), st.HandEnds[0]});
  std::array<std::string, kMaxSeats + 1>& net = summaryNets;  // each summary's "+" or "-" net result
  auto seatLine = [&](int n, const std::string& player, const TSummaryRec& summary, bool showdown) {
    SetSignedText(net[n], h, summary.Net);
    std::string& l = line();
    LangAppend(l, lkHHSeat, 0, {TSeatDigits(n).View(), player, net[n]});
    l += ' ';
    l += summary.Cards;
    l += ' ';
    if (showdown) l += "Showdown with ";
    l += summary.Action[0];
  };
  for (int n = 1; n <= N; ++n) {
    const THandSeat& s = S(n);
    const TVacated& v = st.Vacated[n];
    if (!s.Summary.Cards.empty())
      seatLine(n, s.Player, s.Summary, s.Summary.Showdown);
    else if (!v.Summary.Cards.empty())
      seatLine(n, v.Player, v.Summary, v.Summary.Showdown);
  }

  // The replay record.
  TReplayRec& r = replay;
  ClearReplayRec(r);  // in place: its texts keep their buffers
  r.Hand = st.HandNumber;
  for (int l = 0; l < kLanguageSlots; ++l)
    if (Used(l)) {
      // GameTypeText's text, the game's entry found once per game.
      if (gameIndex < 0)
        r.Game[l] = "?";
      else
        LangAppend(r.Game[l], GameTypeKey(gameIndex), l);
    }
  if (!stud) {
    // The card texts without spaces: the first board up to its first
    // missing card, the second board's dealt cards.
    for (int i = 0; i < 5 && rabbitBoard[i] != kNoCard; ++i) AppendCardText(r.Board, rabbitBoard[i]);
    if (st.Board2[4] != kNoCard)
      for (int i = 0; i < 5; ++i)
        if (st.Board2[i] != kNoCard) AppendCardText(r.Board2, st.Board2[i]);
    for (int i = 0; i < 5; ++i) r.Rabbit[i] = st.Board[i] == kNoCard && rabbitBoard[i] != kNoCard;
    r.Dealer = st.Dealer;
  } else {
    r.BringIn = st.BringInPos;
  }
  r.Pots = st.NPot;
  r.Unit = h.AmountUnit();
  r.Total = handTotal;
  r.Rake = handRake;
  for (int n = 1; n <= N && n <= kReplaySeats; ++n) {
    const THandSeat& s = S(n);
    const TVacated& v = st.Vacated[n];
    r.Seat[n - 1] = n;
    auto fill = [&](const std::string& player, TMoney stack, int32_t avatar, const std::string& crc,
                    const TSummaryRec* summary) {
      r.Name[n - 1] = player;
      r.Stack[n - 1] = stack;
      r.Avatar[n - 1] = avatar;
      r.AvatarCrc[n - 1] = crc;
      if (summary == nullptr) return;
      AppendStripped(r.Cards[n - 1], summary->ShowCards);
      for (int l = 0; l < kLanguageSlots; ++l) {
        if (!Used(l)) continue;
        std::string& a = r.Action[l][n - 1];
        a += '(';
        a += net[n];
        a += ") ";
        a += summary->Action[l];
      }
    };
    if (!s.Summary.Cards.empty())
      fill(s.Player, s.LastChips, s.Avatar, s.AvatarCrc, &s.Summary);
    else if (!v.Summary.Cards.empty())
      fill(v.Player, v.Stack, v.Avatar, v.AvatarCrc, &v.Summary);
    else if (!s.Player.empty())
      fill(s.Player, s.LastChips, s.Avatar, s.AvatarCrc, nullptr);
  }
  h.HandClosing();
  for (size_t i = 0; i < count; ++i) {
    AppendCacheLine(st.HHCache, summaryLines[i]);
    h.HistoryFileLine(summaryLines[i]);
  }
  out().Replay(r);
  st.HHCache.append("\r\n");
  h.HistoryFileLine(std::string());
  h.CacheHand(st.HandNumber, st.HHCache);
}

void THandEngine::Impl::PotsPaid() {
  if (st.PotsPaid) return;
  st.PotsPaid = true;
  // Rake to the house: the crash list saved first carries it as pending, so
  // a stop between the save and the booking neither leaves it in the Ring
  // account nor pays it twice. The list is saved here, as the last pot is
  // paid, not after the pause and the summary: a player may leave with his
  // stack in that pause, and the file must never void a hand already paid.
  TMoney R = 0;
  for (int k = 1; k <= kPotSlots; ++k) R += st.Raked[k];
  for (int k = 1; k <= kPotSlots; ++k) {
    // A main pot whose contributors all left the table and nobody in the
    // hand could win: the house keeps it rather than let it vanish.
    if (st.Pot[k] == 0) continue;
    h.LogEvent("Unclaimed pot " + std::to_string(k) + " of hand " + st.HandNumber + " (" + Amt(st.Pot[k]) +
               ") kept by the house");
    R += st.Pot[k];
  }
  st.Pot.fill(0);
  st.Raked.fill(0);
  h.SaveHandCrashList(R);
  if (R > 0) h.BookRake(R);
}

void THandEngine::Impl::FinishHand() {
  // Normally done as the last pot was paid; a hand whose last pot had no
  // seat to go to gets here first.
  PotsPaid();
  e.SendHistory();
  // The first board as far as it was dealt; the cards that never came are
  // drawn now (the rabbit), for the summary and the replay only.
  TBoardCards rabbitBoard = st.Board;
  std::string rabbit;
  if (!stud) {
    const int size = holdem6 ? 36 : 52;
    for (int i = 0; i < 5; ++i) {
      if (rabbitBoard[i] != kNoCard || st.CardPtr > size) continue;
      rabbitBoard[i] = DealCard();
      if (!rabbit.empty()) rabbit += ' ';
      rabbit += CardText(rabbitBoard[i]);
    }
  }
  for (int n = 1; n <= N; ++n) S(n).Cards.fill(kNoCard);
  st.Com7 = kNoCard;
  e.Delay(waits.AfterLastPot);

  // Statistics.
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (s.WonChips) ++s.Wins;
    if (s.Hands > 0) {
      s.Summary.Net = s.Chips - s.LastChips - s.Added;
      s.Net += s.Summary.Net;
      s.Added = 0;
    }
    out().PlayerStats(n);
  }
  Summary(rabbitBoard, rabbit);

  // Bust wait.
  if (set.RebuySeconds > 0) {
    const TMoney need = e.AmountToPlay();
    bool any = false;
    for (int n = 1; n <= N; ++n) {
      THandSeat& s = S(n);
      if (s.Status == ssPlaying && s.Chips < need && s.AutoRebuy == 0) {
        s.BustWait = true;
        TButtonsPacket b;
        b.Button1 = "Leave";
        b.Button2 = "Sitout";
        b.Button3 = "Add Chips";
        out().Buttons(n, b);
        any = true;
      }
    }
    if (any) {
      Chat(true, lkDealerBustedRebuy, {}, false);
      DelayUntil(static_cast<int64_t>(set.RebuySeconds) * 1000, [this] {
        for (int n = 1; n <= N; ++n)
          if (S(n).BustWait) return false;
        return true;
      });
    }
  }

  // Clean-up.
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (s.Status == ssPlaying && !h.SitsOut(s)) s.Action = paNone;
    h.HandEndStacks(s);
    s.Bet = 0;
    s.PotChips.fill(0);
    s.Pots = 0;
    s.Amount = 0;
    s.Button.clear();
    s.ShowMask.clear();
    s.BustWait = s.Show = s.Muck = s.DealtIn = false;
    out().FoldCards(n, false);
    if (set.BankReset > 0 && s.Hands % set.BankReset == 0) s.TimeBank = set.BankClock;
    if (s.Status == ssRemove) h.UnseatPlayer(n);
    ClearSummaryRec(S(n).Summary);
    out().CapBanner(n);
  }
  ClearVacated(st);

  st.Board.fill(0);
  st.Board2.fill(0);
  st.StraddleLive = false;
  out().TablePacket();
  out().TableBroadcast();
  out().PlayerPacket();
  out().BalancePacket();
  h.HandFinished();
  if (h.IsMixedTable()) ++st.MixedHandCount;
  e.Delay(waits.EndOfHand);
}
