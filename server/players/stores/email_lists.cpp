/*
 * Keeps the named mailing lists in memory and stores each as one row, with its addresses packed
 * into a JSON array. Loading unpacks the arrays into lines of text; saving packs them again and
 * replaces all rows. All file operations go through one shared store, which loading opens.
 */
#include "server/players/stores/email_lists.h"

#include <utility>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/store.h"
#include "shared/json_text.h"

DVObjectList EMailLists;

namespace {

constexpr const char* kFileName = "EMailLists.db";

TPerOperationStore& Store() {
  static TPerOperationStore store(kFileName, {"CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)"});
  return store;
}

}  // namespace

// No lock is needed, since no other thread can know the object yet.
TEMailData::TEMailData(std::string ID, std::string_view EList) : FID(std::move(ID)) { FEList.SetText(EList); }

std::string TEMailData::ID() const {
  TReadGuard g(Lock);
  return FID;
}

// Changes only the name held in the object, which is the one a save writes; the key in EMailLists
// is not touched here.
void TEMailData::SetID(const std::string& Value) {
  TWriteGuard g(Lock);
  FID = Value;
}

std::string TEMailData::EList() const {
  TReadGuard g(Lock);
  return FEList.Text();
}

void TEMailData::SetEList(std::string_view Value) {
  TWriteGuard g(Lock);
  FEList.SetText(Value);
}

TStringList TEMailData::Addresses() const {
  TReadGuard g(Lock);
  return FEList;
}

std::string EMailListToJSON(const TStringList& Addresses) { return ListToJSONArray(Addresses, true); }

void LoadEMailLists(const std::string& DataFolder, std::string& Error) {
  Error = Store().OpenStore(DataFolder, [](TSQLite3Database& db) {
    TSQLite3Statement q(db, "SELECT Name, List FROM Emails");
    while (q.Next()) {
      std::string name = q.ColumnText(0);
      TStringList lines = JSONArrayToList(q.ColumnText(1));
      auto* list = new TEMailData(name, "");
      list->SetEList(lines.Text());
      // Names differing only in case can be separate rows, because SQLite compares a TEXT key by
      // exact bytes by default. The list refuses the second, which is then freed here.
      if (!EMailLists.AddKeyObject(name, list)) delete list;
    }
  });
}

void SaveEMailLists(std::string& Error) {
  Error.clear();
  // Read the lists first: the file's lock is never held with a list's.
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0, n = EMailLists.Count(); i < n; ++i) {
    auto l = EMailLists.GetIndexObject<TEMailData>(i);
    if (l) rows.emplace_back(l->ID(), EMailListToJSON(l->Addresses()));
  }
  std::string error = Store().WriteBatch([&](TStoreBatch& b) {
    // The old rows must go first, or inserting a name that is already stored would break the
    // primary key.
    b.Exec("DELETE FROM Emails");
    for (const auto& [name, list] : rows) b.Exec("INSERT INTO Emails (Name, List) VALUES (?, ?)", {name, list});
  });
  if (!error.empty()) Error = "Error updating EMailLists.db";
}

void LockEMailListsDB(bool DBLock) { Store().LockDatabase(DBLock); }

void VacuumEMailListsDB(std::string& Error) { Error = Store().Vacuum(); }

void CloseEMailLists() { EMailLists.Clear(true); }

void RegisterEMailListsHooks() {
  ServerHooks().LoadEMailLists = [] {
    std::string error;
    LoadEMailLists(GlobalVar.DataFolder(), error);
    return error;
  };
}
