/*
 * Names a property kind by using its value as an index, so the table must keep TPropType's order.
 */
#include "server/core/prop_type.h"

#include <iterator>

std::string PropTypeName(TPropType PropType) {
  static const char* const kNames[] = {"ptStr", "ptMemo", "ptInt",    "ptCur",   "ptPick", "ptMix",  "ptDate",
                                       "ptRake", "ptBlinds", "ptPayout", "ptColor", "ptHash", "ptFile", "ptAP"};
  int i = static_cast<int>(PropType);
  return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "?";
}
