// The hand flow: the start checks, the order of the phases, the pauses, the
// end of the hand, the waits that serve the command queue, the texts of the
// six language slots and the table commands the engine applies. The phases
// themselves live in hand_blinds.cpp, hand_deal.cpp, hand_betting.cpp,
// hand_pots.cpp and hand_summary.cpp.
#include "server/ring/hand_engine.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "server/core/clock.h"
#include "server/core/number_text.h"
#include "server/core/random_source.h"
#include "server/core/xml_text.h"
#include "server/ring/hand_engine_impl.h"

namespace {

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }
bool StartsWith(std::string_view s, std::string_view what) { return s.substr(0, what.size()) == what; }

}  // namespace

// ---------------------------------------------------------------------------
// Amounts of a ring table and the host defaults.

THandStakes RingStakesInForce(const TRingStakeSettings& r, std::string_view game) {
  THandStakes s;
  const bool six = IsSixPlusHoldem(game);
  const bool studFamily = Contains(game, "Stud") || Contains(game, "Razz");
  const bool limitGame = StartsWith(game, "Limit");
  s.Ante = (r.AnteAll || studFamily || six) ? r.Ante : 0;
  if (six) {
    s.SmallBlind = s.BigBlind = 0;
  } else if (limitGame) {
    const TMoney chip = r.SmallestChip > 0 ? r.SmallestChip : 1;
    // SmallBet in chips rounded to the nearest (ties to even), halved.
    int64_t c = r.SmallBet / chip;
    const int64_t rem = r.SmallBet % chip;
    if (rem * 2 > chip || (rem * 2 == chip && (c & 1))) ++c;
    s.SmallBlind = (c / 2) * chip;
    if (s.SmallBlind == 0) s.SmallBlind = chip;
    s.BigBlind = r.SmallBet;
  } else {
    s.SmallBlind = r.SmallBlind;
    s.BigBlind = r.BigBlind;
  }
  s.SmallBet = r.SmallBet;
  s.BigBet = r.BigBet;
  s.BringIn = r.BringIn;
  s.CapLimit = StartsWith(game, "Cap Limit") ? r.CapLimit : 0;
  return s;
}

void THandHost::WaitStep(int64_t /*UpToMs*/) { Clock().SleepMs(10); }
void THandHost::StartSitOut(THandSeat& S) { S.SitoutStart = Clock().Wall(); }

int THandHost::UncontestedWinner(THandEngine& Engine, int Pot) {
  // The one eligible seat still in the hand.
  for (int n = 1; n <= Seats(); ++n) {
    const THandSeat& s = HandSeat(n);
    if (InHand(s) && s.Pots >= Pot) return n;
  }
  (void)Engine;
  return 0;
}

void THandHost::PotWithoutEligibleSeat(THandEngine& Engine, int Pot) { Engine.RefundPotToContributors(Pot); }

// ---------------------------------------------------------------------------
// Construction, table set-up.

THandEngine::THandEngine(THandHost& Host, THandState& State)
    : host_(Host), st_(State), impl_(std::make_unique<Impl>(*this)) {}

THandEngine::~THandEngine() = default;

void THandEngine::ResetTable() {
  st_.NewGame = true;
  st_.Dealer = 1;
  st_.Turn = 0;
  st_.BringInPos = 1;
  st_.NPot = 1;
  st_.Pot.fill(0);
  st_.Raked.fill(0);
  st_.PotsPaid = false;
  st_.Board.fill(0);
  st_.Board2.fill(0);
  for (int n = 1; n <= host_.Seats(); ++n) ClearSeat(n);
  for (int i = 0; i < 52; ++i) st_.Deck[i] = i + 1;
  for (int i = 0; i < 36; ++i) st_.Deck6[i] = i + 17;
  ClearVacated(st_);
}

void THandEngine::ClearSeat(int Seat) {
  THandSeat& s = host_.HandSeat(Seat);
  s = THandSeat{};
  host_.SeatViewChanged();
  const THandSettings set = host_.Settings();
  s.DisTimeBank = set.DisconBank;
  s.TimeBank = set.BankClock;
}

