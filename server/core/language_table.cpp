// The language table's entries, its list and the placeholder fill.
#include "server/core/language_table.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "server/core/language_texts.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

std::atomic<uint64_t> g_send_generation{0};

// One prebuilt members text per slot with the generation it was built for.
struct TSendCache {
  std::mutex Lock;  // guards both fields
  uint64_t Generation = ~uint64_t{0};
  std::shared_ptr<const std::string> Text;
};
std::array<TSendCache, kLanguageSlots> g_send_cache;

constexpr std::string_view kBlankMarker = "%blank%";

// Appends text to out with its placeholders filled in one pass.
//
// Hand texts fill a few values on every line of every hand, so the pass
// writes straight into out's buffer, sized once for the longest result (the
// text plus every value once: a value goes in only at the first occurrence of
// its placeholder), and cut to the length written at the end.
template <typename Values>
void FillInto(std::string& out, std::string_view text, const Values& values) {
  const size_t count = values.size();
  if (count == 0) {
    out.append(text);
    return;
  }
  // Which placeholders have been filled: bit k for value k, or a list for
  // more values than bits.
  constexpr size_t kMaskBits = 64;
  uint64_t usedMask = 0;
  std::vector<bool> moreUsed(count > kMaskBits ? count : 0, false);
  auto used = [&](size_t k) -> bool { return count > kMaskBits ? moreUsed[k] : ((usedMask >> k) & 1u) != 0; };
  auto mark = [&](size_t k) {
    if (count > kMaskBits)
      moreUsed[k] = true;
    else
      usedMask |= uint64_t{1} << k;
  };
  size_t extra = 0;
  for (const auto& v : values) extra += std::string_view(v).size();
  const size_t base = out.size();
  out.resize(base + text.size() + extra);
  char* const start = out.data();
  char* p = start + base;
  const char* const t = text.data();
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const void* found = std::memchr(t + i, '%', size - i);
    if (found == nullptr) {
      std::memcpy(p, t + i, size - i);
      p += size - i;
      break;
    }
    const size_t pct = static_cast<size_t>(static_cast<const char*>(found) - t);
    std::memcpy(p, t + i, pct - i);
    p += pct - i;
    i = pct;
    size_t j = i + 1;
    size_t n = 0;
    bool overflow = false;
    while (j < size && t[j] >= '0' && t[j] <= '9') {
      if (n > count) overflow = true; else n = n * 10 + static_cast<size_t>(t[j] - '0');
      ++j;
    }
    if (j > i + 1 && j < size && t[j] == '%' && !overflow && n >= 1 && n <= count && !used(n - 1)) {
      mark(n - 1);
      const std::string_view v(*(values.begin() + static_cast<std::ptrdiff_t>(n - 1)));
      if (!v.empty()) std::memcpy(p, v.data(), v.size());  // an empty view may hold no pointer
      p += v.size();
      i = j + 1;
      continue;
    }
    *p++ = '%';
    ++i;
  }
  out.resize(static_cast<size_t>(p - start));
}

// Where a text's '%' signs are and what each would fill: FillInto's scan of
// the text, made once when the text is taken into the snapshot. A sign fills
// value Value when digits follow it, a '%' closes them and 1 <= Value <=
// the number of values given (their value exceeds any count when very long).
struct TMark {
  uint32_t Pos = 0;    // the '%'
  uint32_t End = 0;    // the first character after its digits
  uint32_t Value = 0;  // the digits' value; 0 none, or too large to fill
  bool Closed = false;  // digits follow the sign and a '%' closes them
};
using TMarks = std::vector<TMark>;

TMarks ScanMarks(std::string_view t) {
  TMarks marks;
  for (size_t i = t.find('%'); i != std::string_view::npos; i = t.find('%', i + 1)) {
    size_t j = i + 1;
    uint64_t n = 0;
    bool big = false;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      if (n > 100'000'000) big = true; else n = n * 10 + static_cast<uint64_t>(t[j] - '0');
      ++j;
    }
    TMark m;
    m.Pos = static_cast<uint32_t>(i);
    m.End = static_cast<uint32_t>(j);
    m.Value = big ? 0 : static_cast<uint32_t>(n);
    m.Closed = j > i + 1 && j < t.size() && t[j] == '%';
    marks.push_back(m);
  }
  return marks;
}

// Copies the first and the last sizeof(W) bytes, for sizeof(W) <= n <= 2 x sizeof(W).
template <typename W>
inline void CopyEnds(char* d, const char* s, size_t n) {
  W a, b;
  std::memcpy(&a, s, sizeof(W));
  std::memcpy(&b, s + n - sizeof(W), sizeof(W));
  std::memcpy(d, &a, sizeof(W));
  std::memcpy(d + n - sizeof(W), &b, sizeof(W));
}

