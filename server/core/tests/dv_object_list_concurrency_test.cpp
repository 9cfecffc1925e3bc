// Proves the sharing rule under contention. Model: 100 keys, each holding an
// object that counts its constructions and destructions. Eight threads look
// keys up (by key, by index and by reopening a held pointer), use the object
// under its own lock (write lock with nested write and read holds) and
// release it. Meanwhile one churn thread removes objects (sometimes while
// holding them itself), re-adds fresh ones under the same keys and renames
// entries to another letter case. Run under ThreadSanitizer and
// AddressSanitizer: no race, no use after free, and at the end every object
// made has been destroyed exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "shared/text_case.h"

namespace {

std::atomic<int> gMade{0};
std::atomic<int> gFreed{0};
constexpr int kKeys = 100;
constexpr unsigned kAlive = 0xA11CE;

class Seat : public DVObject {
 public:
  Seat() { gMade.fetch_add(1); }
  ~Seat() override {
    EXPECT_EQ(alive_, kAlive);  // a second destruction would see 0
    alive_ = 0;
    gFreed.fetch_add(1);
  }
  // A setter calling its own getter inside its write lock, as descendants do.
  void Bump() {
    TWriteGuard w(Lock);
    TWriteGuard again(Lock);
    uses_ = Uses() + 1;
  }
  int Uses() const {
    TReadGuard r(Lock);
    return uses_;
  }
  bool Alive() const { return alive_ == kAlive; }

 private:
  unsigned alive_ = kAlive;
  int uses_ = 0;  // guarded by Lock
};

std::string KeyOf(int i) { return "table " + std::to_string(i); }

}  // namespace

TEST(DVObjectListConcurrency, LookupsRaceRemovalsAndEachObjectDiesOnce) {
  gMade = 0;
  gFreed = 0;
  {
    DVObjectList list;
    for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(list.AddKeyObject(KeyOf(i), new Seat));

    std::atomic<bool> stop{false};
    std::atomic<long> hits{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 8; ++t) {
      users.emplace_back([&, t] {
        std::mt19937 rng(t);
        for (int n = 0; n < 20000; ++n) {
          const int k = static_cast<int>(rng() % kKeys);
          DVHandle<Seat> h = (n % 3 == 0) ? list.GetIndexObject<Seat>(k)
                                          : list.GetKeyObject<Seat>(KeyOf(k));
          if (!h) continue;
          ASSERT_TRUE(h->Alive());
          h->Bump();
          if (n % 5 == 0) {
            auto again = list.OpenObject(h.get());  // may fail if just removed
            if (again) again->Bump();
          }
          hits.fetch_add(1, std::memory_order_relaxed);
        }
      });
    }
    std::thread churn([&] {
      std::mt19937 rng(99);
      for (int n = 0; !stop.load(); ++n) {
        const std::string key = KeyOf(static_cast<int>(rng() % kKeys));
        switch (n % 3) {
          case 0:
            list.RemoveKey(key);
            break;
          case 1: {  // the remover holds the object, so its release frees it
            auto h = list.GetKeyObject<Seat>(key);
            if (h) list.RemoveObject(h.get());
            break;
          }
          case 2: {
            auto h = list.GetKeyObject<Seat>(key);
            if (h) list.ResortObject(h.get(), n % 2 ? UpperCase(key) : key);
            break;
          }
        }
        auto* fresh = new Seat;
        if (!list.AddKeyObject(key, fresh)) delete fresh;  // key still taken
      }
    });
    for (auto& u : users) u.join();
    stop = true;
    churn.join();
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(list.Count(), kKeys);
    list.Clear(true);
    EXPECT_EQ(gFreed.load(), gMade.load());
  }
  EXPECT_EQ(gFreed.load(), gMade.load());
}

TEST(TRWLockConcurrency, WritersExcludeReadersReenter) {
  // Writers nest write and read holds; readers take the read lock twice while
  // writers queue. A deadlock hangs the test; a broken exclusion is a race on
  // `value` that ThreadSanitizer reports.
  TRWLock l;
  long value = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < 6; ++t) {
    ts.emplace_back([&, t] {
      for (int n = 0; n < 5000; ++n) {
        if (t % 2 == 0) {
          TWriteGuard w(l);
          TReadGuard r(l);
          TWriteGuard w2(l);
          ++value;
        } else {
          TReadGuard r(l);
          TReadGuard r2(l);
          volatile long seen = value;
          (void)seen;
        }
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(value, 3 * 5000);
}