void THandEngine::VacateSeat(int Seat) {
  THandSeat& s = host_.HandSeat(Seat);
  TVacated& v = st_.Vacated[Seat];
  st_.VacatedUsed = true;
  v.DealtIn = s.DealtIn;
  v.Player = s.Player;
  v.Stack = s.LastChips;
  v.Avatar = s.Avatar;
  v.AvatarCrc = s.AvatarCrc;
  v.PotChips = s.PotChips;
  v.Summary = s.Summary;
  // His result is final now: nothing of the hand pays a seat that left (what
  // he had in the pots stays there). He may leave after the pots were paid,
  // in the pause before the summary, with his winnings in his stack.
  v.Summary.Net = s.Chips - s.LastChips - s.Added;
  if (!v.Summary.Cards.empty() && InHand(s)) {
    // He leaves the hand: his cards are gone, his chips stay in the pots.
    v.Summary.Showdown = false;
    for (int l = 0; l < kLanguageSlots; ++l)
      v.Summary.Action[l] = LangText(lkHHFolded, l, {st_.HandEnds[l]});
  }
}

// ---------------------------------------------------------------------------
// Game family of the hand being dealt.

void THandEngine::Impl::LoadGame() {
  // The family is read from the name only when the game changed (the name
  // is read three times a hand).
  std::string current = h.CurrentGame();
  if (!gameKnown || current != game) LoadFamily(std::move(current));
  stakes = h.Stakes();
  set = h.Settings();
  waits = h.Waits();
  slots = h.LanguageSlotsInUse() | 1u;
  N = std::clamp(h.Seats(), 1, kMaxSeats);
  seats = h.SeatRecords();
  seatSlots = seats == nullptr ? h.SeatSlots() : nullptr;
}

void THandEngine::Impl::LoadFamily(std::string name) {
  game = std::move(name);
  gameKnown = true;
  gameIndex = GameTypeIndex(game);
  holdem = Contains(game, "Hold'em");
  holdem6 = IsSixPlusHoldem(game);
  courchevel = Contains(game, "Courchevel");
  omaha = Contains(game, "Omaha") || courchevel;
  razz = Contains(game, "Razz");
  stud = Contains(game, "Stud") || razz;
  hilo = Contains(game, "Hi-Lo");
  limit = StartsWith(game, "Limit");
  cap = StartsWith(game, "Cap Limit");
  potLimit = StartsWith(game, "Pot Limit");
  omahaCards = Contains(game, "Omaha-6") ? 6 : (Contains(game, "Omaha-5") || courchevel) ? 5 : 4;
}

bool THandEngine::IsHoldem() const { return impl_->holdem; }
bool THandEngine::IsHoldem6() const { return impl_->holdem6; }
bool THandEngine::IsOmaha() const { return impl_->omaha; }
bool THandEngine::IsCourchevel() const { return impl_->courchevel; }
bool THandEngine::IsRazz() const { return impl_->razz; }
bool THandEngine::Is7Card() const { return impl_->stud; }
bool THandEngine::IsHiLo() const { return impl_->hilo; }
bool THandEngine::IsLimitGame() const { return impl_->limit; }
bool THandEngine::IsCapGame() const { return impl_->cap; }
int THandEngine::OmahaCards() const { return impl_->omahaCards; }

TMoney THandEngine::CurrentAnte() const { return impl_->stakes.Ante; }

TMoney THandEngine::AmountToPlay() const {
  const Impl& m = *impl_;
  if (m.stud && !host_.IsMixedTable()) return m.stakes.Ante + m.stakes.BringIn;
  if (m.holdem6) return 2 * m.stakes.Ante;
  return m.stakes.Ante + m.stakes.BigBlind;
}

TMoney THandEngine::PotTotal() const {
  TMoney t = 0;
  for (int k = 1; k <= kPotsPerBoard; ++k) t += st_.Pot[k];
  if (impl_->N == host_.Seats()) {
    impl_->EachSeat([&t](int, const THandSeat& s) { t += s.Bet; });
    return t;
  }
  for (int n = 1, seats = host_.Seats(); n <= seats; ++n) t += impl_->S(n).Bet;
  return t;
}

TMoney THandEngine::RakeTotal() const {
  TMoney t = 0;
  for (int k = 1; k <= kPotsPerBoard; ++k) t += st_.Raked[k];
  return t;
}

int THandEngine::EligibleCount(int Pot) const {
  int c = 0;
  const int k = (Pot - 1) % kPotsPerBoard + 1;
  for (int n = 1, seats = host_.Seats(); n <= seats; ++n) {
    const THandSeat& s = impl_->S(n);
    if (InHand(s) && s.Pots >= k) ++c;
  }
  return c;
}

