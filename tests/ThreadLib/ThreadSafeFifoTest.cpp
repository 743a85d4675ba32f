#include "ThreadLib/MThreadSafeFifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "BasicLib/MString.h"
#include "tests/ThreadLib/ThreadLibTestSupport.h"

namespace {

TEST(ThreadSafeFifoTest, ThousandPushesComeOutInOrderAndClearEmptiesEverything) {
  MThreadSafeFifo<MString> fifo;
  EXPECT_TRUE(fifo.IsEmpty());
  for (int i = 0; i < 1000; ++i) fifo.Push(MString(std::u16string(u"text ") + char16_t(u'A' + i % 26)));
  EXPECT_EQ(fifo.GetCount(), 1000u);
  EXPECT_EQ(fifo.GetCapacity(), 1000u);
  for (int i = 0; i < 500; ++i) {
    MString out;
    ASSERT_TRUE(fifo.Pop(out));
    EXPECT_EQ(out.GetAt(5), char16_t(u'A' + i % 26));
  }
  fifo.Clear();  // destroys the 500 strings left
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetCapacity(), 0u);
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_FALSE(fifo.Wait(0));
  MString out;
  EXPECT_FALSE(fifo.Pop(out));
  fifo.Push(u"again");
  EXPECT_EQ(fifo.GetCapacity(), 1u);
}

TEST(ThreadSafeFifoTest, EventFollowsContents) {
  MThreadSafeFifo<int> fifo;
  int out = 0;
  EXPECT_FALSE(fifo.Peek(out));
  fifo.Push(1);
  fifo.Push(2);
  EXPECT_TRUE(fifo.GetEvent()->Wait(0));
  EXPECT_TRUE(fifo.Peek(out));
  EXPECT_EQ(out, 1);
  EXPECT_FALSE(fifo.IsEmpty());  // Peek leaves it signalled
  EXPECT_TRUE(fifo.Pop(out));
  EXPECT_FALSE(fifo.IsEmpty());
  EXPECT_TRUE(fifo.Pop(out));
  EXPECT_EQ(out, 2);
  EXPECT_TRUE(fifo.IsEmpty());  // the last Pop reset it
  EXPECT_FALSE(fifo.GetEvent()->Wait(0));
}

// A producer signals after it let go of the lock, so the consumer may take the element
// first and the signal arrive to an empty queue: emptiness is still the queue's, and
// the next pop that finds nothing clears the stale signal.
TEST(ThreadSafeFifoTest, SignalArrivingAfterItsElementWasTakenIsClearedByTheNextPop) {
  MThreadSafeFifo<int> fifo;
  fifo.Push(1);
  int out = 0;
  ASSERT_TRUE(fifo.Pop(out));
  fifo.GetEvent()->Set();  // the late signal of that push
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_FALSE(fifo.Pop(out));
  EXPECT_FALSE(fifo.GetEvent()->Wait(0));
  fifo.Push(2);
  EXPECT_TRUE(fifo.GetEvent()->Wait(0)) << "the next push signals again";
}

// Growing while the oldest element is not at index 0 must keep the order.
TEST(ThreadSafeFifoTest, GrowingAWrappedRingKeepsOrder) {
  MThreadSafeFifo<int> fifo;
  int next = 0;
  int expected = 0;
  int out = 0;
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 3; ++i) fifo.Push(next++);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(fifo.Pop(out));
      ASSERT_EQ(out, expected++);
    }
  }
  while (fifo.Pop(out)) ASSERT_EQ(out, expected++);
  EXPECT_EQ(expected, next);
}

// An element type whose construction fails on demand, as an allocation would.
struct Fragile {
  static inline bool failConstruction = false;
  Fragile() {
    if (failConstruction) throw std::bad_alloc();
  }
  explicit Fragile(int v) : value(v) {}
  int value = 0;
};

TEST(ThreadSafeFifoTest, FailedGrowthRaisesOutOfMemoryAndLeavesQueueUnchanged) {
  MThreadSafeFifo<Fragile> fifo;
  fifo.Push(Fragile(1));
  fifo.Push(Fragile(2));
  Fragile::failConstruction = true;
  bool raised = false;
  try {
    fifo.Push(Fragile(3));
  } catch (const MException& e) {
    raised = true;
    ASSERT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(&e.GetError(0)->GetRuntimeClass(), &MErrorOutOfMemory::StaticRuntimeClass());
  }
  Fragile::failConstruction = false;
  EXPECT_TRUE(raised);
  EXPECT_EQ(fifo.GetCount(), 2u);
  EXPECT_EQ(fifo.GetCapacity(), 2u);
  Fragile out(0);
  ASSERT_TRUE(fifo.Pop(out));
  EXPECT_EQ(out.value, 1);
  ASSERT_TRUE(fifo.Pop(out));
  EXPECT_EQ(out.value, 2);
  EXPECT_FALSE(fifo.Pop(out));
}

TEST(ThreadSafeFifoTest, ProducersKeepTheirOwnOrderWithOneConsumer) {
  constexpr uint32_t kProducers = 4;
  constexpr uint32_t kEach = 5000;
  MThreadSafeFifo<uint32_t> fifo;
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&fifo, p] {
      for (uint32_t i = 0; i < kEach; ++i) fifo.Push((p << 20) | i);
    });
  }
  std::vector<uint32_t> nextOf(kProducers, 0);
  uint32_t received = 0;
  while (received < kProducers * kEach) {
    ASSERT_TRUE(fifo.Wait(20000));
    uint32_t value = 0;
    while (fifo.Pop(value)) {
      const uint32_t p = value >> 20;
      ASSERT_LT(p, kProducers);
      ASSERT_EQ(value & 0xFFFFF, nextOf[p]++);
      ++received;
    }
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(fifo.IsEmpty());
}

}  // namespace
