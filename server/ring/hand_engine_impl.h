// The hand engine's working values and its phases, shared by the engine's
// source files (flow, blinds, dealing, betting, pots and showdown, summary).
// Not for use outside server/ring/hand_*.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/xml_text.h"
#include "server/ring/hand_engine.h"

// Values of a text put into a chat copy, XML-escaped there (the client shows
// chat as markup): a value with nothing to escape (none of the characters
// XMLEscape replaces) is viewed as it is, the others are escaped here.
class TChatValues {
 public:
  template <typename Values>
  explicit TChatValues(const Values& values) : count_(values.size()) {
    if (count_ > kInline) many_.reserve(count_);
    size_t i = 0;
    for (const auto& x : values) {
      std::string_view v(x);
      if (NeedsEscape(v)) {
        if (own_.capacity() == 0) own_.reserve(count_);  // no reallocation: the views stay valid
        own_.push_back(XMLEscape(v));
        v = own_.back();
      }
      if (count_ > kInline)
        many_.push_back(v);
      else
        view_[i++] = v;
    }
  }
  TChatValues(const TChatValues&) = delete;  // views point into own_
  TChatValues& operator=(const TChatValues&) = delete;
  std::span<const std::string_view> Span() const {
    if (count_ > kInline) return many_;
    return {view_.data(), count_};
  }

 private:
  // The six characters all lie below 64: one bit each in a word, so a
  // character is tested with a compare and a shift.
  static constexpr uint64_t kEscapeMask = (uint64_t{1} << '<') | (uint64_t{1} << '>') | (uint64_t{1} << '&') |
                                          (uint64_t{1} << '"') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r');
  static bool NeedsEscape(std::string_view v) {
    bool found = false;
    for (const char ch : v) {
      const auto c = static_cast<unsigned char>(ch);
      found = found | ((c < 64) & (((kEscapeMask >> (c & 63)) & 1) != 0));
    }
    return found;
  }
  static constexpr size_t kInline = 8;
  size_t count_;
  std::vector<std::string> own_;  // the escaped values
  std::array<std::string_view, kInline> view_;
  std::vector<std::string_view> many_;  // more values than kInline
};

// A button name compared with a word: the length and the first letter are
// looked at before the whole word (a click of every turn goes past several).
inline bool IsWord(std::string_view name, std::string_view word) {
  return name.size() == word.size() && (word.empty() || name[0] == word[0]) && name == word;
}

// Appends a line and its "\r\n" to the hand's cached text.
inline void AppendCacheLine(std::string& cache, std::string_view line) {
  cache.append(line);
  cache.push_back('\r');
  cache.push_back('\n');
}

struct THandEngine::Impl {
  explicit Impl(THandEngine& Engine) : e(Engine), h(Engine.host_), st(Engine.st_) {}

  THandEngine& e;
  THandHost& h;
  THandState& st;
  THandOutput& out() { return e.Out(); }

  // Values in force for the hand being played.
  THandStakes stakes;
  THandSettings set;
  THandWaits waits;
  std::string game;
  bool holdem = false, holdem6 = false, omaha = false, courchevel = false, razz = false, stud = false,
       hilo = false, limit = false, cap = false, potLimit = false;
  int omahaCards = 4;
  int N = 0;              // seats
  int players = 0;        // players of the hand
  int sbPos = 0;          // small-blind seat as the blind steps leave it
  std::vector<int> playsAfter;  // seats sitting this hand out until the button passes
  bool aborted = false;   // a tested wait reported the table closing now
  TMoney handTotal = 0;   // pots paid, for the summary
  TMoney handRake = 0;
  int runFrom = 0;        // second run's first card: 0 not asked, -1 refused, 1, 2, 4 or 5
  int stage = 0;          // Stage of the Flop, Turn and River packets
  bool timedOut = false;    // the seat on turn just timed out
  uint32_t slots = 0x3F;    // language slots in use (slot 0 always)
  bool Used(int l) const { return l == 0 || ((slots >> l) & 1u) != 0; }

  // --- Helpers ---
  THandSeat* seats = nullptr;  // the host's SeatRecords(), fetched with the game
  const std::atomic<THandSeat*>* seatSlots = nullptr;  // or its SeatSlots()
  THandSeat& S(int n) {
    if (seats != nullptr) [[likely]]
      return seats[n];
    return SlotSeat(seatSlots, n);
  }
  THandSeat& SlotSeat(const std::atomic<THandSeat*>* at, int n) {
    if (at != nullptr) [[likely]] {
      if (THandSeat* p = at[n].load(std::memory_order_acquire)) [[likely]]
        return *p;
      return h.EmptySeat(n);
    }
    return h.HandSeat(n);
  }
  // f(n, seat) for seats 1..N in order. The seat array and N are read once:
  // through S(n) the compiler reloads both on every step, the host's
  // HandSeat being a call it cannot see into. REQUIRES: f changes neither
  // N nor the host's seat records (it may call the host's outputs).
  template <typename F>
  void EachSeat(F&& f) {
    const int count = N;
    if (THandSeat* const base = seats; base != nullptr) {
      for (int n = 1; n <= count; ++n) f(n, base[n]);
    } else {
      const std::atomic<THandSeat*>* const at = seatSlots;
      for (int n = 1; n <= count; ++n) f(n, SlotSeat(at, n));
    }
  }
  // n % N + 1 without a division on the way round the table (a walk of
  // every turn): the last seat wraps to the first by a compare; only a
  // number outside 0..N (never on a walk) takes the division, out of line,
  // so the compiler cannot compute it on every step to pick by a move.
  int Next(int n) const {
    if (n >= 0 && n < N) [[likely]]
      return n + 1;
    if (n == N) [[likely]]
      return 1;
    return NextSlow(n);
  }
  [[gnu::noinline, gnu::cold]] int NextSlow(int n) const { return n % N + 1; }
  int Prev(int n) const { return n <= 1 ? N : n - 1; }
  bool Occupied(int n) { return S(n).Status != ssEmpty; }
  void LoadGame();  // game flags, stakes, settings and waits of the hand
  void LoadFamily(std::string name);  // the game's name and its family flags
  bool gameKnown = false;
  int gameIndex = -1;  // the game's entry in the list of game types, -1 none
  std::string Amt(TMoney a) const { return h.AmountText(a); }
  TMoney RoundChip(TMoney a) const { return st.MinChip > 0 ? a / st.MinChip * st.MinChip : a; }
  TMoney Unit() const { return holdem6 ? stakes.Ante : stakes.BigBlind; }
  bool Sleep(int ms);          // plain pause
  bool TestedDelay(int ms);    // a delay whose False ends the hand
  // A delay of up to ms that ends at the first pass after which done()
  // holds (a player's answer). Its passes are Delay's, each step lasting
  // until the deadline while nothing is pending (THandHost::WaitStep).
  // False: the table closes now (the wait ends at once).
  bool DelayUntil(int64_t ms, const std::function<bool()>& done);
  int InHandCount();
  int BettorCount();

