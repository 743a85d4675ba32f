// Value arrays in the XML archive: the array element and its cells, the two readers'
// checks of the stored count, and where each failure leaves the caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {
namespace {

using test_support::ErrorCodes;

const int32_t kThreeMinusOne[] = {3, -1};

TEST_F(XmlArchiveTest, ArrayIsAnElementOfNumberedCells) {
  ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, 2), 0);
  // Cells are numbered from 0 and followed by CR LF like the children of the root, so the closing
  // tag of A starts a line of its own.
  EXPECT_EQ(archive.GetContents(), Document({"<A><cell0>3</cell0>\r\n<cell1>-1</cell1>\r\n</A>"}));
}

TEST_F(XmlArchiveTest, CharCellsAreNumbers) {
  // Streamed as int8_t these would come out as characters, 120 as an x; the cells must hold
  // digits.
  const int8_t values[] = {-5, 120};
  ASSERT_EQ(archive.WriteArray("C", values, 2), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<C><cell0>-5</cell0>\r\n<cell1>120</cell1>\r\n</C>"}));
}

TEST_F(XmlArchiveTest, UnsignedByteCellKeepsItsLowBits) {
  ASSERT_EQ(archive.SetContents("<R><U><cell0>300</cell0></U></R>", true), 0);
  uint8_t* array = nullptr;
  int32_t count = 0;
  ASSERT_EQ(archive.ReadArray("U", array, &count), 0);
  ASSERT_EQ(count, 1);
  // 300 - 256 = 44, the low eight bits; the value is not refused.
  EXPECT_EQ(array[0], 44);
  // ReadArray allocated the array, and the caller owns it and must release it with delete[].
  delete[] array;
}

TEST_F(XmlArchiveTest, EmptyArrayIsAnElementWithoutChildren) {
  // A negative count is treated as 0 and not as an error.
  for (const int32_t count : {0, -3}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(archive.SetContents("", false), 0);
    ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, count), 0);
    EXPECT_EQ(archive.GetContents(), Document({"<A/>"}));

    int32_t buffer[1] = {42};
    EXPECT_EQ(archive.ReadFixedArray("A", buffer, 0), 0);
    EXPECT_EQ(buffer[0], 42);
    // A null buffer is refused even for a size of 0, where no cell would be stored.
    EXPECT_EQ(archive.ReadFixedArray("A", static_cast<int32_t*>(nullptr), 0), 1110);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1110});
  }
}

TEST_F(XmlArchiveTest, ReadArrayOfAnEmptyArrayKeepsTheCallersArray) {
  ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, 0), 0);
  int32_t mine[] = {7};
  // This array stands on the stack, so it must not be released by the read. The stored array is
  // empty and there is nothing to replace it with: pointer and count stay as they are and the
  // answer is 0.
  int32_t* array = mine;
  int32_t count = 1;
  EXPECT_EQ(archive.ReadArray("A", array, &count), 0);
  EXPECT_EQ(array, mine);
  EXPECT_EQ(count, 1);

  array = nullptr;
  count = 5;
  // With no array of the caller's to keep, the same empty element is a failure, 1143.
  EXPECT_EQ(archive.ReadArray("A", array, &count), 1143);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1143});
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(count, 5);
}

TEST_F(XmlArchiveTest, UnnamedArrayCountsItsCellsInTheReferenceCounter) {
  const int32_t three[] = {1, 2, 3};
  ASSERT_EQ(archive.WriteArray("", three, 3), 0);
  // The array took ref 1 and its three cells counted as 2, 3 and 4 without showing it, so the next
  // unnamed value gets 5.
  ASSERT_EQ(archive.Write("", int32_t{9}), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<ARRAY ref=\"1\"><cell0>1</cell0>\r\n<cell1>2</cell1>\r\n<cell2>3</cell2>\r\n</ARRAY>",
                      "<INT ref=\"5\">9</INT>"}));
}

