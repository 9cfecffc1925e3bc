// Model: the GUI thread refreshes the status figures whenever it is asked
// while another thread starts and stops the game server (each start
// measures them itself before it returns) and a third reads them as the
// console and the API do. Every figure is read and written under the
// globals' lock, and a started server's figures are never the zeros of a
// server nobody measured.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/timer_threads.h"
#include "support/server_hooks_fixture.h"

namespace {

using StatusRefreshConcurrencyTest = GameServerFixture;

TEST_F(StatusRefreshConcurrencyTest, StartMeasuresBesideTheGUIThreadsRefresh) {
  auto gui = std::make_unique<TGUIThread>();
  GUIThread = gui.get();
  std::atomic<bool> done{false};
  std::thread asker([&] {
    while (!done) AskStatusRefresh();
  });
  std::thread reader([&] {
    while (!done) {
      (void)GlobalVar.Threads();
      (void)GlobalVar.Memory();
      (void)GlobalVar.UpTime();
    }
  });
  for (int i = 0; i < 4; ++i) {
    GlobalVar.SetThreads(0);
    GlobalVar.SetMemory(0);
    ASSERT_EQ(StartServer(), "");
    // Measured by the start itself, whatever the GUI thread is doing.
    EXPECT_GT(GlobalVar.Threads(), 0);
    EXPECT_GT(GlobalVar.Memory(), 0u);
    RefreshStatusFigures();
    EXPECT_EQ(StopServer(true), "");
  }
  done = true;
  asker.join();
  reader.join();
  GUIThread = nullptr;
  gui.reset();
}

}  // namespace
