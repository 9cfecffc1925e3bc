/*
 * Builds API replies by appending to one string that already starts with the success result, as a
 * JSON object or as CR LF lines. TAPIList gathers its elements apart and hands them to a
 * TAPIFields in Finish, which therefore has to run after the last Add and before the reply is
 * taken. Errors, file slices and cached texts skip these builders and write a whole reply at once.
 * Helpers that read request parameters and list folders stand beside them and share no state.
 */
#include "server/admin/api_reply.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <utility>

#include "server/core/escape_text.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

constexpr std::string_view kCRLF = "\r\n";

void AppendMember(std::string& out, std::string_view Name, std::string_view Value, bool Quote) {
  // The comma needs no first-member case, because the body always opens with the Result member.
  out += ',';
  AppendJSONEscape(out, Name);
  out += ':';
  if (Quote) AppendJSONEscape(out, Value);
  else out += Value;
}

void AppendLine(std::string& out, std::string_view Name, std::string_view Value) {
  out += Name;
  out += '=';
  out += Value;
  out += kCRLF;
}

// Calls Line(text) for every line of the file (CR LF, LF or CR ends a line;
// a final line break adds no empty line; a leading byte-order mark is
// dropped). False when the file cannot be opened.
template <class F>
bool ForEachFileLine(const std::string& Path, F&& Line) {
  // The file is closed on every way out, also when Line throws; the deleter is not run for a null
  // pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  std::string cur;
  // This state outlives a single read. afterCR lets a CR LF pair split between two chunks count as
  // one break, and pending marks text after the last break. "a", CR LF, "b" gives the line "a",
  // skips the LF, and leaves "b" for the call after the loop.
  bool first = true, afterCR = false, pending = false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    std::string_view chunk(buf, n);
    if (first) {
      first = false;
      if (chunk.substr(0, 3) == "\xEF\xBB\xBF") chunk.remove_prefix(3);
    }
    for (size_t i = 0; i < chunk.size();) {
      char c = chunk[i];
      if (afterCR && c == '\n') {  // the LF of a CR LF pair
        afterCR = false;
        ++i;
        continue;
      }
      afterCR = false;
      if (c == '\r' || c == '\n') {
        Line(cur);
        cur.clear();
        pending = false;
        afterCR = c == '\r';
        ++i;
        continue;
      }
      // Copies the whole run up to the next break at once. The current character is not a break,
      // so end is beyond i and the loop advances.
      size_t end = chunk.find_first_of("\r\n", i);
      if (end == std::string_view::npos) end = chunk.size();
      cur.append(chunk.substr(i, end - i));
      pending = true;
      i = end;
    }
  }
  if (pending) Line(cur);
  return true;
}

}  // namespace

TAPIFields::TAPIFields(bool JSON) : json_(JSON), body_(JSON ? "{\"Result\":\"Ok\"" : "Result=Ok\r\n") {}

void TAPIFields::Add(std::string_view Name, std::string_view Value, bool Quote) {
  ++count_;
  if (json_) AppendMember(body_, Name, Value, Quote);
  else AppendLine(body_, Name, Value);
}

void TAPIFields::AppendFormatted(std::string_view Text) {
  // Empty text does not count as a field, so a text reply whose lists are all empty still ends up
  // as the bare result line. The count only matters as zero or not zero.
  if (Text.empty()) return;
  ++count_;
  body_ += Text;
}

std::string TAPIFields::TakeReply() {
  if (json_) body_ += '}';
  else if (count_ == 0) body_.resize(9);  // "Result=Ok" alone, no line break
  count_ = 0;
  // Puts the opening text back, so the builder can be used for another reply.
  return std::exchange(body_, json_ ? "{\"Result\":\"Ok\"" : "Result=Ok\r\n");
}

// Overwrites whatever Reply held, so a handler can still refuse after it has begun collecting
// fields.
void APIErrorReply(bool JSON, std::string_view Text, std::string& Reply) {
  if (JSON) {
    Reply = "{\"Result\":\"Error\",\"Error\":";
    AppendJSONEscape(Reply, Text);
    Reply += '}';
  } else {
    Reply = "Result=Error\r\nError=";
    Reply += Text;
  }
}

void APIOkReply(TAPIFields& Fields, std::string& Reply) { Reply = Fields.TakeReply(); }

void APIOkReply(bool JSON, std::string& Reply) {
  TAPIFields none(JSON);
  APIOkReply(none, Reply);
}

