// Model: the game server loads and frees the lists on one thread (starts and
// stops) while request threads look files up and read every byte of what
// they got. Readers must never see freed bytes (ASan) nor race on the lists
// or the checksums (TSan); a lookup either finds the file whole or nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/players/served/client_files.h"
#include "server/players/served/media_files.h"

TEST(MediaFilesConcurrency, StartsAndStopsWhileRequestsRead) {
  std::atomic<bool> stop{false};
  std::atomic<long> found{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      const char* names[] = {"Cards1", "Chips", "beep.ogg", "PokerMinJs"};
      while (!stop.load()) {
        std::shared_ptr<const TMemFile> f = t == 2 ? FindSound(names[t]) : t == 3 ? FindClientFile(names[t])
                                                                               : FindImage(names[t]);
        (void)ImageCheckSum();
        (void)TableID();
        if (!f) continue;
        TSendStream s(std::move(f));
        unsigned sum = 0;
        for (size_t i = 0; i < s.Size(); i += 64) sum += s.Data()[i];
        EXPECT_GT(s.Size(), 0u);
        found.fetch_add(sum > 0 ? 1 : 1);
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    LoadImages({});
    LoadSounds({});
    LoadClientFiles();
    std::this_thread::yield();
    FreeImages();
    FreeSounds();
    FreeClientFiles();
  }
  LoadImages({});
  while (found.load() < 100) std::this_thread::yield();
  stop = true;
  for (auto& r : readers) r.join();
  FreeImages();
}
