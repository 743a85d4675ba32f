/*
 * Checks a pair that forwards tagged reads and writes to an optional reader and an optional
 * writer. Section calls go to both sides, and a missing side counts as success; value calls fail
 * when their side is missing. That difference lets one serialising routine work in both
 * directions: each value is read first and written only if the read fails. Data written by the
 * in-memory writer is read back through its root node.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BasicLib/MFilerTagged.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/BasicLib/MemoryFiler.h"

namespace {

TEST(FilerTaggedPair, IntoElemCallsBothSidesAndFailsWhenEitherFails) {
  MemoryOutFiler writer;
  // The reader stands on a node without children, so its IntoElem fails while the writer's
  // succeeds.
  MemoryInFiler emptyReader(std::make_shared<memory_filer::Node>());
  const MFilerTaggedPair pair(&emptyReader, &writer);

  EXPECT_FALSE(pair.IntoElem(u"Section"));
  // The writer was still entered: a value now lands inside the section.
  ASSERT_TRUE(writer.WriteInt(u"Inner", 1));
  // Leaves the section that the pair entered, so that Root() holds a complete tree for the reader.
  ASSERT_TRUE(writer.OutOfElem());
  MemoryInFiler reader(writer.Root());
  ASSERT_TRUE(reader.IntoElem(u"Section"));
  int32_t inner = 0;
  EXPECT_TRUE(reader.ReadInt(u"Inner", inner, 0));
  EXPECT_EQ(inner, 1);
}

TEST(FilerTaggedPair, WithoutSidesSectionsSucceedAndValuesFail) {
  const MFilerTaggedPair none(nullptr, nullptr);
  EXPECT_TRUE(none.IntoElem(u"S"));
  EXPECT_TRUE(none.OutOfElem());

  // Every start value differs from the default passed below, so a failed read that still stored
  // its default would be noticed.
  MString text(u"untouched");
  bool flag = true;
  double number = 2.5;
  uint32_t unsignedValue = 7;
  int32_t signedValue = -7;
  EXPECT_FALSE(none.ReadString(u"T", text, u"default"));
  EXPECT_FALSE(none.ReadBool(u"T", flag, false));
  EXPECT_FALSE(none.ReadDouble(u"T", number, 0.0));
  EXPECT_FALSE(none.ReadUInt(u"T", unsignedValue, 0));
  EXPECT_FALSE(none.ReadInt(u"T", signedValue, 0));
  EXPECT_EQ(text, MString(u"untouched"));
  EXPECT_TRUE(flag);
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(unsignedValue, 7u);
  EXPECT_EQ(signedValue, -7);

  EXPECT_FALSE(none.WriteString(u"T", u"x"));
  EXPECT_FALSE(none.WriteBool(u"T", true));
  EXPECT_FALSE(none.WriteDouble(u"T", 1.0));
  EXPECT_FALSE(none.WriteUInt(u"T", 1));
  EXPECT_FALSE(none.WriteInt(u"T", 1));
}

// One routine serves both directions: it reads with a reader and writes with a writer.
struct Settings {
  MString name = u"default";
  bool enabled = false;
  double scale = 1.0;
  uint32_t count = 3;
  int32_t offset = -1;

  void Serialise(const MFilerTaggedPair& pair) {
    pair.IntoElem(u"Settings");
    // With only a writer the read fails and the current value is written. With a reader that has
    // the entry, the read succeeds and the write is skipped. The current value doubles as the
    // default.
    if (!pair.ReadString(u"Name", name, name)) pair.WriteString(u"Name", name);
    if (!pair.ReadBool(u"Enabled", enabled, enabled)) pair.WriteBool(u"Enabled", enabled);
    if (!pair.ReadDouble(u"Scale", scale, scale)) pair.WriteDouble(u"Scale", scale);
    if (!pair.ReadUInt(u"Count", count, count)) pair.WriteUInt(u"Count", count);
    if (!pair.ReadInt(u"Offset", offset, offset)) pair.WriteInt(u"Offset", offset);
    pair.OutOfElem();
  }
};

TEST(FilerTaggedPair, OneRoutineWritesAndReadsBack) {
  MemoryOutFiler writer;
  Settings written;
  written.name = u"probe";
  written.enabled = true;
  written.scale = 0.125;
  // Above the int32_t maximum of 2147483647, so a detour through a signed 32-bit value would show.
  // 0.125 is exact in binary and can be compared with ==.
  written.count = 4000000000u;
  written.offset = -42;
  written.Serialise(MFilerTaggedPair(nullptr, &writer));

  MemoryInFiler reader(writer.Root());
  Settings read;
  read.Serialise(MFilerTaggedPair(&reader, nullptr));
  EXPECT_EQ(read.name, MString(u"probe"));
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.scale, 0.125);
  EXPECT_EQ(read.count, 4000000000u);
  EXPECT_EQ(read.offset, -42);
}

}  // namespace
