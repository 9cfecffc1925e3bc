// DVObjectList: a global keyed list of shared objects (player sessions, admin
// sessions, accounts, ring tables, tournaments, blacklist entries, e-mail
// lists). See dv_object.h for the sharing rule.
//
// Keys are unique without regard to case and kept in that sorted order
// (CompareText); GetIndexObject indexes the order. Look-ups hand out a
// DVHandle already opened for the caller, so the hold ends on scope exit.
// Removal kills the object and deletes its entry; the object is deleted at
// once when nobody holds it, else by its last holder. The list owns its
// objects and deletes them through the virtual destructor of DVObject.
//
// Thread safety: every method is safe from any thread and holds the list's
// mutex CS for its whole run (CS is re-entrant, so a walk under LockList may
// call the list's own methods). CS guards KeyList. Lock order: CS before an
// object's own mutex; no code takes CS while holding an object's mutex.
// Objects are deleted after CS is left, so a destructor may take other locks.
// No method lets an exception escape: a fault answers false, an empty handle,
// 0 or an empty text.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "server/core/dv_object.h"

struct DVListEntry {
  std::string Key;
  DVObject* Obj;
};

class DVObjectList {
 public:
  DVObjectList() = default;
  // Clears with Force false: held objects are freed by their last holders.
  virtual ~DVObjectList();
  DVObjectList(const DVObjectList&) = delete;
  DVObjectList& operator=(const DVObjectList&) = delete;

  // Whether an entry with `key` (ignoring case) exists.
  bool IsObject(std::string_view key) const;

  // Adds `obj` under `key` unless the key (ignoring case) is taken. On true
  // the list owns `obj`; on false the caller still owns it and deletes it.
  // The object is not opened.
  bool AddKeyObject(std::string_view key, DVObject* obj);

  // The object under `key`, opened; empty when absent or killed.
  // REQUIRES: every object in the list is a T (a mismatch answers empty).
  template <class T = DVObject>
  DVHandle<T> GetKeyObject(std::string_view key) {
    return Typed<T>(OpenKey(key));
  }
  // The object at `index` (0-based, key order), opened; empty when out of
  // range or killed.
  template <class T = DVObject>
  DVHandle<T> GetIndexObject(int index) {
    return Typed<T>(OpenIndex(index));
  }
  // Opens `obj` when it is non-null, still listed and not killed. `obj` is
  // only compared, never touched, unless it is listed.
  template <class T>
  DVHandle<T> OpenObject(T* obj) {
    return OpenListed(obj) ? DVHandle<T>::Adopt(obj) : DVHandle<T>();
  }

  // Every key followed by CR LF, in key order.
  std::string GetKeyList() const;

  // Kills the object under `key` and deletes the entry (the object at once
  // when nobody holds it). False when the key is absent.
  bool RemoveKey(std::string_view key);
  // Kills `obj` (deleting it at once when nobody holds it) whether or not it
  // is listed; true only when an entry was deleted. False for null.
  // REQUIRES: `obj` is alive (the caller holds it or the list owns it).
  bool RemoveObject(DVObject* obj);
  // Moves the entry of `obj` to `newKey`. False for null and when another
  // object holds `newKey` (a change of letter case alone is fine); true when
  // moved and when `obj` has no entry.
  bool ResortObject(DVObject* obj, std::string_view newKey);

  // Kills every object, deletes the unheld ones and empties the list. `force`
  // states that no other thread should still hold any object (server start
  // and stop, program end); a held object is still left to its last holder.
  void Clear(bool force);
  int Count() const;

  // Enters CS and hands out the entries for a walk under the mutex; nothing
  // that takes another list's mutex or waits on a thread may be done inside.
  // The reference is valid until UnlockList, which must follow every LockList.
  const std::vector<DVListEntry>& LockList();
  void UnlockList();

 private:
  DVObject* OpenKey(std::string_view key);
  DVObject* OpenIndex(int index);
  bool OpenListed(const DVObject* obj);
  // Position of `key` (ignoring case), or KeyList.size() when absent.
  size_t Find(std::string_view key) const;
  size_t FindObject(const DVObject* obj) const;

  template <class T>
  static DVHandle<T> Typed(DVObject* o) {
    if constexpr (std::is_same_v<T, DVObject>) {
      return DVHandle<T>::Adopt(o);
    } else {
      if (!o) return {};
      if (T* t = dynamic_cast<T*>(o)) return DVHandle<T>::Adopt(t);
      DVHandle<DVObject>::Adopt(o);  // wrong type: end the hold again
      return {};
    }
  }

  mutable std::recursive_mutex CS;
  std::vector<DVListEntry> KeyList;  // sorted by CompareText, keys unique
};

// A walk under the list's mutex for the length of a scope.
class DVListLock {
 public:
  explicit DVListLock(DVObjectList& l) : l_(l), entries_(l.LockList()) {}
  ~DVListLock() { l_.UnlockList(); }
  DVListLock(const DVListLock&) = delete;
  DVListLock& operator=(const DVListLock&) = delete;
  const std::vector<DVListEntry>& Entries() const { return entries_; }

 private:
  DVObjectList& l_;
  const std::vector<DVListEntry>& entries_;
};