TEST_F(XmlArchiveTest, UnnamedArraysReadBackInOrder) {
  const int32_t first[] = {1, 2};
  const int32_t second[] = {3};
  ASSERT_EQ(archive.WriteArray("", first, 2), 0);
  ASSERT_EQ(archive.WriteArray("", second, 1), 0);
  int32_t* array = nullptr;
  int32_t count = 0;
  ASSERT_EQ(archive.ReadArray("", array, &count), 0);
  EXPECT_EQ(std::vector<int32_t>(array, array + count), (std::vector<int32_t>{1, 2}));
  // The second read releases the array of the first, so one delete[] at the end is enough.
  ASSERT_EQ(archive.ReadArray("", array, &count), 0);
  EXPECT_EQ(std::vector<int32_t>(array, array + count), std::vector<int32_t>{3});
  delete[] array;
  // Cleared because the pointer is stale after delete[], and ReadArray releases a non-null array
  // that it replaces.
  array = nullptr;
  EXPECT_EQ(archive.ReadArray("", array, &count), 1142);
}

TEST_F(XmlArchiveTest, ShorterRewriteLeavesNoStaleCell) {
  const int32_t longer[] = {1, 2, 3};
  ASSERT_EQ(archive.Write("Before", int32_t{0}), 0);
  ASSERT_EQ(archive.WriteArray("A", longer, 3), 0);
  ASSERT_EQ(archive.Write("After", int32_t{0}), 0);
  // Three cells give way to two; a cell2 left behind would make the stored count 3. The element
  // keeps its place between its neighbours.
  ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, 2), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<Before>0</Before>", "<A><cell0>3</cell0>\r\n<cell1>-1</cell1>\r\n</A>",
                                             "<After>0</After>"}));
}

TEST_F(XmlArchiveTest, FixedArrayWantsTheStoredCount) {
  ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, 2), 0);
  for (const int32_t size : {1, 3}) {
    SCOPED_TRACE(size);
    int32_t buffer[3] = {7, 7, 7};
    EXPECT_EQ(archive.ReadFixedArray("A", buffer, size), 1111);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1111});
    EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 3), (std::vector<int32_t>{7, 7, 7}));
    // The count is checked before the buffer.
    EXPECT_EQ(archive.ReadFixedArray("A", static_cast<int32_t*>(nullptr), size), 1111);
  }
}

TEST_F(XmlArchiveTest, CellsAreFoundByTagInAnyOrder) {
  ASSERT_EQ(archive.SetContents("<R><A><cell1>20</cell1><cell0>10</cell0></A></R>", true), 0);
  int32_t buffer[2] = {};
  ASSERT_EQ(archive.ReadFixedArray("A", buffer, 2), 0);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[1], 20);
}

TEST_F(XmlArchiveTest, ForeignChildCountsAsAValue) {
  ASSERT_EQ(archive.SetContents("<R><A><cell0>1</cell0><note/><cell1>2</cell1></A><Next>5</Next></R>", true), 0);
  int32_t buffer[2] = {7, 7};
  // Three children are counted though two of them are cells, so a size of 2 does not match.
  EXPECT_EQ(archive.ReadFixedArray("A", buffer, 2), 1111);

  int32_t* array = nullptr;
  int32_t count = 0;
  // ReadArray makes room for three values and then finds no cell2: 1113 comes from the lookup,
  // 1128 from ReadArray itself. The array and its count have already been handed over, so the
  // caller must release the array after this failure too.
  EXPECT_EQ(archive.ReadArray("A", array, &count), 1128);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1128}));
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[1], 2);
  delete[] array;

  // The archive is back where the read started.
  int32_t next = 0;
  EXPECT_EQ(archive.Read("Next", &next), 0);
  EXPECT_EQ(next, 5);
}

TEST_F(XmlArchiveTest, MissingCellEndsTheFixedRead) {
  // Two children pass the count check for a size of 2; the failure comes later, when cell1 is
  // looked up.
  ASSERT_EQ(archive.SetContents("<R><A><cell0>1</cell0><cellX>2</cellX></A><Next>5</Next></R>", true), 0);
  int32_t buffer[2] = {7, 7};
  EXPECT_EQ(archive.ReadFixedArray("A", buffer, 2), 1109);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1109}));
  // The first cell was stored before the failure, so the buffer is left partly filled.
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 7);
  int32_t next = 0;
  // Reading Next succeeds, so the failed read left the archive at the root and not inside A.
  EXPECT_EQ(archive.Read("Next", &next), 0);
}

