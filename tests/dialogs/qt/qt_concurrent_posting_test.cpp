// Messages posted from several worker threads at once while the window takes clicks, runs a nested event
// loop from a click (as a message box does), is closed, and goes (after joining the workers, as a window
// must): each worker's messages arrive on the window's thread in the order posted, none is lost while
// the window exists, and those still queued when it goes are dropped with it, never delivered.
#include <gtest/gtest.h>

#include <QTest>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/qt/qt_dialog.h"
#include "tests/support/qt_test_support.h"

namespace {

using namespace dialogs;
using testing_support::SpinUntil;

constexpr std::uint32_t WorkerMessage = WmUser + 300;
constexpr int GoId = 101;
constexpr int Workers = 4;
// How far a worker may run ahead of what the window took: posting goes on through every step of the
// test without flooding the queue.
constexpr int Ahead = 32;
// Generous: a loaded machine under ThreadSanitizer only slows the test down.
constexpr int LimitMs = 60000;

DialogTemplate Fixture() {
  DialogTemplate t;
  t.caption = "posting";
  t.width = 120;
  t.height = 50;
  t.fontName = "MS Sans Serif";
  t.items = {
      {GoId, ItemKind::PushButton, "Go", {5, 5, 50, 14}, ItemStyle::Visible | ItemStyle::TabStop},
      {IdCancel, ItemKind::PushButton, "EXIT", {60, 30, 50, 14}, ItemStyle::Visible | ItemStyle::TabStop},
  };
  return t;
}

// What the workers posted and what the window took, under one lock. The workers post outside it, so it
// orders nothing about the posts themselves.
struct Traffic {
  std::mutex mutex;
  std::condition_variable changed;
  std::array<int, Workers> posted{};
  std::array<int, Workers> taken{};
  bool burst = false;  // the workers post without waiting for the window
  bool windowGone = false;
  int takenAfterGone = 0;
  bool stop = false;
  std::vector<std::string> faults;

  // True once the window took at least `count` more messages from every worker than `since`.
  bool TookFromEach(const std::array<int, Workers>& since, int count) {
    std::lock_guard<std::mutex> lock(mutex);
    for (int w = 0; w < Workers; ++w) {
      if (taken[w] < since[w] + count) return false;
    }
    return true;
  }
  std::array<int, Workers> Taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return taken;
  }
};

// Each worker posts (its number, its next sequence number) until stopped.
class Posters {
 public:
  Posters(QtWindowHandle& handle, Traffic& traffic) : traffic_(traffic) {
    for (int w = 0; w < Workers; ++w) {
      threads_.emplace_back([this, &handle, w] { Post(handle, w); });
    }
  }
  ~Posters() {
    {
      std::lock_guard<std::mutex> lock(traffic_.mutex);
      traffic_.stop = true;
    }
    traffic_.changed.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void Post(QtWindowHandle& handle, int worker) {
    for (int sequence = 0;; ++sequence) {
      {
        std::unique_lock<std::mutex> lock(traffic_.mutex);
        traffic_.changed.wait(lock, [&] {
          return traffic_.stop || traffic_.burst || sequence - traffic_.taken[worker] < Ahead;
        });
        if (traffic_.stop) return;
      }
      handle.Post(WorkerMessage, static_cast<WParam>(worker), static_cast<LParam>(sequence));
      {
        std::lock_guard<std::mutex> lock(traffic_.mutex);
        traffic_.posted[worker] = sequence + 1;
      }
      traffic_.changed.notify_all();
    }
  }

  Traffic& traffic_;
  std::vector<std::thread> threads_;
};

TEST(QtConcurrentPostingTest, WorkersPostWhileTheWindowTakesClicksIsClosedAndGoes) {
  testing_support::TestApplication();
  Traffic traffic;
  const auto windowThread = std::this_thread::get_id();
  auto dialog = std::make_unique<QtDialog>(Fixture());

  dialog->Commands().OnMessage(WorkerMessage, [&](WParam w, LParam l) {
    const int worker = static_cast<int>(w);
    const int sequence = static_cast<int>(l);
    {
      std::lock_guard<std::mutex> lock(traffic.mutex);
      if (std::this_thread::get_id() != windowThread) traffic.faults.push_back("delivered on another thread");
      if (traffic.windowGone) ++traffic.takenAfterGone;
      if (worker < 0 || worker >= Workers) {
        traffic.faults.push_back("unknown worker " + std::to_string(worker));
      } else {
        if (sequence != traffic.taken[worker]) {
          traffic.faults.push_back("worker " + std::to_string(worker) + ": " + std::to_string(sequence) +
                                   " came when " + std::to_string(traffic.taken[worker]) + " was due");
        }
        traffic.taken[worker] = sequence + 1;
      }
    }
    traffic.changed.notify_all();
  });
  // A click holds the window in a nested event loop until more messages came from every worker, as a
  // message box opened from a click does.
  int clicks = 0;
  bool nestedLoopSawMessages = true;
  dialog->Commands().OnClick(GoId, [&] {
    ++clicks;
    const auto before = traffic.Taken();
    nestedLoopSawMessages = nestedLoopSawMessages &&
                            SpinUntil([&] { return traffic.TookFromEach(before, 8); }, LimitMs);
  });
  dialog->InitDialog();
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

  {
    Posters posters(dialog->Handle(), traffic);
    ASSERT_TRUE(SpinUntil([&] { return traffic.TookFromEach({}, 2 * Ahead); }, LimitMs));

    for (int i = 0; i < 5; ++i) {
      QTest::mouseClick(dialog->Items()[0], Qt::LeftButton);
      const auto before = traffic.Taken();
      ASSERT_TRUE(SpinUntil([&] { return traffic.TookFromEach(before, 4); }, LimitMs));
    }
    EXPECT_EQ(clicks, 5);
    EXPECT_TRUE(nestedLoopSawMessages);

    // The close box ends the dialog; the window still exists and still takes what is posted.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), IdCancel);
    const auto atClose = traffic.Taken();
    ASSERT_TRUE(SpinUntil([&] { return traffic.TookFromEach(atClose, 2 * Ahead); }, LimitMs));

    // A last burst that the window does not take before it goes.
    std::array<int, Workers> atBurst{};
    {
      std::lock_guard<std::mutex> lock(traffic.mutex);
      traffic.burst = true;
      atBurst = traffic.posted;
    }
    traffic.changed.notify_all();
    std::unique_lock<std::mutex> lock(traffic.mutex);
    ASSERT_TRUE(traffic.changed.wait_for(lock, std::chrono::milliseconds(LimitMs), [&] {
      for (int w = 0; w < Workers; ++w) {
        if (traffic.posted[w] < atBurst[w] + Ahead) return false;
      }
      return true;
    }));
  }  // the workers are joined here, as a window joins whoever posts to it before it goes

  {
    std::lock_guard<std::mutex> lock(traffic.mutex);
    for (int w = 0; w < Workers; ++w) EXPECT_GE(traffic.posted[w] - traffic.taken[w], Ahead) << "worker " << w;
    traffic.windowGone = true;
  }
  dialog.reset();
  QApplication::processEvents();

  std::lock_guard<std::mutex> lock(traffic.mutex);
  EXPECT_EQ(traffic.faults, std::vector<std::string>{});
  EXPECT_EQ(traffic.takenAfterGone, 0);
  for (int w = 0; w < Workers; ++w) EXPECT_LE(traffic.taken[w], traffic.posted[w]) << "worker " << w;
}

}  // namespace