// FillInto with the text's marks found beforehand: the same result (a value
// goes in at the first sign that fills it; every other sign stays), without
// scanning the text again.
// Copies n bytes: short runs (names, amounts, the words between
// placeholders) with a few fixed-size moves, longer ones with memcpy.
inline void CopyBytes(char* d, const char* s, size_t n) {
  if (n >= 16)
    std::memcpy(d, s, n);
  else if (n >= 8)
    CopyEnds<uint64_t>(d, s, n);  // two overlapping words cover 8..15 bytes
  else if (n >= 4)
    CopyEnds<uint32_t>(d, s, n);
  else if (n >= 2)
    CopyEnds<uint16_t>(d, s, n);
  else if (n == 1)
    *d = *s;
}

// Writes the filled text at p (room for the text plus every value) and
// answers its end.
template <typename Values>
char* FillMarkedAt(char* p, std::string_view text, const TMarks& marks, const Values& values) {
  const size_t count = values.size();
  uint64_t usedMask = 0;
  const char* const t = text.data();
  size_t i = 0;
  for (const TMark& m : marks) {
    if (m.Pos < i) continue;  // inside a value's placeholder
    CopyBytes(p, t + i, m.Pos - i);
    p += m.Pos - i;
    const uint64_t bit = m.Value >= 1 && m.Value <= count ? uint64_t{1} << (m.Value - 1) : 0;
    if (m.Closed && bit != 0 && (usedMask & bit) == 0) {
      usedMask |= bit;
      const std::string_view v(*(values.begin() + static_cast<std::ptrdiff_t>(m.Value - 1)));
      CopyBytes(p, v.data(), v.size());
      p += v.size();
      i = m.End + 1;
    } else {
      *p++ = '%';
      i = m.Pos + 1;
    }
  }
  CopyBytes(p, t + i, text.size() - i);
  return p + (text.size() - i);
}

// What a planned fill may write (and read of its text) beyond the end.
constexpr size_t kRunSlack = 16;

// Copies a run of a plan's text in blocks of kRunSlack bytes: the text
// carries that much after its end, and so does the room written to.
inline void CopyRun(char* d, const char* s, size_t n) {
  for (size_t o = 0; o < n; o += kRunSlack) std::memcpy(d + o, s + o, kRunSlack);
}

// A text's fill worked out once for any number of values that reaches its
// highest filled placeholder (every call of a text passes them all): which
// values go in and where. The text between two values is copied as it
// stands, '%' signs that fill nothing included, so a fill is a run of text,
// a value, a run of text, ..., with no sign looked at.
struct TFillPlan {
  struct TPiece {
    uint32_t Start = 0;  // the run of text before the value
    uint32_t Length = 0;
    uint32_t Value = 0;  // the value put in after it (0-based)
  };
  std::vector<TPiece> Pieces;
  // The text and kRunSlack bytes after it: runs are copied in whole blocks
  // of kRunSlack bytes.
  std::string Runs;
  uint32_t TailStart = 0;  // the text after the last value
  uint32_t Needs = 0;      // the fewest values the plan holds for; 0 no plan
};

// FillMarkedAt's walk with as many values as the highest placeholder that
// can fill: a value with a higher number fills nothing, so the plan holds for
// any larger count too.
TFillPlan PlanFill(std::string_view text, const TMarks& marks) {
  TFillPlan plan;
  uint32_t highest = 0;
  for (const TMark& m : marks)
    if (m.Closed && m.Value > highest) highest = m.Value;
  if (highest == 0 || highest > 64 || text.size() > UINT32_MAX) return plan;
  uint64_t usedMask = 0;
  uint32_t i = 0;
  for (const TMark& m : marks) {
    if (m.Pos < i) continue;
    // A sign that fills nothing stays in the run (a closed one fills at most
    // value `highest`).
    if (!m.Closed || m.Value == 0) continue;
    const uint64_t bit = uint64_t{1} << (m.Value - 1);
    if ((usedMask & bit) != 0) continue;
    usedMask |= bit;
    plan.Pieces.push_back({i, m.Pos - i, m.Value - 1});
    i = m.End + 1;
  }
  plan.TailStart = i;
  plan.Needs = highest;
  plan.Runs.reserve(text.size() + kRunSlack);
  plan.Runs.append(text);
  plan.Runs.append(kRunSlack, '\0');
  return plan;
}

