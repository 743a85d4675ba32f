// Objects in the XML archive: object elements with their class, the reads that check,
// create or replace the caller's object, and object arrays.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {
namespace {

using test_support::ErrorCodes;

// Stores class objects as elements with type and classID attributes around the values each object
// writes, and reads them back in several ways. A read into a given object demands the stored
// class, a read into a null pointer creates it, and ReadPolymorfObject searches the children for a
// requested kind. The test classes are 14101 TestProbe, 14102 TestTactileProbe, which also counts
// as a TestProbe, 14103 TestTarget and 14104 TestHolder. Expected code lists run from the
// innermost cause outwards, so a value missing inside an object appears before the object's own
// code.
TEST_F(XmlArchiveTest, ObjectElementCarriesClassAndHoldsItsValues) {
  TestProbe probe;
  probe.trigger = 3;
  probe.label = "ruby";
  ASSERT_EQ(archive.WriteObject("Stylon", probe), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<Stylon type=\"TestProbe\" classID=\"14101\"><Trigger>3</Trigger>\r\n<Label>ruby</Label>\r\n"
                      "</Stylon>"}));
  TestProbe back;
  EXPECT_EQ(archive.ReadObject("Stylon", back), 0);
  EXPECT_EQ(back.trigger, 3);
  EXPECT_EQ(back.label, "ruby");
}

TEST_F(XmlArchiveTest, RewrittenObjectUpdatesClassAndKeepsChildrenItDoesNotWrite) {
  ASSERT_EQ(archive.SetContents(
                "<R><Stylon type=\"Old\" classID=\"1\" extra=\"e\"><Keep>k</Keep><Trigger>1</Trigger></Stylon></R>", false),
            0);
  TestProbe probe;
  probe.trigger = 9;
  ASSERT_EQ(archive.WriteObject("Stylon", probe), 0);
  // Only type and classID are replaced; the extra attribute and Keep stay. Trigger is changed in
  // place, while Label is new and therefore goes at the end, followed by a line break.
  EXPECT_EQ(archive.GetContents(),
            "<R><Stylon type=\"TestProbe\" classID=\"14101\" extra=\"e\"><Keep>k</Keep><Trigger>9</Trigger>"
            "<Label/>\r\n</Stylon></R>");
}

TEST_F(XmlArchiveTest, StoredClassMustMatchTheCallersObject) {
  TestTarget target;
  ASSERT_EQ(archive.WriteObject("Stylon", target), 0);
  TestProbe probe;
  probe.trigger = 4;
  EXPECT_EQ(archive.ReadObject("Stylon", probe), 1101);
  EXPECT_EQ(probe.trigger, 4);
  // A pointer that already leads to an object is checked just like a reference. The object is
  // neither replaced nor released, which matters here because it lives on the stack.
  KAnyObject* pointer = &probe;
  EXPECT_EQ(archive.ReadObject("Stylon", pointer), 1101);
  EXPECT_EQ(pointer, &probe);
}

TEST_F(XmlArchiveTest, NullPointerCreatesTheStoredClass) {
  TestTactileProbe probe;
  probe.trigger = 12;
  ASSERT_EQ(archive.WriteObject("", probe), 0);
  KAnyObject* created = nullptr;
  ASSERT_EQ(archive.ReadObject("", created), 0);
  // The created object belongs to the caller, so it is put under an owner before any check can
  // leave the test.
  std::unique_ptr<KAnyObject> owner(created);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetClassID(), 14102);
  // The cast holds because the class made is the stored TestTactileProbe, which derives from
  // TestProbe.
  EXPECT_EQ(static_cast<TestProbe*>(created)->trigger, 12);
}

TEST_F(XmlArchiveTest, UnknownStoredClassCreatesNothing) {
  // No class number, one that no class answers to, an empty one and a negative one all end in the
  // same code.
  for (const char* element : {"<P/>", "<P classID=\"9999\"/>", "<P classID=\"\"/>", "<P classID=\"-3\"/>"}) {
    SCOPED_TRACE(element);
    ASSERT_EQ(archive.SetContents(std::string("<R>") + element + "</R>", true), 0);
    KAnyObject* created = nullptr;
    EXPECT_EQ(archive.ReadObject("P", created), 1102);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1102});
  }
}