TEST_F(XmlArchiveTest, SecondReadArrayReleasesTheFirstArray) {
  // Under the leak checker a lost first array fails the run.
  ASSERT_EQ(archive.WriteArray("A", kThreeMinusOne, 2), 0);
  std::string* texts = nullptr;
  const std::string words[] = {"one", "two"};
  ASSERT_EQ(archive.WriteArray("T", words, 2), 0);
  int32_t count = 0;
  ASSERT_EQ(archive.ReadArray("T", texts, &count), 0);
  ASSERT_EQ(archive.ReadArray("T", texts, &count), 0);
  EXPECT_EQ(std::vector<std::string>(texts, texts + count), (std::vector<std::string>{"one", "two"}));
  delete[] texts;
}

TEST_F(XmlArchiveTest, MissingArrayLeavesTheCallerAlone) {
  int32_t buffer[1] = {7};
  EXPECT_EQ(archive.ReadFixedArray("A", buffer, 1), 1141);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1141});
  EXPECT_EQ(buffer[0], 7);
  int32_t* array = buffer;
  int32_t count = 1;
  EXPECT_EQ(archive.ReadArray("A", array, &count), 1142);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1142});
  EXPECT_EQ(array, buffer);
  EXPECT_EQ(count, 1);
}

TEST_F(XmlArchiveTest, ReadOnlyArchivePlacesTheArrayButNoCell) {
  ASSERT_EQ(archive.SetContents("", true), 0);
  // An empty array has no cell to write, and the element itself is placed even here, so the call
  // succeeds. Full fails at its first cell, and its empty element stays in the document.
  EXPECT_EQ(archive.WriteArray("Empty", kThreeMinusOne, 0), 0);
  EXPECT_EQ(archive.WriteArray("Full", kThreeMinusOne, 2), 1116);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1115, 1116}));
  EXPECT_EQ(archive.GetContents(), Document({"<Empty/>", "<Full/>"}));
}

TEST_F(XmlArchiveTest, ArrayNameMustBeATag) {
  // A blank cannot stand in a tag name, so the call is refused before the document changes.
  EXPECT_EQ(archive.WriteArray("two words", kThreeMinusOne, 2), 1144);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1144});
  EXPECT_EQ(archive.GetContents(), kEmptyDocument);
  // Nothing was counted either: the next unnamed value is the first.
  ASSERT_EQ(archive.Write("", int32_t{1}), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<INT ref=\"1\">1</INT>"}));
}

TEST_F(XmlArchiveTest, UnnamedArrayRewrittenInPlaceStillReadsBack) {
  const int32_t first[] = {1, 2};
  ASSERT_EQ(archive.WriteArray("", first, 2), 0);
  // What a reopened file does: the same text, the counter from 0, the same writes.
  ASSERT_EQ(archive.SetContents(archive.GetContents(), false), 0);
  const int32_t second[] = {5, 6};
  ASSERT_EQ(archive.WriteArray("", second, 2), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<ARRAY ref=\"1\"><cell0>5</cell0>\r\n<cell1>6</cell1>\r\n</ARRAY>"}));

  // This archive counts from 0 on its own and so looks for ref 1, which it finds because the
  // rewrite kept that number.
  KArchiveXML reopened("", "");
  ASSERT_EQ(reopened.SetContents(archive.GetContents(), true), 0);
  int32_t buffer[2] = {};
  ASSERT_EQ(reopened.ReadFixedArray("", buffer, 2), 0);
  EXPECT_EQ(buffer[1], 6);
}

TEST_F(XmlArchiveTest, ArraysInsideAnObjectAreItsOwn) {
  class WithArray : public TestTarget {
   public:
    int32_t WriteObject(KArchive* a) override { return a->WriteArray("", kThreeMinusOne, 2); }
    int32_t ReadObject(KArchive* a) override { return a->ReadFixedArray("", values, 2); }
    // WriteObject writes the constant and not this field, which starts at zero, so the -1 checked
    // below can have come from the read alone.
    int32_t values[2] = {};
  } object;
  // A read inside the object that searched the root would meet this one-cell array.
  ASSERT_EQ(archive.WriteArray("", kThreeMinusOne, 1), 0);
  ASSERT_EQ(archive.WriteObject("Holder", object), 0);
  ASSERT_EQ(archive.ReadObject("Holder", object), 0);
  EXPECT_EQ(object.values[1], -1);
}

}  // namespace
}  // namespace xml_test