// Writes a planned fill at p (room for the text plus every value, and
// kRunSlack bytes more) and answers its end.
template <typename Values>
[[gnu::always_inline]] inline char* FillPlannedAt(char* p, size_t size, const TFillPlan& plan,
                                                 const Values& values) {
  const char* const t = plan.Runs.data();
  const auto first = values.begin();
  for (const TFillPlan::TPiece& piece : plan.Pieces) {
    CopyRun(p, t + piece.Start, piece.Length);
    p += piece.Length;
    const std::string_view v(*(first + static_cast<std::ptrdiff_t>(piece.Value)));
    CopyBytes(p, v.data(), v.size());
    p += v.size();
  }
  const size_t tail = size - plan.TailStart;
  CopyRun(p, t + plan.TailStart, tail);
  return p + tail;
}

// Appends what Write(p) writes at p and answers the end of: at most the text
// plus every value, with room for kRunSlack bytes more. A line of a hand is
// written on the stack and appended in one piece.
template <typename Values, typename Write>
[[gnu::always_inline]] inline void AppendWritten(std::string& out, std::string_view text, const Values& values,
                                                 const Write& write) {
  size_t extra = kRunSlack;
  for (const auto& v : values) extra += std::string_view(v).size();
  constexpr size_t kStackFill = 496;
  if (text.size() + extra <= kStackFill) {
    char buffer[kStackFill];
    const char* const end = write(buffer);
    out.append(buffer, static_cast<size_t>(end - buffer));
    return;
  }
  const size_t base = out.size();
  out.resize(base + text.size() + extra);
  char* const start = out.data();
  const char* const end = write(start + base);
  out.resize(static_cast<size_t>(end - start));
}

template <typename Values>
void FillMarked(std::string& out, std::string_view text, const TMarks& marks, const Values& values) {
  const size_t count = values.size();
  constexpr size_t kMaskBits = 64;
  if (count == 0 || marks.empty() || text.size() > UINT32_MAX) {
    out.append(text);
    return;
  }
  if (count > kMaskBits) {
    FillInto(out, text, values);
    return;
  }
  AppendWritten(out, text, values, [&](char* p) { return FillMarkedAt(p, text, marks, values); });
}

