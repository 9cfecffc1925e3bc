// The built-in rows of the language table, as plain constant data. The table
// object (language_table.h) turns them into entries at first use; nothing else
// should read these arrays directly.
#pragma once

#include <cstdint>

struct TLangTextDef {
  const char* Key;
  const char* Default;  // slot 0, the built-in text
  const char* Desc;     // caption shown beside the key in the admin console
  uint8_t Help;         // index into kLangHelpSentences, 0 = none
  bool Send;            // sent to the browser client at session start
};

struct TLangCategoryDef {
  const char* Caption;  // header caption
  const char* Help;     // header description
  uint16_t First;       // index of the category's first text (a TLangKey)
  uint16_t Count;       // number of texts in the category
};

inline constexpr int kLangHelpCount = 17;
inline constexpr int kLangCategoryCount = 53;

extern const char* const kLangHelpSentences[kLangHelpCount];
extern const TLangCategoryDef kLangCategories[kLangCategoryCount];

// The 1029 texts in list order, in two halves (split at a category boundary).
extern const TLangTextDef kLangTexts1[];
extern const int kLangTexts1Count;
extern const TLangTextDef kLangTexts2[];
extern const int kLangTexts2Count;
