// Every numeric type through every family: a scalar, a list and a matrix written by the
// text archive read back by Read, ReadFixedArray and ReadMatrix (the list as a column).
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "tests/ObjectLib/ArchiveText/TextArchiveFixture.h"

namespace {

// Six values of the type that its written form carries exactly: the ends of the
// integer ranges, and fractions within 4 decimals.
template <class T>
std::array<T, 6> Samples() {
  if constexpr (std::is_same_v<T, KLong>) {
    return {KLong{INT32_MIN}, KLong{INT32_MAX}, KLong{0}, KLong{-1}, KLong{1}, KLong{42}};
  } else if constexpr (std::is_same_v<T, KULong>) {
    return {KULong{0}, KULong{UINT32_MAX}, KULong{1}, KULong{2}, KULong{3}, KULong{42}};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {T(-2.5), T(0.125), T(1e6), T(0), T(-0.0625), T(3)};
  } else {
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1), T(2), T(42)};
  }
}

template <class T>
class TextArchiveRoundTrip : public TextArchiveTest {};

using NumberTypes = ::testing::Types<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, KLong, KULong, float, double>;
TYPED_TEST_SUITE(TextArchiveRoundTrip, NumberTypes);

TYPED_TEST(TextArchiveRoundTrip, ScalarsListsAndMatricesReadBack) {
  using T = TypeParam;
  const std::array<T, 6> values = Samples<T>();
  this->StartWriting();
  ASSERT_EQ(this->archive.Write("s", values[1]), 0);
  ASSERT_EQ(this->archive.WriteArray("l", values.data(), 6), 0);
  ASSERT_EQ(this->archive.WriteMatrix("m", values.data(), 3, 6), 0);
  this->StartReading(this->Written());

  T scalar{};
  EXPECT_EQ(this->archive.Read("s", &scalar), 0);
  EXPECT_EQ(scalar, values[1]);
  std::array<T, 6> read{};
  EXPECT_EQ(this->archive.ReadFixedArray("l", read.data(), 6), 0);
  EXPECT_EQ(read, values);
  read = {};
  EXPECT_EQ(this->archive.ReadMatrix("l", read.data(), 1, 6), 0);
  EXPECT_EQ(read, values);
  read = {};
  EXPECT_EQ(this->archive.ReadMatrix("m", read.data(), 3, 6), 0);
  EXPECT_EQ(read, values);
  EXPECT_EQ(this->archive.ReadMatrix("m", read.data(), 2, 6), 1000121);
  EXPECT_EQ(this->archive.ReadFixedArray("m", read.data(), 5), 1000115);
  EXPECT_EQ(this->archive.Read("m", &scalar), 1000109);
  EXPECT_EQ(this->archive.ReadFixedArray("s", read.data(), 1), 1000114);
}

}  // namespace