void APIAddField(std::string_view Name, std::string_view Value, bool Quote, TAPIFields& Fields) {
  Fields.Add(Name, Value, Quote);
}

void APIAddListValue(std::string& ArrayText, std::string_view Name, std::string_view Value, bool Quote,
                     TAPIFields& Fields) {
  if (!Fields.JSON()) {
    Fields.Add(Name, Value, false);
    return;
  }
  if (!ArrayText.empty()) ArrayText += ',';
  if (Quote) AppendJSONEscape(ArrayText, Value);
  else ArrayText += Value;
}

TAPIList::TAPIList(bool JSON, std::vector<std::string> Attributes)
    : json_(JSON),
      names_(std::move(Attributes)),
      arrays_(names_.size()),
      numbers_(names_.size(), 0),
      started_(names_.size(), false) {}

void TAPIList::Add(size_t Index, std::string_view Value, bool Quote) {
  if (json_) {
    std::string& a = arrays_[Index];
    // Whether an element came before is kept apart from the text, so one that added no characters
    // still counts.
    if (started_[Index]) a += ',';
    started_[Index] = true;
    if (Quote) AppendJSONEscape(a, Value);
    else a += Value;
    return;
  }
  lines_ += names_[Index];
  // Each attribute has its own counter but all share one buffer, so lines stay in the order added:
  // ID1, Note1, ID2, Note2.
  lines_ += std::to_string(++numbers_[Index]);
  lines_ += '=';
  lines_ += Value;
  lines_ += kCRLF;
}

void TAPIList::Finish(TAPIFields& Fields) {
  if (!json_) {
    Fields.AppendFormatted(lines_);
    lines_ = {};
    return;
  }
  // Room for every array first, so the reply grows once; each array is
  // freed as soon as it is copied.
  size_t total = 0;
  // The 8 covers the six characters around each array (comma, two quotes, colon, two brackets)
  // with two to spare. It is only an estimate; the string still grows if escaping needs more.
  for (size_t i = 0; i < names_.size(); ++i) total += arrays_[i].size() + names_[i].size() + 8;
  Fields.Reserve(total);
  std::string member;
  for (size_t i = 0; i < names_.size(); ++i) {
    member.clear();
    member += ',';
    AppendJSONEscape(member, names_[i]);
    member += ":[";
    Fields.AppendFormatted(member);
    // An empty array is ignored by this call, but the pieces before and after it still produce
    // "Name":[].
    Fields.AppendFormatted(arrays_[i]);
    Fields.AppendFormatted("]");
    arrays_[i] = {};
  }
}

bool APIFieldSelected(std::string_view FieldsParam, std::string_view Attribute) {
  // Commas on both ends make only whole names match: "ID,PC" becomes ",id,pc,", which holds ",pc,"
  // but not ",p,". A blank after a comma prevents the match.
  std::string list = "," + LowerCase(FieldsParam) + ",";
  std::string name = "," + LowerCase(Attribute) + ",";
  return list.find(name) != std::string::npos;
}

