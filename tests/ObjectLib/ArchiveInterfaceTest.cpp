// What the archive base does for every form: its not-supported answers, the key it
// keeps, and the defaults of the operations a form may leave alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/ObjectLibSettings.h"
#include "tests/ObjectLib/MinimalArchive.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorEntries;

// The text is compared together with the code, so a changed message fails these tests as much as a
// changed number.
const ErrorEntries kNotImplemented{{1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"}};

// Starts from a chain of its own, so that "exactly code 1" shows a restarted chain.
template <class Call>
void ExpectNotSupported(Call call) {
  test_support::SeedErrorChain();
  // The answer and the chain are checked apart, because a call could answer 1 without recording
  // it.
  EXPECT_EQ(call(), 1);
  EXPECT_EQ(ErrorChain(), kNotImplemented);
}

TEST(ArchiveInterface, BoolValuesAreNotSupportedAndLeaveTheVariable) {
  MinimalArchive archive;
  ExpectNotSupported([&] { return archive.Write("flag", true); });
  // Starts as true, so a read that cleared it to false would be noticed.
  bool value = true;
  ExpectNotSupported([&] { return archive.Read("flag", &value); });
  EXPECT_TRUE(value);
}

TEST(ArchiveInterface, PolymorphicObjectOperationsAreNotSupportedAndLeaveThePointer) {
  MinimalArchive archive;
  KAnyObject object;
  ExpectNotSupported([&] { return archive.WritePolymorfObject("o", &object); });
  KAnyObject* pointer = &object;
  ExpectNotSupported([&] { return archive.ReadPolymorfObject(pointer, 10); });
  EXPECT_EQ(pointer, &object);
  // A null pointer is tried as well, because a read that created an object would show up here as a
  // non-null pointer.
  KAnyObject* none = nullptr;
  ExpectNotSupported([&] { return archive.ReadPolymorfObject(none, 10); });
  EXPECT_EQ(none, nullptr);
}

TEST(ArchiveInterface, ACreatingReadOfOneKindIsNotSupportedAndMakesNothing) {
  MinimalArchive archive;
  KAnyObject* none = nullptr;
  ExpectNotSupported([&] { return archive.ReadObjectOfKind("o", none, 10); });
  EXPECT_EQ(none, nullptr);
}

template <class T>
class ReadArrayBase : public ::testing::Test {};
using ArrayTypes = ::testing::Types<std::string, double, float, KULong, KLong, uint32_t, int32_t, uint16_t,
                                    int16_t, uint8_t, int8_t>;
TYPED_TEST_SUITE(ReadArrayBase, ArrayTypes);

TYPED_TEST(ReadArrayBase, IsNotSupportedAndLeavesArrayAndCount) {
  MinimalArchive archive;
  TypeParam held[1]{};
  TypeParam* array = held;
  // A marker and not the length of held, which has one element; a read that reported another
  // count, such as 0, would change it.
  int32_t count = 5;
  ExpectNotSupported([&] { return archive.ReadArray("a", array, &count); });
  EXPECT_EQ(array, held);
  EXPECT_EQ(count, 5);

  TypeParam* none = nullptr;
  ExpectNotSupported([&] { return archive.ReadArray("a", none, &count); });
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(count, 5);
}

TEST(ArchiveInterface, AnEmptyKeyTextGivesTheDefaultKey) {
  MinimalArchive archive;
  EXPECT_EQ(archive.key, ObjectLibSettings::kDefaultArchiveKey);
  EXPECT_EQ(archive.key.size(), 85u);
  EXPECT_FALSE(archive.cipherEnabled);
}

TEST(ArchiveInterface, AnotherKeyTextIsKeptByteForByte) {
  // The length is passed because the text holds a zero byte at index 1; built from the literal
  // alone, the string would end after "k". The seven bytes are k, 0, e, 0xFF, y, a blank and a
  // tab.
  const std::string keyText("k\0e\xFFy \t", 7);
  MinimalArchive archive(keyText);
  EXPECT_EQ(archive.key, keyText);
  EXPECT_FALSE(archive.cipherEnabled);
}

TEST(ArchiveInterface, BaseDefaultsDoNothingAndRecordNothing) {
  MinimalArchive archive;
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.Write("x", int32_t{1}), MinimalArchive::kAnswer);
  EXPECT_EQ(archive.Open(), 0);
  EXPECT_EQ(archive.Close(), 0);
  std::istringstream in("x = 1;");
  std::ostringstream out;
  archive.SelectInputStream(&in);
  archive.SelectOutputStream(&out);
  archive.Flush();
  EXPECT_EQ(archive.GetContents(), "");
  EXPECT_EQ(out.str(), "");
  // Position 0 shows that selecting the stream took no character from it.
  EXPECT_EQ(in.tellg(), 0);
  // The seeded entry is still there, so none of the calls above cleared or extended the chain.
  EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
}

}  // namespace