void THandEngine::RefundPotToContributors(int Pot) {
  // In proportion to each contributor's chips in the pot, whole chips; the
  // remainder goes one chip at a time in seat order, so the shares add up.
  const TMoney amount = st_.Pot[Pot];
  if (amount <= 0) return;
  TMoney sum = 0;
  for (int n = 1; n <= host_.Seats(); ++n) sum += host_.HandSeat(n).PotChips[Pot];
  std::string text = "Pot " + std::to_string(Pot) + " of hand " + st_.HandNumber + " (" + host_.AmountText(amount) +
                     ") had no eligible seat; returned to its contributors";
  host_.LogEvent(text);
  if (sum <= 0) {
    // Every contributor has left the table: the chips join the next lower
    // pot of the same board, which is paid after this one.
    if ((Pot - 1) % kPotsPerBoard != 0) {
      st_.Pot[Pot - 1] += amount;
      st_.Raked[Pot - 1] += st_.Raked[Pot];
      st_.Raked[Pot] = 0;
      st_.Pot[Pot] = 0;
    }
    return;
  }
  const TMoney chip = st_.MinChip > 0 ? st_.MinChip : 1;
  TMoney paid = 0;
  std::vector<TMoney> share(host_.Seats() + 1, 0);
  for (int n = 1; n <= host_.Seats(); ++n) {
    const TMoney c = host_.HandSeat(n).PotChips[Pot];
    if (c <= 0) continue;
    const __int128 p = static_cast<__int128>(amount) * c / sum;
    share[n] = static_cast<TMoney>(p) / chip * chip;
    paid += share[n];
  }
  TMoney left = amount - paid;
  for (int n = 1; left > 0; n = n % host_.Seats() + 1) {
    if (host_.HandSeat(n).PotChips[Pot] > 0) {
      const TMoney give = std::min(left, chip);
      share[n] += give;
      left -= give;
    }
  }
  for (int n = 1; n <= host_.Seats(); ++n) {
    if (share[n] == 0) continue;
    THandSeat& s = host_.HandSeat(n);
    s.Chips += share[n];
    LogLine(lkHHRefunded, {s.Player, host_.AmountText(share[n])});
    Out().ActionChips(n, "", s.Chips, 0, paNone, s.Action);
  }
  st_.Pot[Pot] = 0;
}

// ---------------------------------------------------------------------------
// Waits.

void THandEngine::Sleep(int Ms) { Clock().SleepMs(Ms); }

bool THandEngine::Delay(int Ms) {
  TClock& clock = Clock();  // installed before the table thread starts
  THandRun run;
  while ((run = host_.RunState()) == hrPaused) {
    host_.ProcessQueue();
    host_.WaitStep(THandHost::kPausedStepMs);
  }
  const int64_t start = clock.NowMs();
  while (run != hrAbort) {
    host_.ProcessQueue();
    const int64_t left = Ms - (clock.NowMs() - start);
    if (left <= 0) break;
    host_.WaitStep(left);
    run = host_.RunState();
  }
  return host_.RunState() != hrAbort;
}

bool THandEngine::Impl::Sleep(int ms) {
  if (ms > 0) Clock().SleepMs(ms);
  return true;
}

bool THandEngine::Impl::DelayUntil(int64_t ms, const std::function<bool()>& done) {
  TClock& clock = Clock();
  const int64_t start = clock.NowMs();
  for (;;) {
    THandRun run;
    while ((run = h.RunState()) == hrPaused) {
      h.ProcessQueue();
      h.WaitStep(THandHost::kPausedStepMs);
    }
    if (run == hrAbort) return false;
    h.ProcessQueue();
    if (done()) return true;
    const int64_t left = ms - (clock.NowMs() - start);
    if (left <= 0) return true;
    h.WaitStep(left);
  }
}

bool THandEngine::Impl::TestedDelay(int ms) {
  if (!e.Delay(ms)) aborted = true;
  return !aborted;
}

int THandEngine::Impl::InHandCount() {
  int c = 0;
  EachSeat([&c](int, const THandSeat& s) { c += InHand(s) ? 1 : 0; });
  return c;
}

int THandEngine::Impl::BettorCount() {
  int c = 0;
  for (int n = 1; n <= N; ++n)
    if (S(n).Bet > 0) ++c;
  return c;
}

// ---------------------------------------------------------------------------
// Texts.

std::string& THandEngine::Impl::NewLine(int l) {
  auto& list = st.HHList[l];
  if (spareLines.empty()) return list.emplace_back();
  std::string& line = list.emplace_back(std::move(spareLines.back()));
  spareLines.pop_back();
  line.clear();
  return line;
}

