#include "server/core/xml_text.h"

#include <vector>

#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kMaxDepth = 10;

struct Entity {
  std::string_view name;  // case-folded, '&' to ';'
  char ch;
};
constexpr Entity kEntities[] = {{"&lt;", '<'},   {"&gt;", '>'},    {"&amp;", '&'}, {"&apos;", '\''},
                                {"&quot;", '"'}, {"&#10;", '\n'}, {"&#13;", '\r'}};

}  // namespace

std::string XMLEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view rep;
    switch (text[i]) {
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '&': rep = "&amp;"; break;
      case '"': rep = "&quot;"; break;
      case '\n': rep = "&#10;"; break;
      case '\r': rep = "&#13;"; break;
      default: continue;
    }
    out.append(text.data() + run, i - run);
    out.append(rep);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

std::string XMLUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t run = 0;
  size_t i = text.find('&');
  while (i != npos) {
    // An entity is at most a few bytes up to its ';' (a little more when a
    // letter is written as a non-ASCII character that folds to it).
    size_t semi = text.substr(i, 9).find(';');
    char ch = 0;
    if (semi != npos) {
      std::string folded = FoldCase(text.substr(i, semi + 1));
      for (const Entity& e : kEntities)
        if (folded == e.name) ch = e.ch;
    }
    if (ch == 0) {
      i = text.find('&', i + 1);
      continue;
    }
    out.append(text.data() + run, i - run);
    out.push_back(ch);
    run = i + semi + 1;
    i = text.find('&', run);
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

bool XMLFileToList(const std::string& fileName, TStringList& list) {
  TStringList file;
  if (!file.LoadFromFile(fileName)) return false;
  list.Clear();
  const std::string data = file.Text();
  const std::string_view t = data;
  std::vector<std::string> stack;  // trimmed texts of the open elements, outermost first
  size_t unstacked = 0;            // open elements deeper than the stack holds
  std::string line;
  for (size_t p = t.find('<'); p != npos; p = t.find('<', p + 1)) {
    if (p + 1 < t.size() && t[p + 1] == '/') {
      // Closing a level that was never stacked leaves the path alone, so the
      // elements after a deep branch keep their true path.
      if (unstacked > 0)
        --unstacked;
      else if (!stack.empty())
        stack.pop_back();
      continue;
    }
    size_t close = t.find('>', p + 1);
    if (close == npos) break;
    std::string_view tag = t.substr(p + 1, close - p - 1);
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    if (selfClosing) tag.remove_suffix(1);
    std::string_view body;
    if (!selfClosing) {
      size_t next = t.find('<', close + 1);
      body = t.substr(close + 1, (next == npos ? t.size() : next) - close - 1);
    }
    p = close;
    if (tag.starts_with("?xml version")) continue;
    tag = TrimView(tag);
    line.clear();
    for (const std::string& s : stack) line.append("<").append(s).append(">");
    line.append("<").append(tag).append(">=").append(XMLUnescape(body));
    list.Add(line);
    if (!selfClosing) {
      if (stack.size() < kMaxDepth)
        stack.emplace_back(tag);
      else
        ++unstacked;
    }
  }
  return true;
}
