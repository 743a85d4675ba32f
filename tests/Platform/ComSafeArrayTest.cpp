// One-dimensional safe arrays of COM strings.
#include <gtest/gtest.h>

#include "Platform/Com/ComSafeArray.h"

namespace {

TEST(SafeArray, BoundsAndElements) {
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 1), nullptr);
  // Lower bound 5 with two elements gives the indices 5 and 6, so the upper bound is 5 + 2 - 1 =
  // 6.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 5, 2);
  ASSERT_NE(array, nullptr);
  int32_t bound = 0;
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
  EXPECT_EQ(bound, 6);
  // The array has one dimension, so asking for the second must fail.
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &bound), DISP_E_BADINDEX);
  ComBstr text(u"x");
  BSTR value = text.Get();
  // 4 and 7 are the nearest indices outside the range on either side.
  int32_t index = 4;
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
  index = 7;
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
  index = 6;
  EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
  ComBstr back;
  EXPECT_EQ(SafeArrayGetElement(array, &index, back.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(back.View(), u"x");
  EXPECT_NE(back.Get(), value) << "a copy";
  // Element 5 was never stored, so it reads as null with success, and the text from the previous
  // read is replaced.
  index = 5;
  EXPECT_EQ(SafeArrayGetElement(array, &index, back.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(back.Get(), nullptr);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
