// Proves the re-entrancy the shared objects rely on: a writer takes the write
// lock and the read lock again inside its write lock, and the lock is free for
// other threads once every nested hold is ended; unbalanced ends are ignored.
#include <gtest/gtest.h>

#include <thread>

#include "server/core/rw_lock.h"

TEST(TRWLock, WriterRetakesWriteAndRead) {
  TRWLock l;
  int value = 0;
  {
    TWriteGuard w(l);
    {
      TWriteGuard again(l);
      TReadGuard read(l);
      value = 1;
    }
    value = 2;  // still the writer after the nested holds end
  }
  std::thread other([&] {
    TWriteGuard w(l);
    value = 3;
  });
  other.join();
  EXPECT_EQ(value, 3);
}

TEST(TRWLock, ReadersShareAndReenter) {
  TRWLock l;
  TReadGuard a(l);
  TReadGuard b(l);  // same thread again
  std::thread other([&] { TReadGuard c(l); });
  other.join();  // a second reader is not shut out
}

TEST(TRWLock, UnbalancedEndsAreIgnored) {
  TRWLock l;
  l.EndRead();
  l.EndWrite();
  std::thread other([&] { TWriteGuard w(l); });
  other.join();
  TWriteGuard w(l);
}
