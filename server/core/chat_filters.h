// Chat and name filters driven by the settings ChatEmoticons and ChatFilter.
//
// Chat passes through them on every message, so each runs in time linear in
// the text for each list line. Pure apart from reading the two settings; safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

// Replaces each emoticon of ChatEmoticons (lines "hex code point=emoticon")
// that stands as a word of its own - between spaces or at either end - by its
// character, line by line in order; the result is trimmed. Text unchanged
// when the list is blank. Lines without a valid code point or emoticon are
// skipped.
std::string ApplyEmoticons(std::string_view Text);

// Collapses runs of spaces to one space, then replaces every occurrence of
// each ChatFilter line, without regard to case, by as many "*" as the line
// has characters.
std::string ApplyChatFilter(std::string_view Text);

// True when a ChatFilter line occurs in the name (without regard to case);
// an empty line never matches. For player names, real names and locations.
bool NameIsFiltered(std::string_view Name);

// The form in which a new ChatFilter value is stored: lines empty after
// trimming dropped, the others lower-cased (untrimmed), sorted without regard
// to case, each followed by CR LF.
std::string NormalizeFilterList(std::string_view Text);