long long APIWholeNumber(std::string_view Text) {
  if (Text.empty()) return 0;
  size_t i = 0;
  bool neg = false;
  if (Text[0] == '-' || Text[0] == '+') {
    neg = Text[0] == '-';
    i = 1;
  }
  if (i >= Text.size()) return 0;
  long long v = 0;
  for (; i < Text.size(); ++i) {
    char c = Text[i];
    if (c < '0' || c > '9') return 0;
    // Tests before multiplying, so v stays within INT32_MAX: after 214748364 a 7 is accepted and
    // an 8 turns the result into 0. It also keeps start + count far from overflow in the slice
    // code.
    if (v > (INT32_MAX - (c - '0')) / 10) return 0;  // beyond a whole number
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

TAPISlice APISliceOf(long long Lines, long long Start, long long Count) {
  if (Count < 1) Count = Lines;
  long long first, last;
  // Any negative Start means the tail, whatever its size: 10 lines, Start -1, Count 3 give first 7
  // and three lines. Start 8 with Count 5 is cut to two lines, and Start 20 gives a count of 0
  // with Start left at 20.
  if (Start < 0) {
    last = Lines - 1;
    first = Lines - Count;
    if (first < 0) first = 0;
  } else {
    first = Start;
    last = Start + Count - 1;
    if (last > Lines - 1) last = Lines - 1;
  }
  long long n = last - first + 1;
  return {first, n < 0 ? 0 : n};
}

bool APIFileSliceReply(const std::string& Path, std::string_view StartText, std::string_view CountText, bool JSON,
                       bool RawJSONLines, std::string& Reply) {
  const long long start = APIWholeNumber(StartText);
  const long long count = APIWholeNumber(CountText);
  // Only the slice is kept: the last Count lines in a ring for a negative
  // Start (every line when Count is below 1), or the lines from Start on.
  std::deque<std::string> kept;
  long long lines = 0;
  bool ok = ForEachFileLine(Path, [&](const std::string& Line) {
    // Every line is counted, kept or not, because APISliceOf needs the total. The conditions below
    // must select the same lines as it does, or Start and Count would not describe the data sent.
    const long long index = lines++;
    if (start < 0) {
      kept.push_back(Line);
      if (count >= 1 && static_cast<long long>(kept.size()) > count) kept.pop_front();
    } else if (index >= start && (count < 1 || index < start + count)) {
      kept.push_back(Line);
    }
  });
  if (!ok) return false;
  TAPISlice s = APISliceOf(lines, start, count);
  std::string out;
  if (JSON) {
    out = "{\"Result\":\"Ok\",\"Start\":" + std::to_string(s.Start) + ",\"Count\":" + std::to_string(s.Count) +
          ",\"Data\":[";
    bool firstItem = true;
    for (const std::string& l : kept) {
      if (!firstItem) out += ',';
      firstItem = false;
      if (RawJSONLines) out += l;
      else AppendJSONEscape(out, l);
    }
    out += "]}";
  } else {
    out = "Result=Ok\r\nStart=" + std::to_string(s.Start) + "\r\nCount=" + std::to_string(s.Count) + "\r\n";
    for (const std::string& l : kept) {
      out += l;
      out += kCRLF;
    }
  }
  Reply = std::move(out);
  return true;
}

std::vector<std::string> APIFolderFiles(const std::string& Folder, std::string_view Prefix, std::string_view Suffix,
                                        bool* Failed) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(Folder, ec), end;
  // Noted before the loop, since increment overwrites ec.
  const bool missing = ec == std::errc::no_such_file_or_directory;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    std::error_code typeEc;
    // The length test stops prefix and suffix from sharing characters: "ABC" begins with "AB" and
    // ends with "BC" but is too short for both.
    if (n.size() >= Prefix.size() + Suffix.size() && n.starts_with(Prefix) && n.ends_with(Suffix) &&
        it->is_regular_file(typeEc))
      out.push_back(std::move(n));
  }
  if (Failed) *Failed = ec && !missing;
  // An error in the middle of the walk drops the names found so far, so a partial list is never
  // returned.
  if (ec) out.clear();
  std::sort(out.begin(), out.end());
  return out;
}

bool APIDateText(std::string_view Text) {
  // The length is tested first, which makes the fixed positions valid to read. Only the shape
  // counts: a month of 99 passes.
  if (Text.size() != 10 || Text[4] != '-' || Text[7] != '-') return false;
  for (size_t i = 0; i < Text.size(); ++i)
    if (i != 4 && i != 7 && (Text[i] < '0' || Text[i] > '9')) return false;
  return true;
}

void APICachedTextReply(bool JSON, const std::string& Text, std::string& Reply) {
  if (!JSON) {
    Reply = "Result=Ok\r\n" + Text;
    return;
  }
  TStringList lines(Text);
  Reply = "{\"Result\":\"Ok\",\"Data\":" + ListToJSONArray(lines, true) + "}";
}

bool APIDatedFileList(const std::string& Folder, std::string_view Prefix, bool JSON, TAPIFields& Fields) {
  bool failed = false;
  const std::vector<std::string> files = APIFolderFiles(Folder, Prefix, ".txt", &failed);
  Fields.AddRaw("Files", std::to_string(files.size()));
  TAPIList list(JSON, {"Date", "Name"});
  for (const std::string& file : files) {
    // With prefix "HH", a file named HH, date, blank, "Table%201.txt" leaves the date and "
    // Table%201", which yields the name "Table 1".
    const std::string stem = file.substr(Prefix.size(), file.size() - Prefix.size() - 4);  // without ".txt"
    const size_t blank = stem.find(' ');
    list.Add(0, stem.substr(0, 10), JSON);
    // A file without a blank still adds an empty name, so that Date and Name keep the same
    // numbering.
    list.Add(1, blank == std::string::npos ? "" : PercentDecode(stem.substr(blank + 1)), JSON);
  }
  list.Finish(Fields);
  return !failed;
}
