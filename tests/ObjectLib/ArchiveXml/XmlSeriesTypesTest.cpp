// Every element type of the value arrays and typed matrices, written and read back, so
// that each interface slot reaches the family member of its own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"

namespace xml_test {
namespace {

// Four values of each type that survive both forms: the cell texts of value elements
// and the 20-character fields of matrix rows (no leading blank, no ";").
template <class T>
std::vector<T> Samples();
// Zero and the largest 32-bit value stand beside small ones, so a path through a signed or
// narrower type would change at least one element.
template <>
std::vector<KULong> Samples() { return {KULong{0}, KULong{4294967295u}, KULong{7}, KULong{123}}; }
template <>
std::vector<uint32_t> Samples() { return {0, 4294967295u, 7, 123}; }
template <>
std::vector<uint16_t> Samples() { return {0, 65535, 7, 300}; }
template <>
std::vector<std::string> Samples() { return {"a b", "x", "<&>", "trailing "}; }
template <>
std::vector<double> Samples() { return {0.1, -2.5, 1e300, 123456.789}; }
template <>
std::vector<float> Samples() { return {0.1f, -2.5f, 1e30f, 1234.5f}; }
// The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int: the minus sign
// is applied after the literal has its type, and braces refuse a narrowing.
template <>
std::vector<KLong> Samples() { return {KLong{-2147483647 - 1}, KLong{2147483647}, KLong{0}, KLong{-7}}; }
template <>
std::vector<int32_t> Samples() { return {-2147483647 - 1, 2147483647, 0, -7}; }
template <>
std::vector<int16_t> Samples() { return {-32768, 32767, 0, -7}; }
template <>
std::vector<int8_t> Samples() { return {'A', 'z', '0', '~'}; }

template <class T>
class XmlSeriesTypesTest : public XmlArchiveTest {};

using ReadableTypes =
    ::testing::Types<KULong, uint32_t, uint16_t, std::string, double, float, KLong, int32_t, int16_t, int8_t>;
TYPED_TEST_SUITE(XmlSeriesTypesTest, ReadableTypes);

// Writes one array and reads it back by both routes. The name finds the same element each time, so
// the first read does not use it up.
TYPED_TEST(XmlSeriesTypesTest, ArrayComesBackWhole) {
  const std::vector<TypeParam> values = Samples<TypeParam>();
  ASSERT_EQ(this->archive.WriteArray("Values", values.data(), 4), 0);

  // This read fills storage the caller already owns, so the vector must have its four elements
  // beforehand.
  std::vector<TypeParam> fixed(4);
  ASSERT_EQ(this->archive.ReadFixedArray("Values", fixed.data(), 4), 0);
  EXPECT_EQ(fixed, values);

  // Here the read allocates the array itself and hands it over through the pointer; the caller
  // releases it with delete[].
  TypeParam* array = nullptr;
  int32_t count = 0;
  ASSERT_EQ(this->archive.ReadArray("Values", array, &count), 0);
  // A wrong count must stop the test here, because the range below would otherwise run past the
  // array.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<TypeParam>(array, array + count), values);
  delete[] array;
}

TYPED_TEST(XmlSeriesTypesTest, MatrixComesBackWhole) {
  const std::vector<TypeParam> values = Samples<TypeParam>();
  // The last number is the element count of the whole matrix, not a second dimension: 2 and 4 go
  // with four values.
  ASSERT_EQ(this->archive.WriteMatrix("", values.data(), 2, 4), 0);
  std::vector<TypeParam> back(4);
  ASSERT_EQ(this->archive.ReadMatrix("", back.data(), 2, 4), 0);
  EXPECT_EQ(back, values);
}

// uint8_t is not among ReadableTypes, so its slots are tested here. The matrix it writes is read
// back through int8_t, which works for letters since they fit both types.
TEST_F(XmlArchiveTest, UnsignedBytesHaveArraysAndWrittenMatrices) {
  const uint8_t values[] = {0, 255, 'A', 7};
  ASSERT_EQ(archive.WriteArray("Bytes", values, 4), 0);
  uint8_t* array = nullptr;
  int32_t count = 0;
  ASSERT_EQ(archive.ReadArray("Bytes", array, &count), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<uint8_t>(array, array + 4), std::vector<uint8_t>(values, values + 4));
  delete[] array;

  const uint8_t letters[] = {'A', 'B'};
  ASSERT_EQ(archive.WriteMatrix("Letters", letters, 2, 2), 0);
  int8_t back[2] = {};
  ASSERT_EQ(archive.ReadMatrix("Letters", back, 2, 2), 0);
  EXPECT_EQ(back[0], 'A');
  EXPECT_EQ(back[1], 'B');
}

}  // namespace
}  // namespace xml_test
