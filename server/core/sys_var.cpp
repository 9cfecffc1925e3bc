/*
 * Keeps a setting's text and its parsed readings in step: loading and writing both go through
 * Assign, and the typed setters turn their value into text for SetsValue. The store is reached
 * through one atomic pointer, which may be null.
 */
#include "server/core/sys_var.h"

#include <charconv>
#include <mutex>

#include "shared/text_case.h"

bool ParseWholeNumber(std::string_view Text, int32_t& Value) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  std::string_view s = Text.substr(i);
  // from_chars accepts a minus but no plus, so a leading plus is dropped first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test refuses "12abc", where parsing stops after 12; 2147483648 fails by ec. Value
  // keeps its old content on failure.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (s[0] == '-' && s.size() == 1) return false;
  Value = v;
  return true;
}

TSysVar::TSysVar(TVarType AVarType, TEditType AEditType, std::string_view AKey, std::string_view ADefault,
                 std::string_view ADesc, std::string_view AHelp)
    : varType_(AVarType), editType_(AEditType), key_(AKey), default_(ADefault), desc_(ADesc), help_(AHelp) {
  Assign(default_);
}

void TSysVar::Assign(std::string_view Value) {
  value_.assign(Value);
  b_.store(LowerCase(Value) == "yes", std::memory_order_relaxed);
  int32_t i = 0;
  if (!ParseWholeNumber(Value, i)) i = 0;
  i_.store(i, std::memory_order_relaxed);
  c_.store(TextToCurr(Value, 0), std::memory_order_relaxed);
}

namespace {
std::atomic<TSettingStore*> g_store{nullptr};
}  // namespace

void SetSettingStore(TSettingStore* Store) { g_store.store(Store); }

void TSysVar::LoadValue() {
  std::unique_lock<std::shared_mutex> lock(mu_);
  if (editType_ == etNone) {
    Assign(default_);
    return;
  }
  TSettingStore* store = g_store.load();
  Assign(store ? store->ReadSetting(key_, default_) : default_);
}

std::string TSysVar::sValue() const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return value_;
}

void TSysVar::SetbValue(bool Value) { SetsValue(Value ? "Yes" : "No"); }

void TSysVar::SetiValue(int32_t Value) { SetsValue(std::to_string(Value)); }

void TSysVar::SetcValue(TMoney Value) { SetsValue(CurrToText(Value)); }

void TSysVar::SetsValue(std::string_view Value) {
  std::unique_lock<std::shared_mutex> lock(mu_);
  Assign(Value);
  // Saving under the write lock makes concurrent writers of one setting reach the store in the
  // order in which they changed value_.
  if (TSettingStore* store = g_store.load()) store->SaveSetting(key_, value_);
}
