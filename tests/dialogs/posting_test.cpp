// Messages posted from other threads arrive in order.
#include "dialogs/posting.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MessageQueue, DeliversPostsFromAnotherThreadInOrder) {
  dialogs::MessageQueue queue;
  std::thread poster([&] {
    // The number travels in both parameters, as i and -i, so a mixed-up pair shows too.
    for (int i = 0; i < 100; ++i) queue.Post(dialogs::WmUser + 258, static_cast<dialogs::WParam>(i), -i);
  });
  for (int i = 0; i < 100; ++i) {
    auto m = queue.Take(5000);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->wParam, static_cast<dialogs::WParam>(i));
    EXPECT_EQ(m->lParam, -i);
  }
  poster.join();
  // The poster has ended, so an empty queue means exactly 100 messages came, none twice.
  EXPECT_FALSE(queue.TryTake().has_value());
}

}  // namespace
