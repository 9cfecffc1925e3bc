// The texts players read for a hand value, in any language slot 0..5: the
// short category name ("a Flush"), the long description with ranks and
// kickers ("a Full House, Kings full of Queens") and the text of a low
// ("8642A", or the slot's word for none). Every wording is a language text;
// placeholders are filled once each, at their first occurrence.
//
// Kicker letters are the rank letters joined without spaces ("KT87"); the
// zero nibbles of a partial hand (cards not yet dealt) add no letter.
//
// Safe from any thread (the language table guards its own slots).
#pragma once

#include <cstdint>
#include <string>

#include "server/core/language_table.h"

// Long description of a high value; "?" below 0x100000 or for a category no
// high hand has.
std::string HandValueText(int32_t Value, bool Kickers, bool Holdem6, int Lang);
// The same, appended to Out.
void AppendHandValueText(std::string& Out, int32_t Value, bool Kickers, bool Holdem6, int Lang);
// Short category name; "?" below 0x100000.
std::string HandCategoryText(int32_t Value, int Lang, bool Holdem6);
// Text of a low value: its five rank nibbles from the most significant, each
// 1..13 as "A23456789TJQK" (others skipped); GameNone for kNoLowValue.
std::string LowHandText(int32_t Value, int Lang);

// The same in all six slots at once.
TLangTexts HandValueTexts(int32_t Value, bool Kickers, bool Holdem6);
TLangTexts HandCategoryTexts(int32_t Value, bool Holdem6);
TLangTexts LowHandTexts(int32_t Value);

// Singular and plural rank names (1 and 14 both the ace; "?" otherwise).
std::string RankName(int rank, int Lang);
std::string RankNamePlural(int rank, int Lang);
