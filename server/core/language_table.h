// The language table: every text a player can see, each with a built-in
// default (slot 0) and five custom translations (slots 1..5).
//
// The table is built in code the first time it is used (LanguageList(),
// thread-safe), 53 category headers each followed by the texts of that
// category, 1082 items, and never changes shape afterwards; only slot values
// change (console edits, imports, the stored translations read at start-up,
// the session start's refresh of the custom-field captions). Code reaches a
// text through its handle (LangVar(lkAccountBadPW)), an array index; only the
// console looks texts up by key.
//
// Placeholders: a text carries "%1%", "%2%", ... The server fills a text in
// one left-to-right pass over the text itself: the first occurrence of each
// "%n%" takes the n-th value and values that are put in are never scanned
// again, so a value that itself holds "%2%" stays as it is. The browser client
// replaces every occurrence on its side.
//
// Thread safety: every entry guards its slots with its own reader/writer lock,
// so one Value or SetValue is atomic; key, caption, help and Send never change.
// LanguageList is read without a lock. Fills and LangText read the texts of
// handles from an immutable snapshot of every entry instead, which also holds
// each text's fill worked out once (hands fill dozens of texts on every
// action, a lock each was a tenth of a hand): each
// thread keeps the snapshot it last used while a change counter, bumped
// after every SetValue, has not moved, so a change is seen by the next read
// on any thread, as with the lock.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/language_keys.h"

inline constexpr int kLanguageSlots = 6;

// Six texts, one per language slot 0..5.
using TLangTexts = std::array<std::string, kLanguageSlots>;

class TLangVar {
 public:
  TLangVar(std::string AKey, std::string ADefault, std::string ADesc, std::string AHelp, bool ASend);
  TLangVar(const TLangVar&) = delete;
  TLangVar& operator=(const TLangVar&) = delete;

  // Slot i's text. Outside 1..5 the default. Exact: slot i as stored (what the
  // console shows and Language.db keeps). Otherwise a blank translation gives
  // the default and "%blank%" (after trimming) gives the empty text.
  std::string Value(int i, bool Exact = false) const;
  // FillPlaceholders(Value(i), values), made under the read lock from the
  // stored text (no copy of it first): hands fill texts on every action.
  std::string Fill(int i, std::initializer_list<std::string_view> values) const;
  std::string Fill(int i, const std::vector<std::string>& values) const;
  // Sets slot i (0..5); any other i is ignored.
  void SetValue(int i, std::string v);

  // Fixed at construction; safe to read from any thread without the lock.
  const std::string& Key() const { return FKey; }
  const std::string& Desc() const { return FDesc; }
  const std::string& Help() const { return FHelp; }
  bool Send() const { return FSend; }

 private:
  friend class TLanguageList;
  friend struct TLangSnapshotAccess;
  // The text Value(i) answers. REQUIRES: Lock held.
  std::string_view ChosenLocked(int i) const;

  int FHandle = -1;  // the handle of a text (set by the list), -1 a header
  mutable std::shared_mutex Lock;  // guards FValue and FVersion
  uint64_t FVersion = 0;  // moves with every SetValue
  const std::string FKey;
  const std::string FDesc;
  const std::string FHelp;
  const bool FSend;
  std::array<std::string, kLanguageSlots> FValue;
};

// The ordered list of headers and texts. Headers have an empty key.
class TLanguageList {
 public:
  TLanguageList();
  TLanguageList(const TLanguageList&) = delete;
  TLanguageList& operator=(const TLanguageList&) = delete;

  size_t Count() const { return items_.size(); }
  // Item i (0 .. Count()-1): its key ("" for a header) and its entry.
  const std::string& Keys(size_t i) const { return items_[i]->Key(); }
  TLangVar& Items(size_t i) const { return *items_[i]; }
  // Linear search by key without regard to case (console use); -1 when absent.
  // An empty key finds nothing.
  int IndexOf(std::string_view key) const;
  TLangVar* Find(std::string_view key) const;

  // The text of a handle (no search).
  TLangVar& Text(TLangKey k) const { return *texts_[k]; }

 private:
  std::vector<std::unique_ptr<TLangVar>> items_;
  std::array<TLangVar*, kLangTextCount> texts_{};
};

// The process-wide table, built on first use.
TLanguageList& LanguageList();
inline TLangVar& LangVar(TLangKey k) { return LanguageList().Text(k); }

// One-pass placeholder fill (see the file comment). Values beyond the text's
// placeholders are ignored; placeholders without a value stay as they are.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& values);

// The text of a handle in slot `slot` (fallbacks applied), optionally filled.
std::string LangText(TLangKey k, int slot);
std::string LangText(TLangKey k, int slot, std::initializer_list<std::string_view> values);
// The same, appended to Out (no text of its own is made).
void LangAppend(std::string& Out, TLangKey k, int slot);
void LangAppend(std::string& Out, TLangKey k, int slot, std::initializer_list<std::string_view> values);
// Values counted at run time.
std::string LangText(TLangKey k, int slot, std::span<const std::string_view> values);
void LangAppend(std::string& Out, TLangKey k, int slot, std::span<const std::string_view> values);

// Texts[s] = the same text for every slot (a text that needs no translation).
void FillLangArray(TLangTexts& Texts, std::string_view Text);
// Texts[s] = Entry.Value(s) for s = 0..5.
void LangVarToArray(TLangTexts& Texts, const TLangVar& Entry);
inline void LangVarToArray(TLangTexts& Texts, TLangKey k) { LangVarToArray(Texts, LangVar(k)); }
// Texts[s] = the text of k in slot s with the placeholders filled.
void LangFillArray(TLangTexts& Texts, TLangKey k, std::initializer_list<std::string_view> values);

// The language text GameYes or GameNo of slot Lang.
std::string LangYesNo(bool Value, int Lang);

// A counter that moves whenever a sent text (Send true) changes in any slot.
uint64_t LanguageSendGeneration();

// The sent texts of slot `slot` (0..5; others read 0) as JSON object members
// in list order, "Key":"text" joined by "," without braces, for the client's
// "Language" packet after its leading members. Built once per slot and rebuilt
// after a sent text changes; the returned text stays valid while held.
std::shared_ptr<const std::string> LanguageSendMembers(int slot);
