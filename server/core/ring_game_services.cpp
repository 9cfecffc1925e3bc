/*
 * Builds the shared table list on first use and sorts its open tables into public and private
 * counts.
 */
#include "server/core/ring_game_services.h"

#include "server/core/dv_object_list.h"

DVObjectList& RingGameList() {
  static DVObjectList list;
  return list;
}

void CountOpenRingGames(int& Public, int& Private) {
  Public = 0;
  Private = 0;
  DVObjectList& list = RingGameList();
  // Counting may go by index; a table removed meanwhile is skipped.
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    DVHandle<TRingGameIntf> t = list.GetIndexObject<TRingGameIntf>(i);
    if (!t) continue;
    // Read once, so all three comparisons judge the same status even if the table changes it
    // meanwhile.
    const TRingStatus status = t->GameStatus();
    if (status != rsPaused && status != rsRunning && status != rsWaiting) continue;
    if (t->Password().empty())
      ++Public;
    else
      ++Private;
  }
}
