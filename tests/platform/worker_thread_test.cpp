// WorkerThread: one thread at a time, the join as the point after which a new one may start, bounded
// waits, and a destructor that does not leave the thread behind.
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/wait_until.h"

namespace {

struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<int> runs{0};
};

void WaitAtGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->opened.wait();
  ++gate->runs;
}

TEST(WorkerThreadTest, ASecondStartIsRefusedUntilTheFirstThreadHasReturned) {
  Gate gate;
  platform::WorkerThread worker;
  EXPECT_FALSE(worker.Alive());
  EXPECT_TRUE(worker.TryJoin()) << "nothing to join";
  ASSERT_TRUE(worker.Start(WaitAtGate, &gate));
  EXPECT_TRUE(worker.Alive());

  errno = 0;
  EXPECT_FALSE(worker.Start(WaitAtGate, &gate));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(worker.TryJoin());
  EXPECT_FALSE(worker.Join(30));
  EXPECT_TRUE(worker.Alive());

  gate.open.set_value();
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_FALSE(worker.Alive());
  EXPECT_EQ(gate.runs.load(), 1);
  // Joined: free for the next thread.
  ASSERT_TRUE(worker.Start(WaitAtGate, &gate));
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_EQ(gate.runs.load(), 2);
}

TEST(WorkerThreadTest, DestructorWaitsForTheThread) {
  Gate gate;
  std::atomic<bool> leaving{false}, destroyed{false};
  std::thread opener([&] {
    // The gate opens once the worker's scope ends, while its destructor runs.
    testing_support::WaitUntil([&] { return leaving.load(); });
    EXPECT_FALSE(destroyed.load());
    gate.open.set_value();
  });
  {
    platform::WorkerThread worker;
    ASSERT_TRUE(worker.Start(WaitAtGate, &gate));
    leaving = true;
  }
  destroyed = true;
  EXPECT_EQ(gate.runs.load(), 1);
  opener.join();
}

}  // namespace