void THandEngine::LogLine(TLangKey Key, std::initializer_list<std::string_view> Values) {
  // Each slot's line is filled where it stays (a line of every action):
  // slot 0, always in use, then the other slots in use.
  Impl& m = *impl_;
  std::string& line = m.NewLine(0);
  LangAppend(line, Key, 0, Values);
  for (uint32_t rest = m.slots & 0x3Eu; rest != 0; rest &= rest - 1) {
    const int l = std::countr_zero(rest);
    LangAppend(m.NewLine(l), Key, l, Values);
  }
  AppendCacheLine(st_.HHCache, line);
  host_.HistoryFileLine(line);
}

bool THandEngine::SlotInUse(int Lang) const { return impl_->Used(Lang); }

void THandEngine::LogTexts(const TLangTexts& Texts) {
  for (int l = 0; l < kLanguageSlots; ++l)
    if (impl_->Used(l)) st_.HHList[l].push_back(Texts[l]);
  AppendCacheLine(st_.HHCache, Texts[0]);
  host_.HistoryFileLine(Texts[0]);
}

void THandEngine::SendHistory() {
  // A reader who came since the last send reads a slot whose lines were not
  // written: he gets them in slot 0's language rather than not at all.
  // Who reads the table may change during a hand: the slots are asked here,
  // and taken for the next lines once every list is empty, so the lists of
  // the slots in use stay alike.
  const uint32_t inUse = host_.LanguageSlotsInUse() | 1u;
  for (uint32_t rest = inUse & ~impl_->slots; rest != 0; rest &= rest - 1)
    st_.HHList[static_cast<size_t>(std::countr_zero(rest))] = st_.HHList[0];
  Out().History(st_.HHList, st_.HandNumber);
  // The sent lines' buffers serve the next lines (mostly one line of slot
  // 0 and five empty lists: those are only looked at).
  constexpr size_t kSpareLines = 32;
  std::vector<std::string>& spare = impl_->spareLines;
  if (spare.capacity() < kSpareLines) spare.reserve(kSpareLines);
  for (auto& list : st_.HHList) {
    if (list.empty()) continue;
    for (auto& line : list) {
      if (spare.size() == kSpareLines) break;
      spare.push_back(std::move(line));
    }
    list.clear();
  }
  impl_->slots = inUse;
}

void THandEngine::DealerChat(TLangKey Key, std::initializer_list<std::string_view> Values, bool Chips) {
  impl_->Chat(true, Key, Values, Chips);
}

void THandEngine::SystemChat(TLangKey Key, std::initializer_list<std::string_view> Values) {
  impl_->Chat(false, Key, Values, false);
}

void THandEngine::Impl::Log(TLangKey k, std::initializer_list<std::string_view> v) { e.LogLine(k, v); }
void THandEngine::Impl::LogTexts(const TLangTexts& t) { e.LogTexts(t); }

void THandEngine::Impl::Chat(bool dealer, TLangKey k, std::initializer_list<std::string_view> v, bool chips) {
  // Nothing is built for a line nobody could read.
  if (!out().ChatReachesAnybody()) return;
  // The chat copy is markup on the client: names and IDs are escaped there
  // (and only there; the history copy keeps them as they are).
  const TChatValues esc(v);
  TLangTexts& t = chatTexts;
  for (int l = 0; l < kLanguageSlots; ++l) {
    t[l].clear();
    if (Used(l)) LangAppend(t[l], k, l, esc.Span());
  }
  out().Chat(dealer, t, chips);
}

void THandEngine::Impl::ChatTexts(bool dealer, const TLangTexts& t, bool chips) { out().Chat(dealer, t, chips); }

void THandEngine::Impl::SetHandEnds(TLangKey k) {
  for (int l = 0; l < kLanguageSlots; ++l) {
    st.HandEnds[l].clear();
    if (Used(l)) LangAppend(st.HandEnds[l], k, l);
  }
}

std::string THandEngine::Impl::CardList(const TCard* c, int n) const {
  std::string out;
  AppendCardList(out, c, n);
  return out;
}

void THandEngine::Impl::AppendCardList(std::string& out, const TCard* c, int n) const {
  const size_t start = out.size();
  for (int i = 0; i < n; ++i) {
    if (c[i] == kNoCard) continue;
    if (out.size() > start) out += ' ';
    AppendCardText(out, c[i]);
  }
}

