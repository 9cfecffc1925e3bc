// Escapes that make texts safe as file-name parts and URL parts, and the
// decoders that read them back. Every decoder stays inside its input: a "%"
// near the end consumes only what is there. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// Each of / \ ? * : | " < > % written as "%" and two upper-case hexadecimal
// digits ("A/B:C" becomes "A%2FB%3AC"); every other character unchanged.
std::string FileNameEscape(std::string_view Text);

// Every UTF-8 byte other than A-Z a-z 0-9 ! ' ( ) * - . _ ~ as "%XX".
std::string URLEncode(std::string_view Text);

// Query-string decoding: "+" is a space; "%" and two hexadecimal digits give
// that byte, or "?" when they are not hexadecimal (consumed either way, and a
// "%" with fewer than two characters after it likewise gives "?"). The bytes
// are read as UTF-8; a malformed sequence becomes U+FFFD.
std::string URLDecode(std::string_view Text);

// Each "%" and the next two characters become the character with that code
// (U+0000 to U+00FF, written as UTF-8), or "%" when they are not hexadecimal
// (consumed either way); no "+" rule. Reads back FileNameEscape.
std::string PercentDecode(std::string_view Text);
