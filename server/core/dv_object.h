// DVObject: the base of every object that several threads reach through a
// global keyed list (player and admin sessions, accounts, ring tables,
// tournaments, blacklist entries, e-mail lists), and DVHandle, the counted
// hold a list look-up hands out.
//
// The sharing rule: a look-up opens the object for the caller (OpenObj), the
// caller releases it (ReleaseAndFree), and removal from the list only kills it
// (FreeNow). A killed object is never opened again; whoever sees the count
// reach 0 with the object killed frees it, exactly once.
//
// Thread safety: OpenObj, ReleaseAndFree, FreeNow and GetAccessCount are safe
// from any thread. CS guards AccessCount and Kill and nothing else; it is held
// for a few instructions and never nests with Lock. Lock guards the
// descendant's own fields: every accessor of a descendant takes it (read for
// getters, write for setters). Lock order: a list's mutex before CS.
// Invariants: (1) AccessCount >= 0; (2) Kill is never cleared; (3) over the
// object's life exactly one call of FreeNow or ReleaseAndFree answers true,
// and only once Kill is set and AccessCount is 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "server/core/rw_lock.h"

class DVObject {
 public:
  DVObject() = default;
  virtual ~DVObject() = default;
  DVObject(const DVObject&) = delete;
  DVObject& operator=(const DVObject&) = delete;

  // Opens the object for one more holder; false (and no change) once killed.
  bool OpenObj();
  // Ends one hold. True when this was the last hold of a killed object: the
  // caller then deletes the object. A release without a hold changes nothing
  // and answers false, so the count never goes below 0 and nothing is freed
  // twice.
  bool ReleaseAndFree();
  // Kills the object. True when nobody holds it and it was not killed before:
  // the caller then deletes it at once.
  bool FreeNow();
  int32_t GetAccessCount() const;

 protected:
  mutable TRWLock Lock;

 private:
  mutable std::mutex CS;
  int32_t AccessCount = 0;
  bool Kill = false;
};

// One hold on a shared object: released (and the object freed when this was
// the last hold of a killed object) when the handle goes out of scope.
// Movable, not copyable. A handle is used by one thread at a time.
template <class T>
class DVHandle {
 public:
  DVHandle() = default;
  // Takes over one hold already opened on `obj` (may be null).
  static DVHandle Adopt(T* obj) {
    DVHandle h;
    h.obj_ = obj;
    return h;
  }
  DVHandle(DVHandle&& o) noexcept : obj_(std::exchange(o.obj_, nullptr)) {}
  DVHandle& operator=(DVHandle&& o) noexcept {
    if (this != &o) {
      Release();
      obj_ = std::exchange(o.obj_, nullptr);
    }
    return *this;
  }
  DVHandle(const DVHandle&) = delete;
  DVHandle& operator=(const DVHandle&) = delete;
  ~DVHandle() { Release(); }

  // Ends the hold early; the handle is empty afterwards.
  void Release() {
    if (T* o = std::exchange(obj_, nullptr); o && o->ReleaseAndFree()) delete o;
  }

  // Valid while the handle holds the object.
  T* get() const { return obj_; }
  T* operator->() const { return obj_; }
  T& operator*() const { return *obj_; }
  explicit operator bool() const { return obj_ != nullptr; }

 private:
  T* obj_ = nullptr;
};