// ---------------------------------------------------------------------------
// Seats.

void THandEngine::Impl::SitOutButtons(int n) {
  THandSeat& s = S(n);
  TButtonsPacket b;
  if (!stud && (s.OweSB || s.OweBB)) b.Button1 = "Wait";
  b.Button2 = "Ready";
  out().Buttons(n, b);
}

void THandEngine::Impl::SitOutNow(int n) {
  THandSeat& s = S(n);
  s.Status = ssSitOut;
  h.SeatViewChanged();
  s.Action = paSit;
  s.SitoutStart = Clock().Wall();
  SitOutButtons(n);
  out().SitOut(n, false);
  out().TablePacket();
  out().ActionChips(n, "", s.Chips, 0, s.Action, s.Action);
}

void THandEngine::Impl::ClearWaitForBigBlind(int n, bool sendClear) {
  THandSeat& s = S(n);
  s.WaitForBigBlind = false;
  s.SitoutStart = TDateTime{};
  s.Action = paNone;
  out().TablePacket();
  out().TableMessage(n, "");
  if (sendClear) out().Clear(n);
  out().SitOut(n, true);
  out().TableBroadcast();
}

// ---------------------------------------------------------------------------
// Table commands.

int THandEngine::Impl::FindSeat(std::string_view player) {
  if (player.empty()) return 0;
  if (seats == nullptr && seatSlots == nullptr) {  // a command before the first hand
    seats = h.SeatRecords();
    if (seats == nullptr) seatSlots = h.SeatSlots();
  }
  // Names at a table mostly differ in their last letter ("Bot1", "Bot2"):
  // that is looked at before the whole name.
  const char last = player.back();
  const int count = h.Seats();
  // Most clicks come from the seat on turn: it is looked at first (a player
  // sits in one seat only, so the answer is the same).
  if (st.Turn >= 1 && st.Turn <= count) {
    const std::string& name = S(st.Turn).Player;
    if (name.size() == player.size() && name.back() == last && name == player) return st.Turn;
  }
  for (int n = 1; n <= count; ++n) {
    const std::string& name = S(n).Player;
    if (name.size() == player.size() && name.back() == last && name == player) return n;
  }
  return 0;
}

void THandEngine::ProcessButtonClick(std::string_view Player, std::string_view Button, std::string_view Amount) {
  const int n = impl_->FindSeat(Player);
  if (n == 0) return;
  Impl& m = *impl_;
  THandSeat& s = m.S(n);
  // Compared as a view: a size check before any byte (a click of every turn).
  const std::string_view button = Button;
  if (IsWord(button, "Add Chips") || IsWord(button, "Sitout") || IsWord(button, "Leave")) {
    s.BustWait = false;
  } else if (IsWord(button, "Start")) {
    if (m.N == 0) m.LoadGame();
    m.ClearWaitForBigBlind(n, false);
  } else if (IsWord(button, "Wait")) {
    s.Status = ssSkip;
    host_.SeatViewChanged();
    s.Action = paWait;
    s.WaitForBigBlind = true;
    TButtonsPacket b;
    b.Button2 = "Ready";
    Out().Buttons(n, b);
    Out().SitOut(n, false);
    Out().TablePacket();
    Out().ActionChips(n, "", s.Chips, 0, s.Action, s.Action);
  } else if (IsWord(button, "Ready")) {
    if (m.N == 0 || m.game != host_.CurrentGame()) m.LoadGame();
    // The amount of the hand start, so a seat let in is not sat out again.
    if (s.Chips < AmountToPlay() && s.Rebuy.empty()) {
      m.SitOutButtons(n);
      Out().PlayerMessage(n, lkChipsOption);
    } else {
      s.WaitForBigBlind = false;
      s.SitoutNextHand = false;
      s.SitoutNextBlind = false;
      s.Action = paNone;
      Out().TablePacket();
      Out().SitOut(n, true);
      Out().TableBroadcast();
    }
  } else {
    s.Button = Button;
    if (IsWord(button, "Fold") || IsWord(button, "Show")) {
      s.Amount = 0;
      s.ShowMask = Amount;
    } else {
      // A Call or Check comes with no amount: it reads as the default, 0.
      const TMoney a = Amount.empty() ? 0 : TextToCurr(Amount, 0);
      const TMoney chip = st_.MinChip > 0 ? st_.MinChip : 1;
      s.Amount = a > 0 ? a / chip * chip : 0;
    }
  }
}