template <typename Values>
std::string FillOnePass(std::string_view text, const Values& values) {
  std::string out;
  FillInto(out, text, values);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The snapshot the fills read.
//
// One immutable record per text handle holds the six chosen texts (the
// fallbacks of Value applied) and the entry version they were taken at; a
// snapshot is the table of those records with the change count it was built
// for. A rebuild copies only the entries whose version moved and shares the
// others with the snapshot before, so a thread that keeps an old snapshot
// keeps little more than its table of pointers.

struct TLangSnapshotAccess {
  struct TSlots {
    std::array<std::string, kLanguageSlots> Text;
    std::array<TMarks, kLanguageSlots> Marks;  // of each Text
    std::array<TFillPlan, kLanguageSlots> Plans;  // of each Text
    uint64_t Version = 0;
  };
  struct TSnapshot {
    uint64_t Generation = 0;
    std::vector<std::shared_ptr<const TSlots>> Texts;  // by handle
  };

  static std::atomic<uint64_t> Generation;  // moves after every SetValue
  static std::mutex BuildLock;                // guards Shared
  static std::shared_ptr<const TSnapshot> Shared;

  // The snapshot for change count g or later. Built under BuildLock.
  static std::shared_ptr<const TSnapshot> Build() {
    std::lock_guard lock(BuildLock);
    // Read before the entries: a change made while building moves the
    // counter again, so the next reader builds anew.
    const uint64_t g = Generation.load(std::memory_order_acquire);
    if (Shared && Shared->Generation == g) return Shared;
    const TLanguageList& list = LanguageList();
    auto snap = std::make_shared<TSnapshot>();
    snap->Generation = g;
    snap->Texts.resize(kLangTextCount);
    for (int k = 0; k < kLangTextCount; ++k) {
      const TLangVar& v = list.Text(static_cast<TLangKey>(k));
      std::shared_lock entry(v.Lock);
      const auto& before = Shared ? Shared->Texts[static_cast<size_t>(k)] : nullptr;
      if (before && before->Version == v.FVersion) {
        snap->Texts[static_cast<size_t>(k)] = before;
        continue;
      }
      auto slots = std::make_shared<TSlots>();
      slots->Version = v.FVersion;
      for (size_t i = 0; i < kLanguageSlots; ++i) {
        slots->Text[i] = v.ChosenLocked(static_cast<int>(i));
        slots->Marks[i] = ScanMarks(slots->Text[i]);
        slots->Plans[i] = PlanFill(slots->Text[i], slots->Marks[i]);
      }
      snap->Texts[static_cast<size_t>(k)] = std::move(slots);
    }
    Shared = std::move(snap);
    return Shared;
  }

  // This thread's snapshot, current as of this call. Read through a plain
  // pointer: a thread_local with a destructor costs a guard at every read.
  static const TSnapshot& Current() {
    const TSnapshot* mine = Mine;
    if (mine == nullptr || mine->Generation != Generation.load(std::memory_order_acquire)) return Refresh();
    return *mine;
  }

  // Keeps the snapshot Mine points to; clears Mine when the thread ends.
  struct THeld {
    std::shared_ptr<const TSnapshot> Snapshot;
    ~THeld() { Mine = nullptr; }
  };
  [[gnu::noinline]] static const TSnapshot& Refresh() {
    thread_local THeld held;
    held.Snapshot = Build();
    Mine = held.Snapshot.get();
    return *held.Snapshot;
  }
  static thread_local const TSnapshot* Mine;

  // The chosen text of handle k in slot i (outside 0..5: slot 0), valid
  // until this thread's next read of a text.
  static std::string_view Text(TLangKey k, int i) {
    if (i < 0 || i >= kLanguageSlots) i = 0;
    return Current().Texts[static_cast<size_t>(k)]->Text[static_cast<size_t>(i)];
  }

  // Appends that text with its placeholders filled.
  template <typename Values>
  static void Fill(std::string& out, TLangKey k, int i, const Values& values) {
    if (i < 0 || i >= kLanguageSlots) i = 0;
    const TSlots& slots = *Current().Texts[static_cast<size_t>(k)];
    const std::string& text = slots.Text[static_cast<size_t>(i)];
    const TFillPlan& plan = slots.Plans[static_cast<size_t>(i)];
    if (plan.Needs == 0 || values.size() < plan.Needs) {
      FillMarked(out, text, slots.Marks[static_cast<size_t>(i)], values);
      return;
    }
    AppendWritten(out, text, values, [&](char* p) { return FillPlannedAt(p, text.size(), plan, values); });
  }
  template <typename Values>
  static std::string Filled(TLangKey k, int i, const Values& values) {
    std::string out;
    Fill(out, k, i, values);
    return out;
  }
};

std::atomic<uint64_t> TLangSnapshotAccess::Generation{0};
std::mutex TLangSnapshotAccess::BuildLock;
std::shared_ptr<const TLangSnapshotAccess::TSnapshot> TLangSnapshotAccess::Shared;
thread_local const TLangSnapshotAccess::TSnapshot* TLangSnapshotAccess::Mine = nullptr;

TLangVar::TLangVar(std::string AKey, std::string ADefault, std::string ADesc, std::string AHelp,
                   bool ASend)
    : FKey(std::move(AKey)), FDesc(std::move(ADesc)), FHelp(std::move(AHelp)), FSend(ASend) {
  FValue[0] = std::move(ADefault);
}

std::string TLangVar::Value(int i, bool Exact) const {
  std::shared_lock lock(Lock);
  if (i < 1 || i >= kLanguageSlots) return FValue[0];
  const std::string& v = FValue[static_cast<size_t>(i)];
  if (Exact) return v;
  const std::string_view trimmed = TrimView(v);
  if (trimmed.empty()) return FValue[0];
  if (trimmed == kBlankMarker) return std::string();
  return v;
}

std::string_view TLangVar::ChosenLocked(int i) const {
  if (i < 1 || i >= kLanguageSlots) return FValue[0];
  const std::string& v = FValue[static_cast<size_t>(i)];
  const std::string_view trimmed = TrimView(v);
  if (trimmed.empty()) return FValue[0];
  if (trimmed == kBlankMarker) return {};
  return v;
}

std::string TLangVar::Fill(int i, std::initializer_list<std::string_view> values) const {
  if (FHandle >= 0) return TLangSnapshotAccess::Filled(static_cast<TLangKey>(FHandle), i, values);
  std::shared_lock lock(Lock);
  return FillOnePass(ChosenLocked(i), values);
}

std::string TLangVar::Fill(int i, const std::vector<std::string>& values) const {
  if (FHandle >= 0) return TLangSnapshotAccess::Filled(static_cast<TLangKey>(FHandle), i, values);
  std::shared_lock lock(Lock);
  return FillOnePass(ChosenLocked(i), values);
}

void TLangVar::SetValue(int i, std::string v) {
  if (i < 0 || i >= kLanguageSlots) return;
  {
    std::unique_lock lock(Lock);
    FValue[static_cast<size_t>(i)] = std::move(v);
    ++FVersion;
  }
  // After the write, so a cache or snapshot rebuilt for the new generation
  // sees the value.
  TLangSnapshotAccess::Generation.fetch_add(1, std::memory_order_acq_rel);
  if (FSend) g_send_generation.fetch_add(1);
}

TLanguageList::TLanguageList() {
  items_.reserve(kLangCategoryCount + kLangTextCount);
  auto text_def = [](int k) -> const TLangTextDef& {
    return k < kLangTexts1Count ? kLangTexts1[k] : kLangTexts2[k - kLangTexts1Count];
  };
  for (const TLangCategoryDef& cat : kLangCategories) {
    items_.push_back(std::make_unique<TLangVar>("", "", cat.Caption, cat.Help, false));
    for (int k = cat.First; k < cat.First + cat.Count; ++k) {
      const TLangTextDef& d = text_def(k);
      items_.push_back(
          std::make_unique<TLangVar>(d.Key, d.Default, d.Desc, kLangHelpSentences[d.Help], d.Send));
      items_.back()->FHandle = k;
      texts_[static_cast<size_t>(k)] = items_.back().get();
    }
  }
}

int TLanguageList::IndexOf(std::string_view key) const {
  if (key.empty()) return -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i]->Key(), key)) return static_cast<int>(i);
  }
  return -1;
}

