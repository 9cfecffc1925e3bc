/*
 * Tests a proposed account field by field and answers the text of the first rule broken, so a
 * caller gets one message at a time. Name rules run first and only with CheckName: length, then
 * characters, then the reserved names of the enabled language slots. Password and e-mail are
 * tested on every call that gets past the name. The limits that come from settings are read afresh
 * each time.
 */
#include "server/core/new_account.h"

#include <utf8proc.h>

#include <string>

#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "shared/text_case.h"

namespace {

constexpr int kNameMax = 12;
constexpr size_t kEmailMax = 100;

bool IsNameCodePoint(utf8proc_int32_t cp, bool Unicode) {
  if (cp == '-' || cp == '_') return true;
  if (!Unicode) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return IsLetterOrDigit(cp);
}

}  // namespace

// A text that is not UTF-8 has no acceptable characters.
bool NameCharactersValid(std::string_view Name, bool Unicode) {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(Name.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(Name.size());
  // An empty name passes here because the loop never runs; PlayerNameMin decides whether it is
  // refused. A zero or negative count from utf8proc_iterate must end the loop, since p and left
  // advance by it.
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || !IsNameCodePoint(cp, Unicode)) return false;
    p += n;
    left -= n;
  }
  return true;
}

namespace {

bool IsReservedName(std::string_view Name) {
  // Looks through every enabled slot, not just the caller's language, so a name reserved in one
  // language is refused to players of all.
  for (int slot = 0; slot < kLanguageSlots; ++slot) {
    if (!LanguageEnabled(slot)) continue;
    for (TLangKey k : {lkReservedAdmin, lkReservedDealer, lkReservedSystem}) {
      // The slot's own text: a blank translation reserves nothing.
      std::string reserved = LangVar(k).Value(slot, true);
      if (!reserved.empty() && SameText(Name, reserved)) return true;
    }
  }
  return false;
}

}  // namespace

std::string ValidateNewAccount(std::string_view Player, std::string_view Password, std::string_view Email,
                               int Lang, bool CheckName) {
  if (CheckName) {
    const int32_t min = Setting::PlayerNameMin.iValue();
    const size_t length = CodePointCount(Player);
    // A negative minimum counts as 0 before the cast; cast directly, -1 would become a huge size_t
    // and refuse every name.
    if (length < static_cast<size_t>(min < 0 ? 0 : min) || length > static_cast<size_t>(kNameMax))
      return LangText(lkAccountNameLengths, Lang, {std::to_string(min), std::to_string(kNameMax)});
    if (!NameCharactersValid(Player, Setting::AllowUnicodeNames.bValue()))
      return LangText(lkAccountNameChar, Lang);
    if (IsReservedName(Player)) return LangText(lkAccountNameReserved, Lang, {Player});
  }
  if (Password.empty()) return LangText(lkAccountPWLength, Lang);
  if (CodePointCount(Email) > kEmailMax) return LangText(lkAccountEmailLength, Lang);
  if (Email.find('@') == std::string_view::npos || Email.find('.') == std::string_view::npos)
    return LangText(lkAccountEmailBad, Lang);
  return {};
}
