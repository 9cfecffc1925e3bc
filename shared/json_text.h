// JSON text without a document tree.
//
// Outgoing messages are packets: a TStringList of "Name=Value" lines whose
// values are already finished JSON text (strings made by JSONEscape, numbers
// bare, arrays by ListToJSONArray). A sender joins the lines, in order, into
// one flat object:
//
//   "{" "\"" name "\":" value ( "," "\"" name "\":" value )* "}"
//
// where name is the text before the first '=' (written as it stands; member
// names are plain identifiers) and value the whole text after it. No
// whitespace is written.
//
// Incoming objects and arrays from browsers and consoles are turned back into
// lines by two forgiving readers that never fail: they answer what they read
// up to where the text stopped making sense.
//
// Packets are joined once per receiver and client messages read on every
// frame, so every routine here is a single pass that reserves its output and
// copies runs of plain characters at once. All functions are pure and safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

#include "shared/string_list.h"

// --- Packets ----------------------------------------------------------------

// Appends "Name=" + JSONEscape(text): a string member of a packet.
void PacketAddText(TStringList& packet, std::string_view name, std::string_view text);

// The packet joined into one flat JSON object (see above). An empty packet
// joins to the empty text: it is not a message and must not be sent.
// REQUIRES: every line holds '=' (a line without one is written as a name
// with an empty value).
std::string PacketToJSON(const TStringList& packet);

// --- Writers ----------------------------------------------------------------

// A JSON string literal, quotes included: backspace, tab, line feed, form feed
// and carriage return as \b \t \n \f \r; '"' as \" ; '/' as \/ ; '\' as \\ ;
// every other control character U+0000-U+001F as \u00xx (lower-case hex), so
// a hostile chat line cannot break a receiver's JSON. Everything else,
// non-ASCII included, is copied unchanged.
std::string JSONEscape(std::string_view text);
// The same, appended to `out`.
void AppendJSONEscape(std::string& out, std::string_view text);

// "[" + items joined by "," + "]"; each item through JSONEscape when `quote`,
// raw otherwise. An empty list gives "[]".
std::string ListToJSONArray(const TStringList& list, bool quote);

// "true" / "false".
std::string BoolToJSON(bool value);
// "Yes" / "No".
std::string BoolToYesNo(bool value);
// True for "yes", false for "no" (any case), `def` for anything else.
bool YesNoToBool(std::string_view text, bool def);

// Each '<', '>', '&' and '"' as \x3C, \x3E, \x26, \x22, for text placed in a
// script inside a generated page.
std::string JSEscape(std::string_view text);

// --- Readers ----------------------------------------------------------------

// One line per element of a compact flat array. Strings lose their quotes and
// escapes (\b \f \n \r \t decoded, any other escaped character kept as it
// stands, so \u0041 reads as "u0041"); blanks before a string are skipped,
// but bare values keep every character up to "," or "]", so "[1, 2]" gives
// "1" and " 2". "[]" gives no line; a text that ends before "]" loses its
// last value.
// With decodeUnicode, a \uXXXX escape (a surrogate pair as one code point)
// is decoded to its UTF-8 bytes instead, so every string JSONEscape writes
// reads back unchanged; a malformed one is kept as written.
TStringList JSONArrayToList(std::string_view text, bool decodeUnicode = false);

// One "Name=Value" line per member of a flat object, in order. String values
// are unescaped as above and, when `keepQuotes`, wrapped in added double
// quotes (their content stays unescaped); numbers, true, false and null
// arrive as their bare text (a bare value keeps every character up to "," or
// "}"); a nested array or object arrives whole as raw JSON text, its end found
// by counting brackets outside strings. The scan ends at the "}" that closes a
// member; a member not ended by "," or "}" is lost; a text without "{" gives
// no line. Names are taken as written (no escapes). A member whose name
// holds "=" or a control character is dropped (it would read back as another
// name); the first such drop of the process is passed to the drop sink.
// decodeUnicode decodes a string value's \uXXXX escapes as JSONArrayToList
// does (a nested value stays raw text).
TStringList JSONToList(std::string_view text, bool keepQuotes, bool decodeUnicode = false);

// Where JSONToList notes its first dropped member (the error log registers
// itself; nothing until then). Safe from any thread.
using TJSONDropSink = void (*)(const std::string& text);
void SetJSONDropSink(TJSONDropSink sink);