void THandEngine::ProcessSitOut(const std::string& Player, const std::string& Box, const std::string& Checked) {
  const int n = impl_->FindSeat(Player);
  if (n == 0) return;
  THandSeat& s = host_.HandSeat(n);
  if (Box == "SitHand") s.SitoutNextHand = Checked == "Yes";
  if (Box == "SitBlind") s.SitoutNextBlind = Checked == "Yes";
}

void THandEngine::ProcessStraddle(const std::string& Player, const std::string& Checked) {
  const int n = impl_->FindSeat(Player);
  if (n == 0) return;
  host_.HandSeat(n).Straddle = Checked == "Yes";
  host_.SeatViewChanged();
}

void THandEngine::ProcessMixedChoice(const std::string& Player, const std::string& Choice) {
  const int n = impl_->FindSeat(Player);
  if (n == 0) return;
  char* end = nullptr;
  const long v = std::strtol(Choice.c_str(), &end, 10);
  const bool ok = !Choice.empty() && end && *end == '\0' && v >= 0 && v < 1000000;
  host_.HandSeat(n).Choice = ok ? static_cast<int32_t>(v) : -1;
}

// ---------------------------------------------------------------------------
// Mixed rotation and dealer's choice.

bool THandEngine::MixedRotation(int GameListCount, bool DealerChoice,
                                const std::function<std::string(int)>& GamesJSON) {
  Impl& m = *impl_;
  m.N = std::clamp(host_.Seats(), 1, kMaxSeats);
  const int before = st_.GameListIndex;
  if (GameListCount > 0 && st_.MixCap > 0 && st_.MixedHandCount % st_.MixCap == 0) {
    const int next = st_.MixedHandCount == 0 ? 0 : (st_.GameListIndex + 1) % GameListCount;
    if (!DealerChoice) {
      st_.GameListIndex = next;
    } else {
      int c = st_.MixedChooser < 1 || st_.MixedChooser > m.N ? m.N : st_.MixedChooser;
      bool found = false;
      for (int i = 0; i < m.N; ++i) {  // at most one walk round the table
        c = m.Next(c);
        if (host_.HandSeat(c).Status == ssPlaying) {
          found = true;
          break;
        }
      }
      if (found) {
        st_.MixedChooser = c;
        THandSeat& s = host_.HandSeat(c);
        Out().TablePacket();
        m.Chat(false, lkDealerGameChoice, {s.Player}, false);
        s.Choice = -1;
        Out().SpecialSeat(c);
        Out().HotSeat(c);
        Out().MixedChoice(c, GamesJSON ? GamesJSON(s.Lang) : "[]", next);
        const TMoney limit = static_cast<int64_t>(host_.Settings().TurnClock) * 1000;
        if (s.Status == ssPlaying) m.DelayUntil(limit, [&s] { return s.Choice >= 0 || s.Status != ssPlaying; });
        st_.GameListIndex = (s.Choice >= 0 && s.Choice < GameListCount) ? s.Choice : next;
        Out().HotSeat(0);
        Out().MixedChoice(c, "[]", 0);
      } else {
        st_.GameListIndex = next;
      }
    }
  }
  if (st_.GameListIndex != before) {
    Out().TableBanners();
    Out().TableGame();
    TLangTexts t;
    const std::string g = host_.CurrentGame();
    for (int l = 0; l < kLanguageSlots; ++l)
      t[l] = LangText(lkDealerNewMixGame, l, {XMLEscape(GameTypeText(g, l))});
    Out().Chat(false, t, false);
  }
  int playing = 0;
  for (int n = 1; n <= m.N; ++n)
    if (host_.HandSeat(n).Status == ssPlaying) ++playing;
  return playing >= 2;
}

// ---------------------------------------------------------------------------
// The hand.

void THandEngine::CancelHand() {
  Impl& m = *impl_;
  TLangTexts t;
  LangVarToArray(t, lkDealerHandCancelled);
  for (int l = 0; l < kLanguageSlots; ++l) {
    t[l] = LangVar(lkDealerHandCancelled).Value(l);
    st_.HHList[l].push_back(t[l]);
  }
  Out().Chat(false, t, false);
  host_.HistoryFileLine(t[0]);
  host_.HistoryFileLine("");
  if (st_.TableHandNumber > 0) host_.GameStopped();
  st_.TableHandNumber = 0;
  st_.NewGame = true;
  SendHistory();
  host_.IdleRefresh();
  (void)m;
}

