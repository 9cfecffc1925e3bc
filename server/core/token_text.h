// Small identifier texts: permission and ticket tokens, and the address part
// of "address:port". Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// True for an empty text; else at most 15 characters, each a letter or digit
// of any script. With AllowMinus one leading "-" may come first (then at most
// 16 characters); "-" alone is refused. Malformed UTF-8 is refused.
bool ValidToken(std::string_view Text, bool AllowMinus);

// The text before the first ":"; empty when there is none.
std::string TextBeforeColon(std::string_view Text);
