// The bound on the depth at which the XML archive's creating reads make objects: a text
// that nests an object in itself thousands deep makes no more than the bound allows and
// fails with 1102, while every read below the bound keeps working.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {
namespace {

using test_support::ErrorCodes;

int32_t g_made = 0;

// Reads one child of its own class, made by the named creating read.
class TestNest : public KAnyObject {
  KOBJECT_IDENTITY(TestNest)
 public:
  TestNest() { ++g_made; }
  ~TestNest() override { delete child; }
  TestNest(const TestNest&) = delete;
  TestNest& operator=(const TestNest&) = delete;
  KAnyObject* child = nullptr;
  int32_t ReadObject(KArchive* archive) override { return archive->ReadObject("Nest", child); }
};

// Reads a container of children of its own class, each made from its class id.
class TestNestList : public KAnyObject {
  KOBJECT_IDENTITY(TestNestList)
 public:
  TestNestList() { ++g_made; }
  ~TestNestList() override {
    for (TestNestList* item : items) delete item;
  }
  TestNestList(const TestNestList&) = delete;
  TestNestList& operator=(const TestNestList&) = delete;
  std::vector<TestNestList*> items;
  int32_t ReadObject(KArchive* archive) override {
    return static_cast<KArchiveXML*>(archive)->ReadObjectContainer("Nest", items);
  }
};

KOBJECT_IDENTITY_DEFINE(TestNest, KAnyObject, 14105)
KOBJECT_IDENTITY_DEFINE(TestNestList, KAnyObject, 14106)

// `depth` object elements "Nest" inside one another below the root.
std::string NestedObjects(int32_t depth) {
  std::string text = "<KArchiveXML version=\"2.0\">";
  for (int32_t i = 0; i < depth; ++i) text += "<Nest type=\"TestNest\" classID=\"14105\">";
  for (int32_t i = 0; i < depth; ++i) text += "</Nest>";
  return text + "</KArchiveXML>";
}

// `depth` list objects, each a container "Nest" holding the next as value0.
std::string NestedLists(int32_t depth) {
  std::string text = "<KArchiveXML version=\"2.0\"><Nest>";
  for (int32_t i = 0; i < depth; ++i) text += "<value0 type=\"TestNestList\" classID=\"14106\"><Nest>";
  for (int32_t i = 0; i < depth; ++i) text += "</Nest></value0>";
  return text + "</Nest></KArchiveXML>";
}

class XmlCreateDepthTest : public XmlArchiveTest {
 protected:
  void SetUp() override {
    XmlArchiveTest::SetUp();
    KClassRegistry::Register<TestNest>();
    KClassRegistry::Register<TestNestList>();
    g_made = 0;
  }
};

TEST_F(XmlCreateDepthTest, ObjectsUpToTheBoundAreMadeAndRead) {
  ASSERT_EQ(archive.SetContents(NestedObjects(KArchiveXML::kMaxCreatedDepth), true), 0);
  KAnyObject* top = nullptr;
  EXPECT_EQ(archive.ReadObject("Nest", top), 1100);
  std::unique_ptr<KAnyObject> owner(top);
  EXPECT_EQ(g_made, KArchiveXML::kMaxCreatedDepth);
  EXPECT_EQ(ErrorCodes().front(), 1104);  // the deepest has no child: the text ends, not the bound
}

TEST_F(XmlCreateDepthTest, ASelfNestingTextThousandsDeepStopsAtTheBoundWith1102) {
  ASSERT_EQ(archive.SetContents(NestedObjects(5000), true), 0);
  KAnyObject* top = nullptr;
  EXPECT_EQ(archive.ReadObject("Nest", top), 1100);
  std::unique_ptr<KAnyObject> owner(top);
  EXPECT_EQ(g_made, KArchiveXML::kMaxCreatedDepth);
  const std::vector<int32_t> codes = ErrorCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 1102);

  // The archive is back at the top: the same setting is found again.
  KAnyObject* again = nullptr;
  EXPECT_EQ(archive.ReadObject("Nest", again), 1100);
  delete again;
  EXPECT_EQ(g_made, 2 * KArchiveXML::kMaxCreatedDepth);
}

TEST_F(XmlCreateDepthTest, AContainerOfItsOwnKindThousandsDeepStopsAtTheBoundWith1102) {
  ASSERT_EQ(archive.SetContents(NestedLists(3000), true), 0);
  std::vector<TestNestList*> items;
  EXPECT_EQ(archive.ReadObjectContainer("Nest", items), 1130);
  for (TestNestList* item : items) delete item;
  // Each list stands two elements below its holder: value0 inside the container.
  EXPECT_EQ(g_made, KArchiveXML::kMaxCreatedDepth / 2);
  EXPECT_EQ(ErrorCodes().front(), 1102);
}

TEST_F(XmlCreateDepthTest, APolymorphicReadBelowTheBoundIsRefusedWith1102) {
  ASSERT_EQ(archive.SetContents(NestedObjects(KArchiveXML::kMaxCreatedDepth + 1), true), 0);
  // Walk down to the deepest element through objects given by the caller, then ask for
  // one to be made there.
  class Walker : public KAnyObject {
   public:
    int32_t levels = 0;
    int32_t result = -1;
    int32_t ReadObject(KArchive* archive) override {
      if (--levels > 0) return archive->ReadObject("Nest", *this);
      KAnyObject* made = nullptr;
      result = archive->ReadPolymorfObject(made, 14105);
      delete made;
      return 0;
    }
    uint16_t GetClassID() const override { return 14105; }
  } walker;
  walker.levels = KArchiveXML::kMaxCreatedDepth;
  ASSERT_EQ(archive.ReadObject("Nest", walker), 0);
  EXPECT_EQ(walker.result, 1102);
  EXPECT_EQ(g_made, 0);
}

}  // namespace
}  // namespace xml_test
