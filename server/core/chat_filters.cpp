#include "server/core/chat_filters.h"

#include <utf8proc.h>

#include <vector>

#include "server/core/settings_table.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// One decoded character: its lower-case code point (a stray byte gets a value
// no character has) and where its bytes lie in the text.
struct Char {
  int32_t folded;
  size_t pos, len;
};

std::vector<Char> Decode(std::string_view s) {
  std::vector<Char> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out.push_back({0x110000 + static_cast<unsigned char>(s[i]), i, 1});
      ++i;
    } else {
      out.push_back({utf8proc_tolower(cp), i, static_cast<size_t>(n)});
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

std::string EncodeCodePoint(int32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(cp, buf);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Replaces every occurrence of `from` in `s` by `to`, left to right, without
// overlaps, matching with case.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (true) {
    size_t hit = s.find(from, start);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(start, hit - start));
    out.append(to);
    start = hit + from.size();
  }
  out.append(s.substr(start));
  return out;
}

// Replaces every occurrence of `line` without regard to case by as many "*"
// as it has characters. REQUIRES: `line` not empty.
std::string MaskAll(const std::string& text, std::string_view line) {
  std::vector<Char> t = Decode(text);
  std::vector<Char> p = Decode(line);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;  // bytes of `text` already handled
  size_t i = 0;
  while (i + p.size() <= t.size()) {
    size_t k = 0;
    while (k < p.size() && t[i + k].folded == p[k].folded) ++k;
    if (k == p.size()) {
      out.append(text, copied, t[i].pos - copied);
      out.append(p.size(), '*');
      const Char& last = t[i + p.size() - 1];
      copied = last.pos + last.len;
      i += p.size();
    } else {
      ++i;
    }
  }
  out.append(text, copied, std::string::npos);
  return out;
}

bool ParseCodePoint(std::string_view hex, int32_t& cp) {
  if (hex.empty() || hex.size() > 6) return false;
  int32_t v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + d;
  }
  cp = v;
  return v > 0 && utf8proc_codepoint_valid(v);
}

}  // namespace

std::string ApplyEmoticons(std::string_view Text) {
  std::string list = Setting::ChatEmoticons.sValue();
  if (TrimView(list).empty()) return std::string(Text);
  TStringList lines(list);
  std::string text(Text);
  for (size_t i = 0; i < lines.Count(); ++i) {
    std::string_view line = lines[i];
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view emoticon = line.substr(eq + 1);
    int32_t cp = 0;
    // A line without a character or an emoticon would put a NUL into chat
    // or rewrite every double space: skip it.
    if (emoticon.empty() || !ParseCodePoint(line.substr(0, eq), cp)) continue;
    std::string from = " " + std::string(emoticon) + " ";
    std::string to = " " + EncodeCodePoint(cp) + " ";
    text = Trim(ReplaceAll(" " + text + " ", from, to));
  }
  return text;
}

std::string ApplyChatFilter(std::string_view Text) {
  std::string text;
  text.reserve(Text.size());
  for (char c : Text) {
    if (c == ' ' && !text.empty() && text.back() == ' ') continue;
    text.push_back(c);
  }
  std::string list = Setting::ChatFilter.sValue();
  if (list.empty()) return text;
  TStringList lines(list);
  for (size_t i = 0; i < lines.Count(); ++i) {
    if (lines[i].empty()) continue;
    text = MaskAll(text, lines[i]);
  }
  return text;
}

bool NameIsFiltered(std::string_view Name) {
  std::string list = Setting::ChatFilter.sValue();
  if (list.empty()) return false;
  std::string name = LowerCase(Name);
  TStringList lines(list);
  for (size_t i = 0; i < lines.Count(); ++i) {
    if (lines[i].empty()) continue;
    if (name.find(LowerCase(lines[i])) != std::string::npos) return true;
  }
  return false;
}

std::string NormalizeFilterList(std::string_view Text) {
  TStringList in(Text);
  TStringList out;
  for (size_t i = 0; i < in.Count(); ++i) {
    if (TrimView(in[i]).empty()) continue;
    out.Add(LowerCase(in[i]));
  }
  out.Sort();
  return out.Text();
}