TEST_F(XmlArchiveTest, MissingObjectGives1104) {
  TestProbe probe;
  KAnyObject* pointer = nullptr;
  EXPECT_EQ(archive.ReadObject("Nothing", probe), 1104);
  // Nothing is created before the element has been found, so the pointer stays null.
  EXPECT_EQ(archive.ReadObject("Nothing", pointer), 1104);
  EXPECT_EQ(pointer, nullptr);
}

TEST_F(XmlArchiveTest, FailingNestedObjectLeavesItsCodeAnd1100AndTheNextReadWorks) {
  ASSERT_EQ(archive.SetContents("<R><Holder classID=\"14104\"><Inner classID=\"14101\"><Label>x</Label></Inner>"
                                "<After>2</After></Holder><Top>5</Top></R>",
                                true),
            0);
  TestHolder holder;
  EXPECT_EQ(archive.ReadObject("Holder", holder), 1100);
  // Inner has no Trigger, which gives 1113; Inner and Holder then add one 1100 each.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1100, 1100}));
  int32_t top = 0;
  // Top lies outside Holder, so this works only if the failed read has climbed back out of both
  // levels.
  EXPECT_EQ(archive.Read("Top", &top), 0);
  EXPECT_EQ(top, 5);

  TestProbe probe;
  ASSERT_EQ(archive.SetContents("<R><P classID=\"14101\"><Label>x</Label></P><Top>6</Top></R>", true), 0);
  EXPECT_EQ(archive.ReadObject("P", probe), 1100);
  // One level of nesting fewer than above, hence a single 1100.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1100}));
  EXPECT_EQ(archive.Read("Top", &top), 0);
  EXPECT_EQ(top, 6);
}

TEST_F(XmlArchiveTest, NestedObjectsRoundTrip) {
  TestHolder holder;
  holder.inner.trigger = 31;
  holder.after = 32;
  ASSERT_EQ(archive.WriteObject("Holder", holder), 0);
  ASSERT_EQ(archive.Write("Top", int32_t{33}), 0);
  TestHolder back;
  int32_t top = 0;
  // Read before Holder although it was written after it: named reads need not follow the
  // document's order.
  EXPECT_EQ(archive.Read("Top", &top), 0);
  EXPECT_EQ(archive.ReadObject("Holder", back), 0);
  EXPECT_EQ(back.inner.trigger, 31);
  EXPECT_EQ(back.after, 32);
  EXPECT_EQ(top, 33);
}

TEST_F(XmlArchiveTest, PolymorfReadTakesTheFirstChildOfTheRequestedKind) {
  ASSERT_EQ(archive.SetContents("<R><A>1</A><T classID=\"14103\"><X>1</X></T><U classID=\"\"/>"
                                "<P classID=\"14102\"><Trigger>7</Trigger><Label/></P>"
                                "<Q classID=\"14101\"><Trigger>8</Trigger><Label/></Q></R>",
                                true),
            0);
  KAnyObject* created = nullptr;
  // A has no classID, T is another kind and the classID of U is empty, so all three are passed
  // over. P is taken because 14102 derives from 14101; Q would match exactly but comes later.
  ASSERT_EQ(archive.ReadPolymorfObject(created, 14101), 0);
  std::unique_ptr<KAnyObject> owner(created);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetClassID(), 14102);
  EXPECT_EQ(static_cast<TestProbe*>(created)->trigger, 7);

  TestTarget* target = new TestTarget;
  KAnyObject* existing = target;
  // T stands before the P already read and is still found. The given object has the stored class,
  // so it is filled in place and remains the caller's to delete.
  EXPECT_EQ(archive.ReadPolymorfObject(existing, 14103), 0);
  EXPECT_EQ(existing, target);
  EXPECT_EQ(target->x, 1.0);
  delete existing;

  KAnyObject* none = nullptr;
  EXPECT_EQ(archive.ReadPolymorfObject(none, 14104), 1104);
  EXPECT_EQ(none, nullptr);
}

