// The console's big grids (ring games, tournaments): the column layout each
// administrator keeps in AdminData.db, fitted to the columns that exist, and
// the families' registration of their login set-ups.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/admin/admin_session.h"

struct TAdminGridColumn {
  std::string Name;
  bool Numeric;   // the grid sorts it as a number
  bool Readable;  // shown when the saved layout does not name it
};

// The saved Fields (a JSON array of "name|Yes/No[|width]") fitted to Columns:
// unknown names dropped, missing columns appended in order (shown when
// readable, width "125"), the numeric flags in the layout's order.
TAdminGridColumns AdminGridConfig(const std::string& Fields, const std::vector<TAdminGridColumn>& Columns);
// Command, then Fields, Numbers and Show as string arrays and Widths as numbers.
TStringList AdminGridPacket(const char* Command, const TAdminGridColumns& Grid);
// Sets Member of the user's settings object to the array Fields, keeping
// the other members in their order. False, storing nothing, when Fields is
// not a JSON array. With Known, only the items whose column it knows are kept.
bool AdminSaveGridFields(const std::string& User, const std::string& Member, const std::string& Fields,
                         const std::function<bool(const std::string& Column)>& Known = {});

// The login set-ups of the ring-game and tournament grids.
void RegisterRingGamesConfig();
void RegisterTournamentsConfig();
