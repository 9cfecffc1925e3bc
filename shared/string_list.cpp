/*
 * Keeps an ordered vector of lines and reads any of them as a name and value on demand, by
 * searching for the first '='. Nothing is indexed or cached, so a look-up by name scans from the
 * front and costs time in proportion to the list. Reads and updates by name both go through
 * IndexOfName, which is why they agree on which duplicate counts. File loading and saving rest on
 * SetText and Text, so line breaks of any kind come back out as CR LF.
 */
#include "shared/string_list.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shared/text_case.h"

size_t TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  return lines_.size() - 1;
}

// The name is not checked: "A=B" with value "x" is stored as "A=B=x" and reads back as name "A",
// value "B=x".
size_t TStringList::AddPair(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).push_back('=');
  line.append(value);
  return Add(std::move(line));
}

void TStringList::Insert(size_t index, std::string line) {
  // An index past the end appends instead of failing.
  if (index > lines_.size()) index = lines_.size();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TStringList::Delete(size_t index) {
  if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

int TStringList::IndexOf(std::string_view s) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SameText(lines_[i], s)) return static_cast<int>(i);
  return -1;
}

// The view points into the stored line, so changing or removing that line invalidates it. A line
// starting with '=' gives the same empty name as one without '='.
std::string_view TStringList::NameView(size_t i) const {
  std::string_view l = lines_[i];
  size_t p = l.find('=');
  return p == std::string_view::npos ? std::string_view() : l.substr(0, p);
}

std::string_view TStringList::ValueView(size_t i) const {
  std::string_view l = lines_[i];
  size_t p = l.find('=');
  return p == std::string_view::npos ? std::string_view() : l.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view l = lines_[i];
    size_t p = l.find('=');
    // Without this skip, a search for the empty name would match plain lines.
    if (p == std::string_view::npos) continue;
    std::string_view n = l.substr(0, p);
    // Byte-equal first: the common case costs no folding.
    if (n.size() == name.size() && n == name) return static_cast<int>(i);
    if (SameText(n, name)) return static_cast<int>(i);
  }
  return -1;
}

std::string_view TStringList::ValueOf(std::string_view name) const {
  int i = IndexOfName(name);
  // A missing name and a present "Name=" both give an empty view; HasName tells them apart.
  return i < 0 ? std::string_view() : ValueView(static_cast<size_t>(i));
}

std::string TStringList::Values(std::string_view name) const { return std::string(ValueOf(name)); }

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(static_cast<size_t>(i));
    return;
  }
  if (i < 0) {
    AddPair(name, value);
    return;
  }
  std::string& l = lines_[static_cast<size_t>(i)];
  // Cuts after the '=' and keeps the name as first spelled: setting "SEAT" to "12" turns "Seat=3"
  // into "Seat=12".
  l.resize(l.find('=') + 1);
  l.append(value);
}

std::string TStringList::Text() const {
  size_t n = 0;
  for (const auto& l : lines_) n += l.size() + 2;
  std::string out;
  out.reserve(n);
  for (const auto& l : lines_) {
    out.append(l);
    out.append("\r\n");
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line. "a\r\n\nb"
      // gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

std::string TStringList::Join(std::string_view delim) const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out.append(delim);
    out.append(lines_[i]);
  }
  return out;
}

void TStringList::SetDelimited(std::string_view text, char delim) {
  lines_.clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(delim, start);
    if (p == std::string_view::npos) {
      // The rest after the last delimiter is added even when empty, unlike in SetText: "a,,b,"
      // gives "a", "", "b" and "".
      lines_.emplace_back(text.substr(start));
      return;
    }
    lines_.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
}

void TStringList::Sort() {
  // Compares whole lines, values included, not just names.
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

bool TStringList::LoadFromFile(const std::string& path) {
  // POSIX opens never deny sharing, so a file held open for appending by the
  // log thread (or another process) reads as far as it has been written.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  // The whole file is in memory before SetText clears the list, so the failure returns above leave
  // the old lines alone.
  std::string data = std::move(ss).str();
  std::string_view v = data;
  // A mark left in place would become part of the first line and spoil a look-up of its name.
  if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
  SetText(v);
  return true;
}

bool TStringList::SaveToFile(const std::string& path, bool withBom) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (withBom) out << "\xEF\xBB\xBF";
  out << Text();
  // Pushes buffered bytes out so that a write error shows in the stream state tested next. The old
  // contents are already gone by then, as opening truncates the file.
  out.flush();
  return static_cast<bool>(out);
}