// Mend: the caller's object gives way to a derived stored one of another kind than the
// request; the search goes on instead of answering success with no object.
TEST_F(XmlArchiveTest, PolymorfReadNeverSucceedsWithoutAnObject) {
  ASSERT_EQ(archive.SetContents("<R><P classID=\"14102\"><Trigger>7</Trigger><Label/></P></R>", true), 0);
  KAnyObject* object = new TestProbe;
  // The stored 14102 derives from the given object's class, so that object gives way, yet 14102 is
  // not of the requested kind 14103. No further child is left, so the result is 1104 and a null
  // pointer rather than 0.
  EXPECT_EQ(archive.ReadPolymorfObject(object, 14103), 1104);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(archive.SetContents("<R><P classID=\"14102\"><Trigger>7</Trigger><Label/></P>"
                                "<T classID=\"14103\"><X>2</X></T></R>",
                                true),
            0);
  object = new TestProbe;
  // The same start as above, but the search now goes on to T and creates a TestTarget.
  EXPECT_EQ(archive.ReadPolymorfObject(object, 14103), 0);
  std::unique_ptr<KAnyObject> owner(object);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetClassID(), 14103);
}

TEST_F(XmlArchiveTest, PolymorfReadReportsAFailingObject) {
  ASSERT_EQ(archive.SetContents("<R><P classID=\"14101\"><Label/></P></R>", true), 0);
  KAnyObject* created = nullptr;
  EXPECT_EQ(archive.ReadPolymorfObject(created, 14101), 1139);
  // The object is handed over even though reading it failed on the missing Trigger, so the caller
  // has to release it after an error too.
  std::unique_ptr<KAnyObject> owner(created);
  EXPECT_NE(created, nullptr);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1139}));
}

TEST_F(XmlArchiveTest, ObjectArrayHasNumberedCellsAndSkipsMissingOnes) {
  TestTarget targets[2];
  targets[0].x = 1.5;
  targets[1].x = 2.5;
  // The size is the distance from one object to the next, which cannot be known through a pointer
  // to the base class. It must be that of the real element type.
  ASSERT_EQ(archive.WriteObject("Targets", targets, 2, sizeof(TestTarget)), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<Targets type=\"TestTarget\" classID=\"14103\"><Targets0><X>1.5</X>\r\n</Targets0>\r\n"
                      "<Targets1><X>2.5</X>\r\n</Targets1>\r\n</Targets>"}));

  ASSERT_EQ(archive.SetContents("<R><Targets><Targets0><X>4</X></Targets0></Targets></R>", true), 0);
  TestTarget back[2];
  back[1].x = 9;
  // A missing cell is no error: Targets1 is absent, so the second object keeps its 9 and the read
  // still returns 0.
  EXPECT_EQ(archive.ReadObject("Targets", back, 2, sizeof(TestTarget)), 0);
  EXPECT_EQ(back[0].x, 4.0);
  EXPECT_EQ(back[1].x, 9.0);
}

TEST_F(XmlArchiveTest, UnnamedPointerArrayRoundTrips) {
  ASSERT_EQ(archive.Write("", int32_t{1}), 0);
  TestTarget a, b;
  a.x = 3;
  b.x = 4;
  KAnyObject* objects[] = {&a, &b};
  ASSERT_EQ(archive.WriteObject("", objects, 2), 0);
  // The cells carry no class of their own, and since the array has no name to number they are
  // called cell0 and cell1.
  EXPECT_EQ(archive.GetContents(),
            Document({"<INT ref=\"1\">1</INT>",
                      "<ARRAY ref=\"1\"><cell0><X>3</X>\r\n</cell0>\r\n<cell1><X>4</X>\r\n</cell1>\r\n</ARRAY>"}));
  TestTarget c, d;
  KAnyObject* back[] = {&c, &d};
  EXPECT_EQ(archive.ReadObject("", back, 2), 0);
  EXPECT_EQ(c.x, 3.0);
  EXPECT_EQ(d.x, 4.0);
  EXPECT_EQ(archive.ReadObject("Absent", back, 2), 1108);
  EXPECT_EQ(archive.ReadObject("", static_cast<KAnyObject**>(nullptr), 2), 1108);  // already read
}

