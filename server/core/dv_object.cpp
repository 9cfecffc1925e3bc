/*
 * Each answer is computed from the count and the kill mark under one lock: with two holders,
 * FreeNow answers false, the first release false, the second true.
 */
#include "server/core/dv_object.h"

bool DVObject::OpenObj() {
  std::lock_guard g(CS);
  if (Kill) return false;
  ++AccessCount;
  return true;
}

bool DVObject::ReleaseAndFree() {
  std::lock_guard g(CS);
  if (AccessCount <= 0) return false;  // unbalanced release: nothing held
  --AccessCount;
  return AccessCount == 0 && Kill;
}

bool DVObject::FreeNow() {
  std::lock_guard g(CS);
  const bool wasKilled = Kill;
  Kill = true;
  return !wasKilled && AccessCount == 0;
}

int32_t DVObject::GetAccessCount() const {
  std::lock_guard g(CS);
  return AccessCount;
}
