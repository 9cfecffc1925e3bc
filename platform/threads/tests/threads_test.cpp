// Proves that a thread's full name survives the kernel's 15-byte limit, that
// another thread can read it by ID, and that the call stack is one line.
#include <gtest/gtest.h>

#include <thread>

#include "platform/threads/threads.h"

namespace {
void __attribute__((noinline)) InnerFrame(std::string* out) { *out = CurrentCallStack(); }
}  // namespace

TEST(Threads, FullNameByIdFromAnotherThread) {
  pid_t tid = 0;
  std::string longName = "WebSocket Player (Bob - 0000000A - 127.0.0.1)";
  std::thread t([&] {
    NameThread(longName);
    tid = CurrentThreadId();
    char kernel[32] = {};
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    EXPECT_EQ(std::string(kernel), longName.substr(0, 15));
  });
  t.join();
  EXPECT_EQ(ThreadNameById(tid), longName);
}

TEST(Threads, KernelNameCutAtCharacterBoundary) {
  std::thread t([] {
    NameThread("DV_Ring (ääääääää)");  // byte 15 falls inside an 'ä'
    char kernel[32] = {};
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    EXPECT_EQ(std::string(kernel), "DV_Ring (äää");
    ForgetThreadName();
  });
  t.join();
}

TEST(Threads, CallStackIsOneLine) {
  std::string s;
  InnerFrame(&s);
  EXPECT_FALSE(s.empty());
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_NE(s.find(" - "), std::string::npos);
}
