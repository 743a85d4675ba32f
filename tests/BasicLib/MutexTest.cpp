/*
 * Checks that the lock can be taken repeatedly by its owner and shuts out other threads until
 * every lock has been matched by an unlock. Single-threaded nesting, a probing thread, a waiting
 * thread and a contended counter each test this.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "BasicLib/MMutex.h"

namespace {

TEST(Mutex, OwnerLocksAgainAtOnce) {
  MMutex mutex;
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());  // would deadlock if the lock were not recursive
  mutex.Unlock();
  mutex.Unlock();
}

TEST(Mutex, EachLockNeedsItsOwnUnlockBeforeAnotherThreadGetsIn) {
  MMutexStdImp lock;
  auto otherThreadGetsIn = [&lock] {
    bool entered = false;
    // The probe needs its own thread, as the owner would get in anyway. Joining makes entered
    // readable without an atomic.
    std::thread other([&] {
      entered = lock.TryLock();
      if (entered) lock.Unlock();
    });
    other.join();
    return entered;
  };

  ASSERT_TRUE(lock.Lock());
  ASSERT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.TryLock());  // the owner may always enter again
  lock.Unlock();
  lock.Unlock();
  // Three entries less two unlocks leave one.
  EXPECT_FALSE(otherThreadGetsIn());
  lock.Unlock();
  EXPECT_TRUE(otherThreadGetsIn());
}

TEST(Mutex, TwoLocksNeedTwoUnlocksBeforeAnotherThreadGetsIn) {
  MMutex mutex;
  ASSERT_TRUE(mutex.Lock());
  ASSERT_TRUE(mutex.Lock());
  mutex.Unlock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    if (mutex.Lock()) {
      entered = true;
      mutex.Unlock();
    }
  });
  // Time for a wrongly released lock to let the other thread in; correct code never does.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  // Must precede the join, or the other thread would wait forever.
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(Mutex, NestedLockingFromTwoThreadsExcludesEachOther) {
  MMutex mutex;
  long counter = 0;
  constexpr int kRounds = 20000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(mutex.Lock());
      ASSERT_TRUE(mutex.Lock());
      const long seen = counter;
      mutex.Unlock();
      // Were the lock already free, both threads could store the same seen + 1 and the total would
      // miss 40000.
      counter = seen + 1;  // still held once
      mutex.Unlock();
    }
  };
  std::thread first(work);
  std::thread second(work);
  first.join();
  second.join();
  EXPECT_EQ(counter, 2L * kRounds);
}

}  // namespace
