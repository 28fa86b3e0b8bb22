// Posting to a Win32 dialog: messages from several threads arrive on the window's thread in each
// thread's order, those posted before the window opens wait for it, and once the window is gone what
// was still queued and whatever is posted later never arrives, not even in the next window.
#include "dialogs/win32/win32_window_handle.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "dialogs/win32/win32_dialog.h"
#include "tests/dialogs/win32/win32_test_support.h"

namespace {

using namespace dialogs;
using win32_testing::PumpUntil;
using win32_testing::RunOpen;

constexpr std::uint32_t WorkerMessage = WmUser + 258;
constexpr std::uint32_t Marker = WmUser + 259;

DialogTemplate Fixture() {
  DialogTemplate t;
  t.caption = "posting";
  t.width = 120;
  t.height = 40;
  t.fontName = "MS Sans Serif";
  return t;
}

TEST(Win32Posting, MessagesFromSeveralThreadsArriveInEachThreadsOrderOnTheWindowThread) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  constexpr int Threads = 4;
  constexpr int Count = 300;
  win32_testing::TestDialog dialog(Fixture());
  std::array<std::vector<WParam>, Threads> received;
  int total = 0;
  bool allOnWindowThread = true;
  const DWORD windowThread = GetCurrentThreadId();
  dialog.Commands().OnMessage(WorkerMessage, [&](WParam w, LParam l) {
    received.at(static_cast<size_t>(l)).push_back(w);
    ++total;
    allOnWindowThread = allOnWindowThread && GetCurrentThreadId() == windowThread;
  });
  // Posted before the window exists: waits for it.
  dialog.Handle().Post(WorkerMessage, 0, 0);
  RunOpen(dialog, [&] {
    std::vector<std::thread> workers;
    workers.reserve(Threads);
    for (int t = 0; t < Threads; ++t) {
      workers.emplace_back([&dialog, t] {
        for (int i = t == 0 ? 1 : 0; i < Count; ++i) dialog.Handle().Post(WorkerMessage, static_cast<WParam>(i), t);
      });
    }
    // Taken while the workers post, not only after.
    EXPECT_TRUE(PumpUntil(dialog.Window(), [&] { return total == Threads * Count; }));
    for (std::thread& worker : workers) worker.join();
  });
  for (int t = 0; t < Threads; ++t) {
    ASSERT_EQ(received[t].size(), static_cast<size_t>(Count)) << t;
    for (int i = 0; i < Count; ++i) ASSERT_EQ(received[t][i], static_cast<WParam>(i)) << t;
  }
  EXPECT_TRUE(allOnWindowThread);
}

TEST(Win32Posting, NothingArrivesOnceTheWindowIsGone) {
  KV5300_SKIP_WITHOUT_DISPLAY();
  win32_testing::TestDialog dialog(Fixture());
  std::vector<WParam> received;
  dialog.Commands().OnMessage(WorkerMessage, [&](WParam w, LParam) {
    received.push_back(w);
    if (received.size() == 50) dialog.EndDialog(IdOk);  // the rest is still queued when the window goes
  });
  bool markerSeen = false;
  dialog.Commands().OnMessage(Marker, [&](WParam, LParam) { markerSeen = true; });

  // A worker posts all along: while the window is open, as it ends, and after it is gone.
  std::atomic<int> posted{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (WParam i = 0; !stop; ++i) {
      dialog.Handle().Post(WorkerMessage, i, 0);
      ++posted;
      if (i % 64 == 63) std::this_thread::yield();
    }
  });
  EXPECT_EQ(dialog.DoModal(), IdOk);
  const int postedWhenGone = posted;
  EXPECT_TRUE(testing_support::WaitUntil([&] { return posted > postedWhenGone + 1000; }));
  stop = true;
  worker.join();
  ASSERT_EQ(received.size(), 50u);
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], i);

  // Neither what was queued nor what came later reaches the next window of the same dialog.
  RunOpen(dialog, [&] {
    dialog.Handle().Post(Marker, 0, 0);
    PumpUntil(dialog.Window(), [&] { return markerSeen; });
  });
  EXPECT_TRUE(markerSeen);
  EXPECT_EQ(received.size(), 50u);
}

}  // namespace
