#include "shared/json_text.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace {

// For each byte: 0 when JSONEscape copies it, else the letter after the
// backslash ('u' for the \u00xx form).
constexpr std::array<char, 256> MakeJSONEscapeTable() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['/'] = '/';
  t['\\'] = '\\';
  return t;
}
constexpr std::array<char, 256> kJSONEscape = MakeJSONEscapeTable();

// The character an escape letter inside a JSON string stands for: the five
// control escapes are decoded, anything else (quote, backslash, slash, and the
// 'u' of a \uXXXX escape) stands for itself.
char DecodeEscape(char e) {
  switch (e) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return e;
  }
}

constexpr size_t npos = std::string_view::npos;

}  // namespace

void AppendJSONEscape(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char e = kJSONEscape[static_cast<uint8_t>(text[i])];
    if (e == 0) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    out.push_back('\\');
    out.push_back(e);
    if (e == 'u') {
      const auto c = static_cast<uint8_t>(text[i]);
      const char hex[4] = {'0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(hex, 4);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

std::string JSONEscape(std::string_view text) {
  std::string out;
  AppendJSONEscape(out, text);
  return out;
}

void PacketAddText(TStringList& packet, std::string_view name, std::string_view text) {
  std::string line;
  line.reserve(name.size() + text.size() + 4);
  line.append(name).push_back('=');
  AppendJSONEscape(line, text);
  packet.Add(std::move(line));
}

std::string PacketToJSON(const TStringList& packet) {
  if (packet.Empty()) return {};
  // Each line "N=V" becomes ,"N":V - three bytes more than the line.
  size_t size = 1;
  for (const std::string& l : packet) size += l.size() + 3;
  std::string out;
  out.reserve(size);
  char sep = '{';
  for (const std::string& l : packet) {
    std::string_view line = l;
    size_t eq = line.find('=');
    std::string_view name = eq == npos ? line : line.substr(0, eq);
    std::string_view value = eq == npos ? std::string_view() : line.substr(eq + 1);
    out.push_back(sep);
    out.push_back('"');
    out.append(name);
    out.append("\":", 2);
    out.append(value);
    sep = ',';
  }
  out.push_back('}');
  return out;
}

std::string ListToJSONArray(const TStringList& list, bool quote) {
  size_t size = 2;
  for (const std::string& l : list) size += l.size() + (quote ? 3 : 1);
  std::string out;
  out.reserve(size);
  out.push_back('[');
  bool first = true;
  for (const std::string& l : list) {
    if (!first) out.push_back(',');
    first = false;
    if (quote)
      AppendJSONEscape(out, l);
    else
      out.append(l);
  }
  out.push_back(']');
  return out;
}

std::string BoolToJSON(bool value) { return value ? "true" : "false"; }

std::string BoolToYesNo(bool value) { return value ? "Yes" : "No"; }

bool YesNoToBool(std::string_view text, bool def) {
  // No code point outside ASCII lower-cases to y, e, s, n or o, so an ASCII
  // comparison is the full Unicode one.
  auto is = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is("yes")) return true;
  if (is("no")) return false;
  return def;
}

std::string JSEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep;
    switch (text[i]) {
      case '<': rep = "\\x3C"; break;
      case '>': rep = "\\x3E"; break;
      case '&': rep = "\\x26"; break;
      case '"': rep = "\\x22"; break;
      default: continue;
    }
    out.append(text.data() + run, i - run);
    out.append(rep, 4);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at t[i], or -1.
int32_t Hex4(std::string_view t, size_t i) {
  if (i + 4 > t.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int d = HexDigitValue(t[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

void AppendUTF8(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the \uXXXX escape whose 'u' is at t[u] (a high surrogate followed
// by "\u" and a low one as one code point) into out; answers the index after
// it, or 0 when the escape is malformed (nothing appended).
size_t DecodeUnicodeEscape(std::string_view t, size_t u, std::string& out) {
  int32_t cp = Hex4(t, u + 1);
  if (cp < 0) return 0;
  size_t next = u + 5;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    int32_t low = next + 1 < t.size() && t[next] == '\\' && t[next + 1] == 'u' ? Hex4(t, next + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF) return 0;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    next += 6;
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return 0;
  }
  AppendUTF8(out, cp);
  return next;
}

}  // namespace

TStringList JSONArrayToList(std::string_view t, bool decodeUnicode) {
  TStringList out;
  size_t i = t.find('[');
  if (i == npos) return out;
  ++i;
  enum { kStart, kString, kAfterString, kBare } state = kStart;
  std::string value;
  value.reserve(64);
  const size_t n = t.size();
  while (i < n) {
    switch (state) {
      case kStart: {
        // Blanks before a string element are layout ("[\"a\", \"b\"]" as
        // most writers space it); read as a bare value they would bring the
        // quotes into the element. Before anything else they stay part of a
        // bare value, and any character but a quote starts one (the "]" of
        // "[]" starts one that is never ended).
        size_t s = i;
        while (s < n && (t[s] == ' ' || t[s] == '\t' || t[s] == '\r' || t[s] == '\n')) ++s;
        if (s < n && t[s] == '"') i = s;
        if (t[i] == '"') {
          state = kString;
        } else {
          value.push_back(t[i]);
          state = kBare;
        }
        ++i;
        break;
      }
      case kString: {
        size_t q = t.find_first_of("\"\\", i);
        if (q == npos) return out;
        value.append(t.substr(i, q - i));
        if (t[q] == '"') {
          i = q + 1;
          state = kAfterString;
        } else {
          if (q + 1 >= n) return out;
          if (decodeUnicode && t[q + 1] == 'u') {
            if (size_t after = DecodeUnicodeEscape(t, q + 1, value)) {
              i = after;
              break;
            }
          }
          value.push_back(DecodeEscape(t[q + 1]));
          i = q + 2;
        }
        break;
      }
      case kAfterString:
      case kBare: {
        size_t q = t.find_first_of(",]", i);
        if (q == npos) return out;
        if (state == kBare) value.append(t.substr(i, q - i));
        out.Add(value);
        if (t[q] == ']') return out;
        value.clear();
        i = q + 1;
        state = kStart;
        break;
      }
    }
  }
  return out;
}

namespace {

std::atomic<TJSONDropSink> gDropSink{nullptr};
std::atomic<bool> gDropNoted{false};

bool BadMemberName(std::string_view name) {
  for (unsigned char c : name)
    if (c == '=' || c < 0x20 || c == 0x7f) return true;
  return false;
}

void NoteDroppedMember(std::string_view name) {
  if (gDropNoted.exchange(true)) return;  // once: a client cannot flood the log
  if (TJSONDropSink sink = gDropSink.load()) {
    std::string shown;
    for (unsigned char c : name.substr(0, 64)) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    sink("JSON member dropped, its name holds \"=\" or a control character: " + shown);
  }
}

}  // namespace

void SetJSONDropSink(TJSONDropSink sink) { gDropSink.store(sink); }

TStringList JSONToList(std::string_view t, bool keepQuotes, bool decodeUnicode) {
  TStringList out;
  size_t i = t.find('{');
  if (i == npos) return out;
  ++i;
  enum { kBeforeName, kName, kAfterName, kBeforeValue, kString, kAfterValue, kNested } state =
      kBeforeName;
  // The line under construction: name, "=", value.
  std::string line;
  line.reserve(128);
  size_t valueStart = 0;
  bool quoted = false;
  int depth = 0;  // of a nested value, counted outside its strings
  bool inString = false, escape = false;
  auto emit = [&] {
    // A name holding "=" or a control character would read back as another
    // name (or another line): the member is dropped, never passed on.
    const std::string_view name(line.data(), valueStart - 1);
    if (BadMemberName(name)) {
      NoteDroppedMember(name);
      line.clear();
      return;
    }
    if (quoted && keepQuotes) {
      line.insert(valueStart, 1, '"');
      line.push_back('"');
    }
    out.Add(line);
    line.clear();
  };
  const size_t n = t.size();
  while (i < n) {
    switch (state) {
      case kBeforeName: {
        size_t q = t.find('"', i);
        if (q == npos) return out;
        i = q + 1;
        state = kName;
        break;
      }
      case kName: {
        size_t q = t.find('"', i);
        if (q == npos) return out;
        line.append(t.substr(i, q - i));
        i = q + 1;
        state = kAfterName;
        break;
      }
      case kAfterName: {
        size_t q = t.find(':', i);
        if (q == npos) return out;
        line.push_back('=');
        valueStart = line.size();
        i = q + 1;
        state = kBeforeValue;
        break;
      }
      case kBeforeValue: {
        const char c = t[i++];
        if (c == ' ') break;
        if (c == '"') {
          quoted = true;
          state = kString;
        } else if (c == '[' || c == '{') {
          line.push_back(c);
          quoted = false;
          depth = 1;
          inString = escape = false;
          state = kNested;
        } else {
          // A bare value: this character is its first, whatever it is.
          line.push_back(c);
          quoted = false;
          state = kAfterValue;
        }
        break;
      }
      case kString: {
        size_t q = t.find_first_of("\"\\", i);
        if (q == npos) return out;
        line.append(t.substr(i, q - i));
        if (t[q] == '"') {
          i = q + 1;
          state = kAfterValue;
        } else {
          if (q + 1 >= n) return out;
          if (decodeUnicode && t[q + 1] == 'u') {
            if (size_t after = DecodeUnicodeEscape(t, q + 1, line)) {
              i = after;
              break;
            }
          }
          line.push_back(DecodeEscape(t[q + 1]));
          i = q + 2;
        }
        break;
      }
      case kAfterValue: {
        size_t q = t.find_first_of(",}", i);
        if (q == npos) return out;
        // A bare value keeps everything up to the separator; after a closing
        // quote the characters are ignored.
        if (!quoted) line.append(t.substr(i, q - i));
        emit();
        if (t[q] == '}') return out;
        i = q + 1;
        state = kBeforeName;
        break;
      }
      case kNested: {
        size_t j = i;
        for (; j < n; ++j) {
          const char d = t[j];
          if (inString) {
            if (escape)
              escape = false;
            else if (d == '\\')
              escape = true;
            else if (d == '"')
              inString = false;
          } else if (d == '"') {
            inString = true;
          } else if (d == '[' || d == '{') {
            ++depth;
          } else if ((d == ']' || d == '}') && --depth == 0) {
            break;
          }
        }
        if (j == n) return out;
        line.append(t.substr(i, j + 1 - i));
        emit();
        i = j + 1;
        state = kBeforeName;
        break;
      }
    }
  }
  return out;
}
