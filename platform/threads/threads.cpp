/*
 * Keeps each thread's full name in a process-wide map by kernel thread ID, beside the shortened
 * copy the kernel holds, and turns call stacks into single lines. Naming writes the kernel's copy
 * first and then the map under one mutex; look-ups read the map, and ThreadNameById falls back to
 * /proc. Kernel thread IDs are reused, so a thread that ends without ForgetThreadName leaves an
 * entry that a later thread could be reported under. The stack functions and SleepFor share no
 * state with the names.
 */
#include "platform/threads/threads.h"
#include <chrono>
#include <condition_variable>

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unordered_map>

namespace {

std::mutex& NamesMutex() {
  // Never destroyed: detached threads (a connection ending as the process
  // exits) may still name or forget themselves after static destructors run.
  static auto* m = new std::mutex;
  return *m;
}

std::unordered_map<pid_t, std::string>& Names() {
  static auto* names = new std::unordered_map<pid_t, std::string>;
  return *names;
}

// Cuts to at most `max` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte dropped; while it is a continuation byte the cut moves back. With max
  // 15 and a two-byte character at bytes 14 and 15, n becomes 14 and the whole character goes.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string Demangle(const char* frame) {
  // backtrace_symbols gives "module(mangled+0xoff) [0xaddr]".
  std::string f = frame;
  size_t open = f.find('('), plus = f.find('+', open == std::string::npos ? 0 : open);
  // A frame without a symbol, such as "module(+0x1f)", has nothing to demangle and is returned
  // whole.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return f;
  std::string mangled = f.substr(open + 1, plus - open - 1);
  int status = 0;
  char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || d == nullptr) return f;
  std::string out = d;
  std::free(d);
  return out;
}

}  // namespace

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

namespace {
thread_local bool t_nameKept = false;
}  // namespace

void KeepThreadName() { t_nameKept = true; }

void NameThread(const std::string& name) {
  if (t_nameKept) return;
  // pthread_setname_np refuses a longer name instead of shortening it, so the cut must come first.
  pthread_setname_np(pthread_self(), CutUtf8(name, 15).c_str());
  std::lock_guard<std::mutex> g(NamesMutex());
  Names()[CurrentThreadId()] = name;
}

void NameThreadById(pid_t tid, const std::string& name) {
  {
    std::ofstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    if (comm) comm << CutUtf8(name, 15);
  }
  std::lock_guard<std::mutex> g(NamesMutex());
  Names()[tid] = name;
}

void ForgetThreadName() {
  std::lock_guard<std::mutex> g(NamesMutex());
  Names().erase(CurrentThreadId());
}

std::string ThreadNameById(pid_t tid) {
  {
    // The inner scope releases the mutex before the /proc read.
    std::lock_guard<std::mutex> g(NamesMutex());
    auto it = Names().find(tid);
    if (it != Names().end()) return it->second;
  }
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string comm;
  if (in && std::getline(in, comm)) return comm;
  return "";
}

std::string TableThreadName(pid_t tid) {
  std::lock_guard<std::mutex> g(NamesMutex());
  auto it = Names().find(tid);
  return it == Names().end() ? std::string() : it->second;
}

std::string CurrentCallStack() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** syms = backtrace_symbols(frames, n);
  std::string out;
  if (syms == nullptr) return out;
  for (int i = 1; i < n; ++i) {
    if (!out.empty()) out += " - ";
    out += Demangle(syms[i]);
  }
  // backtrace_symbols returns one allocation holding the strings too, so only the array is freed.
  std::free(syms);
  return out;
}

std::string CallStackLine() {
  const std::string stack = CurrentCallStack();
  std::string out;
  out.reserve(stack.size());
  for (size_t i = 0; i < stack.size(); ++i) {
    char c = stack[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break and gives one separator.
      if (c == '\r' && i + 1 < stack.size() && stack[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  return out;
}

bool SleepFor(std::stop_token Stop, int Ms) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> lock(m);
  // Nothing notifies cv: the false predicate ignores spurious wake-ups, leaving only the timeout
  // or the stop token to end the wait.
  cv.wait_for(lock, Stop, std::chrono::milliseconds(Ms), [] { return false; });
  return !Stop.stop_requested();
}