TLangVar* TLanguageList::Find(std::string_view key) const {
  const int i = IndexOf(key);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

TLanguageList& LanguageList() {
  static TLanguageList list;
  return list;
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
  return FillOnePass(text, values);
}

std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& values) {
  return FillOnePass(text, values);
}

std::string LangText(TLangKey k, int slot) { return std::string(TLangSnapshotAccess::Text(k, slot)); }

std::string LangText(TLangKey k, int slot, std::initializer_list<std::string_view> values) {
  return TLangSnapshotAccess::Filled(k, slot, values);
}

void LangAppend(std::string& Out, TLangKey k, int slot) { Out.append(TLangSnapshotAccess::Text(k, slot)); }

void LangAppend(std::string& Out, TLangKey k, int slot, std::initializer_list<std::string_view> values) {
  TLangSnapshotAccess::Fill(Out, k, slot, values);
}

std::string LangText(TLangKey k, int slot, std::span<const std::string_view> values) {
  return TLangSnapshotAccess::Filled(k, slot, values);
}

void LangAppend(std::string& Out, TLangKey k, int slot, std::span<const std::string_view> values) {
  TLangSnapshotAccess::Fill(Out, k, slot, values);
}

void FillLangArray(TLangTexts& Texts, std::string_view Text) {
  for (auto& t : Texts) t.assign(Text);
}

void LangVarToArray(TLangTexts& Texts, const TLangVar& Entry) {
  for (int s = 0; s < kLanguageSlots; ++s) Texts[static_cast<size_t>(s)] = Entry.Value(s);
}

void LangFillArray(TLangTexts& Texts, TLangKey k, std::initializer_list<std::string_view> values) {
  const TLangVar& entry = LangVar(k);
  for (int s = 0; s < kLanguageSlots; ++s)
    Texts[static_cast<size_t>(s)] = FillPlaceholders(entry.Value(s), values);
}

std::string LangYesNo(bool Value, int Lang) { return LangText(Value ? lkGameYes : lkGameNo, Lang); }

uint64_t LanguageSendGeneration() { return g_send_generation.load(); }

std::shared_ptr<const std::string> LanguageSendMembers(int slot) {
  if (slot < 0 || slot >= kLanguageSlots) slot = 0;
  TSendCache& cache = g_send_cache[static_cast<size_t>(slot)];
  std::lock_guard lock(cache.Lock);
  // Read before building: a change made while building moves the counter
  // again, so the next caller rebuilds.
  const uint64_t generation = g_send_generation.load();
  if (cache.Text && cache.Generation == generation) return cache.Text;
  const TLanguageList& list = LanguageList();
  auto text = std::make_shared<std::string>();
  text->reserve(cache.Text ? cache.Text->size() + 256 : 32768);
  for (size_t i = 0; i < list.Count(); ++i) {
    const TLangVar& v = list.Items(i);
    if (!v.Send()) continue;
    if (!text->empty()) text->push_back(',');
    text->push_back('"');
    text->append(v.Key());
    text->append("\":");
    AppendJSONEscape(*text, v.Value(slot));
  }
  cache.Text = std::move(text);
  cache.Generation = generation;
  return cache.Text;
}
