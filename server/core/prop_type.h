// The kinds of value a property table holds (every value is text; the kind
// says what the text is and which console editor edits it), and their names
// as the console receives them.
#pragma once

#include <string>

enum TPropType {
  ptStr, ptMemo, ptInt, ptCur, ptPick, ptMix, ptDate, ptRake, ptBlinds, ptPayout, ptColor, ptHash, ptFile, ptAP
};

// "ptStr" ... "ptAP"; "?" for any other value.
std::string PropTypeName(TPropType PropType);