void THandEngine::PlayHand() {
  Impl& m = *impl_;
  m.aborted = false;
  m.LoadGame();
  if (!host_.HandPrologue()) return;
  if (!Delay(m.waits.Start)) return;
  m.LoadGame();

  // Who can play: short stacks sit out, those who pressed "Ready" come back.
  const TMoney need = AmountToPlay();
  if (m.set.ForcedSitOut) {
    for (int n = 1; n <= m.N; ++n) {
      THandSeat& s = m.S(n);
      if ((s.Status == ssSkip || s.Status == ssPlaying || s.Status == ssRemove) && s.Chips < need)
        s.SitoutNextHand = true;
    }
  }
  for (int n = 1; n <= m.N; ++n) {
    THandSeat& s = m.S(n);
    if (s.SitoutNextHand) {
      s.SitoutNextHand = false;
      s.SitoutNextBlind = false;
      m.SitOutNow(n);
      Out().GuiRefresh();
    } else if (s.Status == ssSitOut && s.Action == paNone && s.Chips >= need) {
      s.Status = ssPlaying;
      host_.SeatViewChanged();
      s.SitoutStart = TDateTime{};
      Out().GuiRefresh();
    }
  }
  host_.RemoveExpiredSeats();
  for (int n = 1; n <= m.N; ++n)
    if (m.S(n).Status == ssSkip) {
      m.S(n).Status = ssPlaying;
      host_.SeatViewChanged();
    }

  int players = 0;
  for (int n = 1; n <= m.N; ++n)
    if (host_.DealsIn(m.S(n))) ++players;
  // Players moved in wait for the button only while two others can play: a
  // table of players nearly all moved in deals anyway (the button rule then
  // clears their flags), or it would never deal again.
  if (players < 2 && host_.ButtonRule() == brMovedPlayers) {
    players = 0;
    for (int n = 1; n <= m.N; ++n)
      if (host_.Seated(m.S(n))) ++players;
  }
  if (!host_.StartGate(players) || players < 2) return;
  if (!host_.ChooseGame(*this)) {
    CancelHand();
    return;
  }
  m.LoadGame();

  // Prepare the seats and the table.
  for (int n = 1; n <= m.N; ++n) {
    THandSeat& s = m.S(n);
    if (s.Player.empty() && s.Status != ssEmpty) {
      s.Status = ssEmpty;
      host_.SeatViewChanged();
    }
    host_.HandStartStacks(s);
    s.Bet = 0;
    s.PotChips.fill(0);
    s.Pots = 0;
    s.Amount = 0;
    s.Cards.fill(kNoCard);
    s.Button.clear();
    s.ShowMask.clear();
    s.BustWait = s.Show = s.Muck = s.DealtIn = false;
    s.WonChips = false;
    Out().FoldCards(n, false);
    if (st_.NewGame && s.Status == ssPlaying) {
      s.OweSB = s.OweBB = s.OweB6 = false;
      if (s.WaitForBigBlind) m.ClearWaitForBigBlind(n, true);
    }
    s.OweStraddle = false;
    ClearSummaryRec(s.Summary);
    Out().CapBanner(n);
  }
  for (int k = 1; k <= kPotsPerBoard; ++k) st_.Pot[k] = st_.Raked[k] = 0;
  st_.PotsPaid = false;
  st_.Board.fill(0);
  st_.Board2.fill(0);
  st_.Com7 = kNoCard;
  st_.Turn = 0;
  st_.NPot = 1;
  st_.StraddleLive = false;
  ClearVacated(st_);
  m.handTotal = m.handRake = 0;
  m.runFrom = 0;
  m.stage = 0;
  m.players = players;

  if (st_.NewGame) {
    st_.TableHandNumber = 0;
    SystemChat(lkDealerStartingNewGame, {});
    host_.NewGameStarted(*this);
  }

  // Number and shuffle.
  ++st_.TableHandNumber;
  int64_t global = 0;
  if (m.holdem6)
    global = ShuffleShortDeck(st_.Deck6);
  else
    global = ShuffleDeck(st_.Deck);
  if (!stacked_.empty()) {
    // Test seam: the listed cards come first, the rest keeps the shuffled order.
    auto stack = [&](auto& deck) {
      std::vector<int> rest;
      for (int c : deck)
        if (std::find(stacked_.begin(), stacked_.end(), c) == stacked_.end()) rest.push_back(c);
      size_t i = 0;
      for (TCard c : stacked_)
        if (i < deck.size()) deck[i++] = c;
      for (int c : rest)
        if (i < deck.size()) deck[i++] = c;
    };
    if (m.holdem6)
      stack(st_.Deck6);
    else
      stack(st_.Deck);
    stacked_.clear();
  }
  st_.HandNumber = std::to_string(global) + "-" + std::to_string(st_.TableHandNumber);
  host_.SeatViewChanged();
  st_.HHCache.clear();
  for (auto& l : st_.HHList) l.clear();
  Out().TableHeader();
  host_.HandStarting(*this);
  Out().Chat(true, TLangTexts{}, false, true);
  m.Chat(true, lkDealerStartingHand, {st_.HandNumber}, false);
  if (host_.IsMixedTable()) {
    TLangTexts t;
    const int cap = st_.MixCap > 0 ? st_.MixCap : 1;
    for (int l = 0; l < kLanguageSlots; ++l)
      t[l] = LangText(lkDealerMixedCount, l,
                      {XMLEscape(GameTypeText(m.game, l)), std::to_string(st_.MixedHandCount % cap + 1),
                       std::to_string(cap)});
    Out().Chat(true, t, false);
  }

  st_.CardPtr = 1;
  host_.HistoryHeader(*this);

  // Button and blinds.
  if (m.stud) {
    for (int n = 1; n <= m.N; ++n)
      if (m.S(n).WaitForBigBlind) m.ClearWaitForBigBlind(n, true);
  } else if (m.holdem6) {
    if (!m.SixPlusButton()) return;
  } else if (host_.ButtonRule() == brMovedPlayers) {
    if (!m.MovedPlayerButton()) return;
  } else {
    if (!m.OwedBlindButton()) return;
  }
  if (st_.TableHandNumber == 1) host_.FirstHandStarted();

  // Seat lines.
  for (int n = 1; n <= m.N; ++n) {
    THandSeat& s = m.S(n);
    if (s.Status != ssSkip && s.Status != ssPlaying && s.Status != ssRemove && s.Status != ssSitOut) continue;
    const TLangKey k = host_.SitsOut(s) ? lkHHSeatOut : s.WaitForBigBlind ? lkHHSeatWait : lkHHSeat;
    m.Log(k, {std::to_string(n), s.Player, m.Amt(s.Chips)});
  }
  if (!m.stud) {
    m.Log(lkHHHasButton, {m.S(st_.Dealer).Player});
    m.Sleep(m.waits.AfterButton);
    m.PlaysAfterLines();
  }
  if (CurrentAnte() > 0) {
    m.PostAntes();
    Out().TablePacket();
    Out().TableBroadcast();
    m.Sleep(m.waits.AfterAntes);
  }
  if (m.holdem6)
    m.PostButtonBlinds();
  else if (!m.stud)
    m.PostBlinds();

  m.DealHoleCards();
  const int per = m.holdem ? m.waits.DealPerSeatHoldem : m.stud ? m.waits.DealPerSeatStud : m.waits.DealPerSeatOmaha;
  m.Sleep(m.N * per + m.waits.DealBase);

  st_.NewGame = false;
  st_.PreFlop = true;
  st_.PreTurn = true;
  int left = m.BettingRound();
  if (m.aborted) return;
  st_.PreFlop = false;
  m.Sleep(m.waits.AfterFirstRoundSleep);
  if (!m.TestedDelay(m.waits.AfterFirstRoundDelay)) return;

  if (m.stud) {
    while (left >= 2 && st_.Street < 6) {
      m.StudStreet(st_.Street + 1);
      left = m.BettingRound();
      if (m.aborted) return;
      m.Sleep(m.waits.AfterRoundSleep);
      if (!m.TestedDelay(m.waits.AfterRoundDelay)) return;
    }
    if (left >= 2) {
      m.StudSeventh();
      left = m.BettingRound();
      if (m.aborted) return;
      m.Sleep(m.waits.AfterRoundSleep);
      if (!m.TestedDelay(m.waits.AfterRoundDelay)) return;
    }
  } else if (left >= 2) {
    if (!m.FlopStreets()) return;
  }

  Out().SuspendChat(false);
  // A close that cuts the waits after the last pot was paid ends a hand that
  // is over for the money: where the host says so, it is finished (summary,
  // clean-up) rather than left without its record.
  if (!m.Showdown() && !(st_.PotsPaid && host_.FinishesPaidHand())) return;
  m.FinishHand();
}
