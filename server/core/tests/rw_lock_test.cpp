// Proves the re-entrancy the shared objects rely on: a writer takes the write
// lock and the read lock again inside its write lock, and the lock is free for
// other threads once every nested hold is ended; unbalanced ends are ignored.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Two threads, as a table of steps: an EndRead from a thread that holds
// nothing leaves the other thread's read in place (a writer still waits), and
// a reader re-entering while a writer waits is not blocked behind it.
TEST(TRWLock, AForeignEndReadChangesNothingAndReadersReenterPastAWaitingWriter) {
  struct Case {
    const char* name;
    bool foreignEnd;  // the second thread calls EndRead holding nothing
    bool reenter;     // the reader takes its read again while the writer waits
  } cases[] = {{"foreign end", true, false}, {"re-entry", false, true}, {"both", true, true}};
  for (const Case& c : cases) {
    TRWLock lock;
    std::atomic<bool> writerIn{false};
    lock.BeginRead();  // this thread reads
    std::thread writer([&] {
      lock.BeginWrite();
      writerIn = true;
      lock.EndWrite();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the writer now waits
    if (c.foreignEnd) std::thread([&] { lock.EndRead(); }).join();
    if (c.reenter) {
      lock.BeginRead();  // must not wait behind the writer
      lock.EndRead();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(writerIn.load()) << c.name;  // our read still holds it off
    lock.EndRead();
    writer.join();
    EXPECT_TRUE(writerIn.load()) << c.name;
  }
}
