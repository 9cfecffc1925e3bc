// Small helpers on the seat record and the hand state.
#include "server/ring/hand_seat.h"

#include "server/ring/hand_state.h"

void ClearSummaryRec(TSummaryRec& Summary) { Summary = TSummaryRec{}; }

TMoney SeatPotChips(const THandSeat& s) {
  TMoney sum = 0;
  for (int k = 1; k <= kPotsPerBoard; ++k) sum += s.PotChips[k];
  return sum;
}

void ClearVacated(THandState& State) {
  for (auto& v : State.Vacated) v = TVacated{};
}