  // --- Texts ---
  // A new pending line of slot l, empty, in a buffer a sent line left (the
  // lines of every action are made and sent one by one).
  std::string& NewLine(int l);
  std::vector<std::string> spareLines;  // sent lines' buffers, for NewLine
  TLangTexts chatTexts;                 // the chat texts being sent, refilled every time
  int FindSeat(std::string_view player);  // 0 none
  void Log(TLangKey k, std::initializer_list<std::string_view> v);
  void LogTexts(const TLangTexts& t);
  void Chat(bool dealer, TLangKey k, std::initializer_list<std::string_view> v, bool chips);
  void ChatTexts(bool dealer, const TLangTexts& t, bool chips);
  void SetHandEnds(TLangKey k);
  std::string CardList(const TCard* c, int n) const;  // texts joined by " "
  void AppendCardList(std::string& out, const TCard* c, int n) const;  // the same, appended

  // --- Seats ---
  void SitOutNow(int n);                  // ssSitOut with its packets
  void SitOutButtons(int n);              // "Ready" (+ "Wait" when it owes a blind)
  void ClearWaitForBigBlind(int n, bool sendClear);

  // --- Phases ---
  bool OwedBlindButton();      // button and blinds; false: cancelled
  bool MovedPlayerButton();    // tournament rule
  void PlaysAfterLines();      // the moved players MovedPlayerButton left out
  bool SixPlusButton();        // 6+ button move; false: cancelled
  void PostAntes();
  void PostButtonBlinds();     // 6+
  void PostBlinds();
  void DealHoleCards();
  TCard DealCard();
  void HandHelpers(const TBoardCards& board);
  void StudStreet(int street);
  void StudSeventh();
  bool FlopStreets();          // false: aborted
  void SecondBoard();
  int StudBringInSeat();
  int RazzBringInSeat();
  int StudFirstToAct();
  bool UpCardsPaired();
  bool AllInPauseDue();
  void MaybeVote(int cardsToCome, int from);

  int BettingRound();
  struct TTurnView {
    TMoney RaiseCap = 0;         // the largest raise-to the others can meet
    TMoney Bets = 0;             // bets in front of every seat
    bool OthersMatched = false;  // for a show on a fold: nobody else owes chips
  };
  // The turn of seat st.Turn, with the view of the others its turn starts with.
  TMoney PlayerTurn(const TTurnView& view, bool& folded);
  // The Buttons packet of the turns, refilled every turn, and the kept
  // name each of its four buttons holds (nullptr: none).
  TButtonsPacket turnButtons;
  std::array<const std::string*, 4> turnButtonNames{};
  struct TRoundWalk {
    bool Done = false;  // the betting round is over
    TTurnView View;     // of the seat asked about
    uint32_t Due = 0;   // bit n: seat n is due a NextMove
  };
  TRoundWalk WalkRound(int seat);
  void SendNextMoves(int seat, uint32_t due);
  bool AllInShowdown();
  void ApplyFold(int n);

  TMoney PotLayerSize();
  void GatherBets();
  std::vector<std::pair<int, TMoney>> collected;  // a BetCollection's lines, refilled for each
  bool RakePot(int k);
  void SplitForRunTwice();
  bool Showdown();             // false: aborted
  TLangTexts shownHigh, shownLow;  // a shown hand's texts, refilled for each
  int32_t HighValue(int n, const TBoardCards& b);
  int32_t LowValue(int n, const TBoardCards& b);
  std::string WinMask(int n, const TBoardCards& b, int32_t value, bool low);
  std::string PotName(int k, int which);  // which 0 plain, 1 hi, 2 lo; slot 0 text
  TLangTexts PotNames(int k, int which);

  void Summary(const TBoardCards& rabbitBoard, const std::string& rabbit);
  std::vector<std::string> summaryLines;  // the summary block, refilled every hand
  std::array<std::string, kMaxSeats + 1> summaryNets;  // each seat's signed net, refilled every hand
  TReplayRec replay;                      // the replay record, refilled every hand
  // The last pot is paid: the rake and any pot nobody could win go to the
  // house and the host saves the stacks after the award (once a hand).
  void PotsPaid();
  void FinishHand();
};
