/*
 * Carries out blacklist changes made at run time. An add, edit or delete first alters the shared
 * entry list, then passes through one common step that tells the registered listener and, unless
 * the caller defers it, saves the whole list. An unknown ID stops an edit or delete before that
 * step, so nothing is announced or written.
 */
#include "server/admin/blacklist_edit.h"

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/players/stores/blacklist.h"
#include "shared/text_case.h"

namespace {

TBlacklistBroadcast& Broadcast() {
  // Built on first use, so it exists even if another file's static setup calls
  // SetBlacklistBroadcast early.
  static TBlacklistBroadcast b;
  return b;
}

void Changed(const std::string& Action, const std::string& ID, bool Save) {
  if (Broadcast()) Broadcast()(Action, ID);
  if (Save) BlacklistSave();
}

std::string MatchText(std::string_view Match) { return SameText(Match, "any") ? "Any" : "All"; }

}  // namespace

void SetBlacklistBroadcast(TBlacklistBroadcast B) { Broadcast() = std::move(B); }

std::string BlacklistSave() {
  std::string error;
  SaveBlacklist(error);
  if (!error.empty()) LogData.AddError(error);
  return error;
}

std::string BlacklistAddEntry(const std::string& Date, const std::string& Player, const std::string& IP,
                              const std::string& PC, const std::string& Match, const std::string& Note, bool Save) {
  std::string id = GlobalVar.NextBlackListKey();
  auto* e = new TBlacklistData(id, Date, Player, IP, PC, MatchText(Match), Note);
  // The list owns the entry once it is added; a refused one must be freed here.
  if (!BlacklistEntries.AddKeyObject(id, e)) delete e;  // keys are unique per run
  Changed("Add", id, Save);
  return id;
}

bool BlacklistEditEntry(const std::string& ID, const TBlacklistValues& V, bool Save) {
  {
    // The handle lives only in this block and is gone before Changed broadcasts and saves.
    auto e = BlacklistEntries.GetKeyObject<TBlacklistData>(ID);
    if (!e) return false;
    if (V.Date) e->SetDate(*V.Date);
    if (V.Player) e->SetPlayer(*V.Player);
    if (V.IP) e->SetIP(*V.IP);
    if (V.PC) e->SetPC(*V.PC);
    if (V.Match) e->SetMatch(*V.Match);
    if (V.Note) e->SetNote(*V.Note);
  }
  Changed("Ref", ID, Save);
  return true;
}

bool BlacklistDeleteEntry(const std::string& ID, bool Save) {
  if (!BlacklistEntries.RemoveKey(ID)) return false;
  Changed("Del", ID, Save);
  return true;
}
