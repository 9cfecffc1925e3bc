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

void ClearVacated(THandState& State) {
  if (!State.VacatedUsed) return;
  State.VacatedUsed = false;
  for (auto& v : State.Vacated) {
    v.DealtIn = false;
    v.Player.clear();
    v.Stack = 0;
    v.Avatar = 0;
    v.AvatarCrc.clear();
    v.PotChips.fill(0);
    ClearSummaryRec(v.Summary);
  }
}
