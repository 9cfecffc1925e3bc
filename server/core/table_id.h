// Tournament table names: the tournament's ID, " - Table " and the table
// number ("Sunday Big - Table 12"), split back into their parts. Pure.
#pragma once

#include <string>
#include <string_view>

// TableNum is the number in the (at most four) characters after the last
// space, 0 when they are not a number; GameID is the text before the last "-"
// preceding that space, less the blank before it. A name without such a "-"
// comes back whole with TableNum 0 ("Heads Up" gives "Heads Up" and 0).
void SplitTableID(std::string_view TableID, std::string& GameID, int& TableNum);
