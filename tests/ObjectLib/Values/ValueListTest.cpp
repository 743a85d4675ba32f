// The list a cycle hands its values in: entries in the order added, nulls kept, one
// entry held without an allocation, and every value freed exactly once whether the
// list keeps it, grows, moves or is overwritten.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ObjectLib/Values/KValueList.h"
#include "tests/ObjectLib/AllocationProbe.h"

namespace {

// A value that reports its destruction, so that a lost or doubly freed entry shows.
class CountedValue : public KValue1D {
 public:
  CountedValue(double v, int* destroyed) : m_destroyed(destroyed) { value = v; }
  ~CountedValue() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

// Entry i holds the value i, except every third entry, which is null.
KValueList Numbered(std::size_t count, int* destroyed) {
  KValueList list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 3 == 2) {
      list.push_back(nullptr);
    } else {
      list.push_back(std::make_unique<CountedValue>(static_cast<double>(i), destroyed));
    }
  }
  return list;
}

std::size_t ValuesIn(std::size_t count) { return count - count / 3; }

// -1 for a null entry.
std::vector<double> Contents(const KValueList& list) {
  std::vector<double> contents;
  for (const auto& entry : list) contents.push_back(entry ? entry->GetScalar() : -1.0);
  return contents;
}

std::vector<double> Expected(std::size_t count) {
  std::vector<double> expected;
  for (std::size_t i = 0; i < count; ++i) expected.push_back(i % 3 == 2 ? -1.0 : static_cast<double>(i));
  return expected;
}

// Sizes inside the list, at its edge and on the heap.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 10};

TEST(ValueList, KeepsEntriesInOrderAtEverySize) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    int destroyed = 0;
    {
      const KValueList list = Numbered(size, &destroyed);
      EXPECT_EQ(list.size(), size);
      EXPECT_EQ(list.empty(), size == 0);
      EXPECT_EQ(Contents(list), Expected(size));
      EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(size));
      if (size > 0) {
        EXPECT_EQ(&list.front(), list.data());
        EXPECT_EQ(&list.back(), &list[size - 1]);
      }
      EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, static_cast<int>(ValuesIn(size)));
  }
}

TEST(ValueList, MovingHandsOverEveryEntryAndLeavesTheSourceEmpty) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    int destroyed = 0;
    int overwritten = 0;
    {
      KValueList source = Numbered(size, &destroyed);
      KValueList constructed(std::move(source));
      EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
      EXPECT_EQ(Contents(constructed), Expected(size));

      KValueList assigned = Numbered(4, &overwritten);
      assigned = std::move(constructed);
      EXPECT_EQ(overwritten, static_cast<int>(ValuesIn(4))) << "the target's own values are freed";
      EXPECT_TRUE(constructed.empty());  // NOLINT(bugprone-use-after-move)
      EXPECT_EQ(Contents(assigned), Expected(size));

      source.push_back(std::make_unique<CountedValue>(7.0, &destroyed));
      EXPECT_EQ(Contents(source), std::vector<double>{7.0}) << "a moved-from list takes entries again";
      EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, static_cast<int>(ValuesIn(size)) + 1);
  }
}

TEST(ValueList, OneEntryNeedsNoAllocationAndReservingAheadNeedsOneForAll) {
  int destroyed = 0;
  auto value = std::make_unique<CountedValue>(1.0, &destroyed);
  KValueList one;
  {
    const AllocationProbe probe(SIZE_MAX);
    one.reserve(1);
    one.push_back(std::move(value));
    EXPECT_EQ(probe.Count(), 0u);
  }

  std::vector<std::unique_ptr<KValue>> values;
  for (int i = 0; i < 10; ++i) values.push_back(std::make_unique<CountedValue>(i, &destroyed));
  KValueList ten;
  {
    const AllocationProbe probe(SIZE_MAX);
    ten.reserve(values.size());
    for (auto& v : values) ten.push_back(std::move(v));
    EXPECT_EQ(probe.Count(), 1u);
  }
  EXPECT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten[9]->GetScalar(), 9.0);
}

}  // namespace
