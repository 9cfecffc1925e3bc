// The small XML reader and the XML escapes used by the language import and
// the XML exports. No document tree: a file becomes one line per element.
// All functions are pure (XMLFileToList reads a file) and safe from any thread.
#pragma once

#include <string>
#include <string_view>

class TStringList;

// '<' "&lt;", '>' "&gt;", '&' "&amp;", '"' "&quot;", line feed "&#10;",
// carriage return "&#13;"; the apostrophe and everything else unchanged.
std::string XMLEscape(std::string_view text);

// Replaces "&lt;", "&gt;", "&amp;", "&apos;", "&quot;", "&#10;" and "&#13;",
// without regard to case, by their characters in one left-to-right pass: each
// entity is replaced once, so "&amp;quot;" reads back as "&quot;".
std::string XMLUnescape(std::string_view text);

// Fills `list` from the XML file `fileName`, one line per element:
//   "<" outer tag ">" ... "<" this tag ">" "=" XMLUnescape(element text)
// where each tag is its trimmed text between the brackets, attributes
// included, and the element text is everything after its opening tag up to
// the next "<" (a container's text is the whitespace before its first child).
// Self-closing elements have no text; the "<?xml version" declaration gives no
// line. The path holds at most 10 open elements: deeper elements still give
// lines, with the path cut at 10 levels.
// Answers false, leaving `list` unchanged, when the file cannot be read.
bool XMLFileToList(const std::string& fileName, TStringList& list);
