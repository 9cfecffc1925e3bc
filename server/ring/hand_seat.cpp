// Small helpers on the seat record and the hand state.
#include "server/ring/hand_seat.h"

#include "server/ring/hand_state.h"

// Cleared in place: every seat's record is cleared for every hand, and its
// strings keep their buffers for the next one.
void ClearSummaryRec(TSummaryRec& Summary) {
  Summary.Cards.clear();
  Summary.ShowCards.clear();
  Summary.Net = 0;
  for (auto& a : Summary.Action) a.clear();
  Summary.Showdown = false;
}

TMoney SeatPotChips(const THandSeat& s) {
  TMoney sum = 0;
  for (int k = 1; k <= kPotsPerBoard; ++k) sum += s.PotChips[k];
  return sum;
}

namespace {
// True when the record holds nothing: most hands vacate no seat, and the
// records are cleared at both ends of every hand.
bool VacatedClear(const TVacated& v) {
  bool clear = !v.DealtIn && v.Player.empty() && v.Stack == 0 && v.Avatar == 0 && v.AvatarCrc.empty() &&
               v.Summary.Cards.empty() && v.Summary.ShowCards.empty() && v.Summary.Net == 0 && !v.Summary.Showdown;
  for (const auto& a : v.Summary.Action) clear = clear && a.empty();
  for (const TMoney c : v.PotChips) clear = clear && c == 0;
  return clear;
}
}  // namespace

void ClearVacated(THandState& State) {
  // A field added to TVacated is cleared below and tested in VacatedClear.
  static_assert(sizeof(TVacated) == 512, "clear the new field of TVacated here and in VacatedClear");
  for (auto& v : State.Vacated) {
    if (VacatedClear(v)) continue;
    v.DealtIn = false;
    v.Player.clear();
    v.Stack = 0;
    v.Avatar = 0;
    v.AvatarCrc.clear();
    v.PotChips.fill(0);
    ClearSummaryRec(v.Summary);
  }
}
