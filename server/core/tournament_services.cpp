#include "server/core/tournament_services.h"

#include "server/core/dv_object_list.h"

DVObjectList& TournamentList() {
  // Never destroyed: the tournaments subsystem empties it explicitly at
  // service end, after the tournament and table threads have ended; a static
  // destructor would run after the stores and the log are gone.
  static DVObjectList* list = new DVObjectList;
  return *list;
}

void CountOpenTournaments(int& Public, int& Private) {
  Public = 0;
  Private = 0;
  DVObjectList& list = TournamentList();
  // A counting walk may go by index: each tournament is opened and released
  // in turn, and one that is removed meanwhile is simply skipped.
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || t->GameStatus() < tsRegistering) continue;
    if (t->Password().empty())
      ++Public;
    else
      ++Private;
  }
}
