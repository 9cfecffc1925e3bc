// TStringList: the one ordered list of text lines used for packets, table
// commands, Name=Value records and line files.
//
// A line "Name=Value" has the name before the first '=' and the value after it.
// Name look-ups ignore case (Unicode code points, see text_case.h) and the
// first line with a matching name wins. The list is a plain value type: it is
// not thread-safe; a shared list is guarded by its owner's lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  explicit TStringList(std::string_view text) { SetText(text); }

  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](size_t i) const { return lines_[i]; }
  std::string& operator[](size_t i) { return lines_[i]; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }
  auto begin() { return lines_.begin(); }
  auto end() { return lines_.end(); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Reserve(size_t n) { lines_.reserve(n); }

  // Appends a line; answers its index.
  size_t Add(std::string line);
  // Appends "Name=Value".
  size_t AddPair(std::string_view name, std::string_view value);
  void Insert(size_t index, std::string line);
  void Delete(size_t index);
  void Clear() { lines_.clear(); }

  // Index of the first line equal to `s` without regard to case, or -1.
  int IndexOf(std::string_view s) const;
  // Index of the first line whose name matches without regard to case, or -1.
  int IndexOfName(std::string_view name) const;

  // Name and value parts of line i (a line without '=' has an empty name and
  // its whole text as... nothing: Names gives "", ValueFromIndex gives "").
  std::string_view NameView(size_t i) const;
  std::string_view ValueView(size_t i) const;
  std::string Names(size_t i) const { return std::string(NameView(i)); }
  std::string ValueFromIndex(size_t i) const { return std::string(ValueView(i)); }

  // Value of the first line named `name`, or "" when there is none.
  std::string Values(std::string_view name) const;
  std::string_view ValueOf(std::string_view name) const;  // valid until the list changes
  bool HasName(std::string_view name) const { return IndexOfName(name) >= 0; }
  // Replaces the value of the first line named `name`, or appends the pair.
  // An empty value deletes the line (as the platform's list does).
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits on CR LF, LF or CR; a final line break adds no empty line.
  void SetText(std::string_view text);
  // Lines joined by `delim` (no trailing delimiter), and the reverse split.
  std::string Join(std::string_view delim) const;
  void SetDelimited(std::string_view text, char delim);

  // Sorts without regard to case (stable, so equal keys keep their order).
  void Sort();

  // Reads a UTF-8 text file (a leading byte-order mark is dropped). Answers
  // false and leaves the list unchanged when the file cannot be read. Files
  // another thread or process holds open for writing are read all the same.
  bool LoadFromFile(const std::string& path);
  // Writes Text() (with a byte-order mark when asked). Answers false on error.
  bool SaveToFile(const std::string& path, bool withBom = false) const;

 private:
  std::vector<std::string> lines_;
};