TEST_F(XmlArchiveTest, ObjectArrayReportsFailingCells) {
  ASSERT_EQ(archive.SetContents("<R><Ps><Ps0><Trigger>1</Trigger></Ps0><Ps1><Trigger>2</Trigger><Label>b</Label></Ps1>"
                                "</Ps></R>",
                                true),
            0);
  TestProbe probes[2];
  EXPECT_EQ(archive.ReadObject("Ps", probes, 2, sizeof(TestProbe)), 1105);
  // Ps0 has no Label, which gives the 1113, but the loop goes on: Ps1 is still read, and the
  // Trigger already read from Ps0 stays.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1105}));
  EXPECT_EQ(probes[0].trigger, 1);
  EXPECT_EQ(probes[1].label, "b");
  // Here the element is found, so the null array gets its own code.
  EXPECT_EQ(archive.ReadObject("Ps", static_cast<KAnyObject*>(nullptr), 2, sizeof(TestProbe)), 1106);
}

TEST_F(XmlArchiveTest, ObjectWritesKeepTheArchiveReference) {
  TestTarget first, second, third;
  ASSERT_EQ(archive.WriteObject("First", first), 0);  // counter 0: nothing to take
  EXPECT_EQ(first.GetArchiveReference(), 0u);
  ASSERT_EQ(archive.WriteObject("Second", second), 0);  // after First and its value
  // First and its one value have moved the counter to 2, and an object whose reference is still 0
  // takes the counter's value.
  EXPECT_EQ(second.GetArchiveReference(), 2u);
  third.SetArchiveReference(1);  // below the counter: kept
  KAnyObject* cells[] = {&first, &third};
  ASSERT_EQ(archive.WriteObject("Cells", cells, 2), 0);
  // Second and its value have raised the counter to 4. The first object still had 0 and takes it;
  // the third already had 1 and keeps it.
  EXPECT_EQ(first.GetArchiveReference(), 4u);
  EXPECT_EQ(third.GetArchiveReference(), 1u);
}

TEST_F(XmlArchiveTest, ACreatingReadOfOneKindMakesOnlyThatKind) {
  TestTactileProbe tactile;
  tactile.trigger = 4;
  TestTarget target;
  ASSERT_EQ(archive.WriteObject("Tactile", tactile), 0);
  ASSERT_EQ(archive.WriteObject("Target", target), 0);

  KAnyObject* made = nullptr;
  // The kind includes derived classes: 14102 is accepted for 14101, and the object made is of the
  // stored class, not the requested one.
  EXPECT_EQ(archive.ReadObjectOfKind("Tactile", made, 14101), 0);
  std::unique_ptr<KAnyObject> owner(made);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassID(), 14102);
  EXPECT_EQ(static_cast<TestProbe*>(made)->trigger, 4);

  KAnyObject* refused = nullptr;
  // The stored class 14103 exists but is not of the requested kind, so it is refused before any
  // object is made.
  EXPECT_EQ(archive.ReadObjectOfKind("Target", refused, 14101), 1102);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1102});

  // A given object is read as by ReadObject: the stored class must be its own.
  TestProbe probe;
  KAnyObject* given = &probe;
  // The creating read above accepted this same element, but a given object needs exactly its own
  // class. Unlike ReadPolymorfObject, this read does not let the object give way to a derived one.
  EXPECT_EQ(archive.ReadObjectOfKind("Tactile", given, 14101), 1101);
  EXPECT_EQ(given, &probe);
}

}  // namespace
}  // namespace xml_test
