// MTypedPtrArray<MString>: the registry filers' section path.
#include <gtest/gtest.h>

#include <climits>

#include "tests/BasicLib/MStringPrinter.h"
#include "BasicLib/MTypedPtrArray.h"

namespace {

TEST(MTypedPtrArray, GrowsByStepOrFactor) {
  MTypedPtrArray<MString> array;
  EXPECT_EQ(array.GetCapacity(), 0);
  // The array starts without a block, so the first Add allocates; each of these two adds enlarges
  // the capacity by a single slot.
  EXPECT_EQ(array.Add(u"a"), 0);
  EXPECT_EQ(array.Add(u"b"), 1);
  EXPECT_EQ(array.GetCapacity(), 2);  // step 1, no factor
  array.Grow(10);
  EXPECT_EQ(array.GetCapacity(), 10);
  array.SetGrowthFactor(1.5f);
  // Grow(0) leaves the new size to the factor: 10 * 1.5 = 15. Elements must survive the move.
  array.Grow(0);
  EXPECT_EQ(array.GetCapacity(), 15);
  EXPECT_EQ(array.ElementAt(1), MString(u"b"));
}

TEST(MTypedPtrArray, RemoveAtShiftsAndElementAtFillsEmptySlots) {
  MTypedPtrArray<MString> array;
  for (const char16_t* text : {u"a", u"b", u"c"}) array.Add(text);
  array.RemoveAt(0);
  ASSERT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.ElementAt(0), MString(u"b"));
  EXPECT_EQ(array.ElementAt(1), MString(u"c"));
  array.RemoveAll();
  EXPECT_EQ(array.GetCount(), 0);
  // The bound is the count and not the capacity, so index 0 throws although three slots are still
  // allocated.
  EXPECT_THROW(array.ElementAt(0), std::out_of_range);
  EXPECT_EQ(array.Add(u"d"), 0);  // the block is kept
  EXPECT_EQ(array.GetCapacity(), 3);
}

TEST(MTypedPtrArray, CapacityBeyondInt32RaisesOutOfMemory) {
  MTypedPtrArray<MString> array;
  array.Add(u"a");
  // The wanted capacity 1 * 3.0e9 exceeds 2147483647. Grow must raise before it touches the block,
  // since the array is used afterwards.
  array.SetGrowthFactor(3.0e9f);
  try {
    array.Grow(0);
    ADD_FAILURE() << "nothing raised";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(&e.GetError(0)->GetRuntimeClass(), &MErrorOutOfMemory::StaticRuntimeClass());
  }
  EXPECT_EQ(array.GetCapacity(), 1);
  EXPECT_EQ(array.ElementAt(0), MString(u"a"));
}

}  // namespace
