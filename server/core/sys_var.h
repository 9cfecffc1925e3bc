// TSysVar: one system setting.
//
// A setting holds its value as text and knows its key (its name in System.db,
// the console and the API), its editor kind, its default, its caption and its
// help text. Code reads a setting through its own variable (the Setting
// namespace of settings_table.h), never by looking its key up.
//
// Settings are read on every hand and every message, so the Boolean, integer
// and money readings are parsed once, when the value is written, and read
// without a lock; only the text reading takes the read lock (and copies).
//
// Thread-safety: every method is safe from any thread.
//   - Key, default, caption, help, kind: fixed at construction.
//   - mu_ (read side for sValue, write side for writers) guards value_; the
//     three parsed readings are atomics stored under the write side.
//   - A writer keeps its write lock while it stores the value in System.db:
//     the order is always a setting's lock, then the store's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "server/core/money.h"

// How the admin console edits a value.
enum TEditType : uint8_t {
  etBool,
  etColor,
  etCurrency,
  etFile,
  etFolder,
  etGraphic,
  etHash,
  etLookup,
  etMemo,
  etNone,  // a category header
  etPick,
  etText,
};

// Where settings are stored. The settings sit below their store (System.db,
// system_db.h), which registers itself here when it is created; until then a
// setting reads its default and writes nowhere. Both calls must be safe from
// any thread (ReadSetting is used on the start-up thread only).
class TSettingStore {
 public:
  virtual ~TSettingStore() = default;
  // The stored value of Key, or Default (stored) when there is none.
  virtual std::string ReadSetting(const std::string& Key, const std::string& Default) = 0;
  virtual void SaveSetting(std::string_view Key, std::string_view Value) = 0;
};
// Registers the store (nullptr: none). REQUIRES: before settings are loaded.
void SetSettingStore(TSettingStore* Store);

// Which setting: vt + the key, plus vtHeader (settings_table.h).
enum TVarType : uint16_t;

class TSysVar {
 public:
  // The value starts as the default; LoadValue reads the stored one.
  TSysVar(TVarType AVarType, TEditType AEditType, std::string_view AKey, std::string_view ADefault,
          std::string_view ADesc, std::string_view AHelp);
  TSysVar(const TSysVar&) = delete;
  TSysVar& operator=(const TSysVar&) = delete;

  // Takes the value stored in System.db, or stores the default there (a
  // header keeps its default and touches no database).
  // REQUIRES: the start-up thread, System.db open.
  void LoadValue();

  // Readers. True when the value in lower case is "yes".
  bool bValue() const { return b_.load(std::memory_order_relaxed); }
  // The value as a whole 32-bit number; 0 when it is none ("12abc" is 0).
  int32_t iValue() const { return i_.load(std::memory_order_relaxed); }
  // The value as money; 0 when it is no number.
  TMoney cValue() const { return c_.load(std::memory_order_relaxed); }
  // The text itself.
  std::string sValue() const;

  // Writers: store the value's text ("Yes"/"No", the decimal number, the
  // money text, the text unchanged) and write it to System.db at once.
  void SetbValue(bool Value);
  void SetiValue(int32_t Value);
  void SetcValue(TMoney Value);
  void SetsValue(std::string_view Value);

  TVarType VarType() const { return varType_; }
  TEditType EditType() const { return editType_; }
  const std::string& Key() const { return key_; }
  const std::string& Default() const { return default_; }
  const std::string& Desc() const { return desc_; }
  const std::string& Help() const { return help_; }

 private:
  // REQUIRES: mu_ held for writing.
  void Assign(std::string_view Value);

  const TVarType varType_;
  const TEditType editType_;
  const std::string key_;
  const std::string default_;
  const std::string desc_;
  const std::string help_;

  mutable std::shared_mutex mu_;
  std::string value_;  // guarded by mu_
  std::atomic<bool> b_{false};
  std::atomic<int32_t> i_{0};
  std::atomic<TMoney> c_{0};
};

// Reads a whole number as the setting readers do: optional blanks, an
// optional sign and decimal digits, within 32 bits; false for anything else.
bool ParseWholeNumber(std::string_view Text, int32_t& Value);
