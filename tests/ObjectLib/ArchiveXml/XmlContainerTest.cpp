// Container elements in the XML archive: lists of texts and of objects (by value and by
// pointer), their element form, the search rules of their items, and failures that leave
// the holder, the objects made for it and the nesting depth in order.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {

// Counts the objects alive, so a test sees whether a read made one and freed it.
class CountedProbe : public TestProbe {
  KOBJECT_IDENTITY(CountedProbe)
 public:
  // Inline statics need no definition outside the class; tests compare against a value taken
  // beforehand, not against zero.
  static inline int alive = 0;
  CountedProbe() { ++alive; }
  // Copies must count as well, because their destructor also subtracts; a vector that copies its
  // elements while growing would otherwise push the count below the true number.
  CountedProbe(const CountedProbe& other) : TestProbe(other) { ++alive; }
  ~CountedProbe() override { --alive; }
};
KOBJECT_IDENTITY_DEFINE(CountedProbe, TestProbe, 14111)

class CountedTarget : public TestTarget {
  KOBJECT_IDENTITY(CountedTarget)
 public:
  static inline int alive = 0;
  // Goes up with each construction and never down, so it also reveals an object that was made and
  // freed again within one call, which alive would hide.
  static inline int made = 0;
  CountedTarget() { ++alive, ++made; }
  ~CountedTarget() override { --alive; }
};
KOBJECT_IDENTITY_DEFINE(CountedTarget, TestTarget, 14112)

namespace {

using test_support::ErrorCodes;
using Texts = std::list<std::string>;
using Probes = std::vector<TestProbe*>;

class XmlContainerTest : public XmlArchiveTest {
 protected:
  void SetUp() override {
    XmlArchiveTest::SetUp();
    KClassRegistry::Register<CountedProbe>();
    KClassRegistry::Register<CountedTarget>();
  }
  void TearDown() override {
    // Frees the objects that pointer reads made; pointers to a test's own local objects must not
    // get into this list.
    for (TestProbe* probe : owned) delete probe;
  }
  // Expected text of one text item: index 0 and "S1" give <value0>S1</value0> followed by CR LF.
  static std::string Item(int index, const std::string& text) {
    const std::string tag = "value" + std::to_string(index);
    return "<" + tag + ">" + text + "</" + tag + ">\r\n";
  }
  // Expected text of one probe item. The label is derived from the trigger, 3 giving "l3", so a
  // test that compares written probes with this text must set their labels the same way.
  static std::string ProbeItem(int index, const char* type, int classId, int trigger) {
    const std::string tag = "value" + std::to_string(index);
    return "<" + tag + " type=\"" + type + "\" classID=\"" + std::to_string(classId) + "\"><Trigger>" +
           std::to_string(trigger) + "</Trigger>\r\n<Label>l" + std::to_string(trigger) + "</Label>\r\n</" + tag +
           ">\r\n";
  }
  // Reads the pointer container and keeps what it made for TearDown to free.
  int32_t ReadProbes(const std::string& name, Probes& probes) {
    const int32_t result = archive.ReadObjectContainer(name, probes);
    // Runs whatever the result is, because a failing read leaves the items made before the failure
    // in the holder and they still have to be freed.
    owned.insert(owned.end(), probes.begin(), probes.end());
    return result;
  }

  Probes owned;
};

TEST_F(XmlContainerTest, TextsAreNumberedChildrenAndReadBack) {
  Texts texts{"S1", "S2"};
  ASSERT_EQ(archive.WriteContainer("List", texts), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<List>" + Item(0, "S1") + Item(1, "S2") + "</List>"}));
  // The old entry shows that a read replaces the holder's content and does not append to it.
  Texts back{"old"};
  EXPECT_EQ(archive.ReadContainer("List", back), 0);
  EXPECT_EQ(back, texts);
}

TEST_F(XmlContainerTest, EmptyListIsAnElementWithoutChildrenAndReadsBackEmpty) {
  Texts texts;
  std::vector<TestProbe> values;
  ASSERT_EQ(archive.WriteContainer("Texts", texts), 0);
  ASSERT_EQ(archive.WriteContainer("Values", values), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<Texts/>", "<Values/>"}));
  // The holders start filled, so an empty result proves that the read cleared them.
  Texts textsBack{"x"};
  std::vector<TestProbe> valuesBack(2);
  EXPECT_EQ(archive.ReadContainer("Texts", textsBack), 0);
  EXPECT_EQ(archive.ReadObjectContainer("Values", valuesBack), 0);
  EXPECT_TRUE(textsBack.empty());
  EXPECT_TRUE(valuesBack.empty());
}

TEST_F(XmlContainerTest, ObjectsByValueAndByPointerCarryTheirClassAndReadBack) {
  std::vector<TestProbe> values(2);
  values[0].trigger = 1, values[0].label = "l1";
  values[1].trigger = 2, values[1].label = "l2";
  ASSERT_EQ(archive.WriteContainer("Values", values), 0);
  TestTactileProbe tactile;
  tactile.trigger = 3, tactile.label = "l3";
  // Both pointers refer to objects of this test, and the second is of a derived class. Writing
  // must take type and class id from the object itself, which is why the expected items carry
  // 14101 and 14102.
  Probes pointers{&values[0], &tactile};
  ASSERT_EQ(archive.WriteContainer("Pointers", pointers), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<Values>" + ProbeItem(0, "TestProbe", 14101, 1) + ProbeItem(1, "TestProbe", 14101, 2) +
                          "</Values>",
                      "<Pointers>" + ProbeItem(0, "TestProbe", 14101, 1) +
                          ProbeItem(1, "TestTactileProbe", 14102, 3) + "</Pointers>"}));

  std::vector<TestProbe> valuesBack;
  ASSERT_EQ(archive.ReadObjectContainer("Values", valuesBack), 0);
  ASSERT_EQ(valuesBack.size(), 2u);
  EXPECT_EQ(valuesBack[1].trigger, 2);
  EXPECT_EQ(valuesBack[1].label, "l2");
  // Goes through ReadProbes because the read allocates these objects, unlike those written above.
  Probes pointersBack;
  ASSERT_EQ(ReadProbes("Pointers", pointersBack), 0);
  ASSERT_EQ(pointersBack.size(), 2u);
  EXPECT_EQ(pointersBack[0]->GetClassID(), 14101);
  // The element's class id decides what is made: the holder's item type is TestProbe, yet the
  // second object comes back as 14102.
  EXPECT_EQ(pointersBack[1]->GetClassID(), 14102);
  EXPECT_EQ(pointersBack[1]->label, "l3");
}

TEST_F(XmlContainerTest, UnnamedContainersTakeIncreasingRefsAndReadBackInOrder) {
  Texts first{"a"};
  Texts second{"b"};
  ASSERT_EQ(archive.WriteContainer("", first), 0);
  ASSERT_EQ(archive.WriteContainer("", second), 0);
  // Items advance the same counter as containers, though they show no ref: the first container
  // takes 1, its value0 takes 2, and the second container therefore takes 3.
  const std::string written = Document({"<STLCONTAINER ref=\"1\">" + Item(0, "a") + "</STLCONTAINER>",
                                        "<STLCONTAINER ref=\"3\">" + Item(0, "b") + "</STLCONTAINER>"});
  EXPECT_EQ(archive.GetContents(), written);
  Texts back;
  ASSERT_EQ(archive.ReadContainer("", back), 0);
  EXPECT_EQ(back, first);
  ASSERT_EQ(archive.ReadContainer("", back), 0);
  EXPECT_EQ(back, second);
  // Both unnamed containers have been used up by the two reads before, so a third finds none.
  EXPECT_EQ(archive.ReadContainer("", back), 1149);

  // Rewritten in place after a reload, each keeps the counter as its ref and reads back.
  ASSERT_EQ(archive.SetContents(written, false), 0);
  Texts changed{"c"};
  ASSERT_EQ(archive.WriteContainer("", changed), 0);
  ASSERT_EQ(archive.WriteContainer("", second), 0);
  EXPECT_EQ(archive.GetContents(),
            Document({"<STLCONTAINER ref=\"1\">" + Item(0, "c") + "</STLCONTAINER>",
                      "<STLCONTAINER ref=\"3\">" + Item(0, "b") + "</STLCONTAINER>"}));
  ASSERT_EQ(archive.SetContents(archive.GetContents(), true), 0);
  ASSERT_EQ(archive.ReadContainer("", back), 0);
  EXPECT_EQ(back, changed);
}

TEST_F(XmlContainerTest, NamedContainerWrittenTwiceHoldsOnlyTheSecondChildren) {
  Texts first{"a", "b", "c"};
  Texts second{"z"};
  ASSERT_EQ(archive.WriteContainer("List", first), 0);
  ASSERT_EQ(archive.WriteContainer("List", second), 0);
  // The second write starts from an empty element; had the old children stayed, value1 and value2
  // of the first list would be read back behind "z".
  EXPECT_EQ(archive.GetContents(), Document({"<List>" + Item(0, "z") + "</List>"}));
}

TEST_F(XmlContainerTest, ObjectItemsEndAtAGapInDocumentOrder) {
  // The text holds value0 and value2 but no value1, so reading stops after one object. This counts
  // as the normal end of the list, with result 0, by value and by pointer alike.
  ASSERT_EQ(archive.SetContents(Document({"<Values>" + ProbeItem(0, "TestProbe", 14101, 1) +
                                          ProbeItem(2, "TestProbe", 14101, 3) + "</Values>"}),
                                false),
            0);
  std::vector<TestProbe> values;
  EXPECT_EQ(archive.ReadObjectContainer("Values", values), 0);
  EXPECT_EQ(values.size(), 1u);
  Probes pointers;
  EXPECT_EQ(ReadProbes("Values", pointers), 0);
  EXPECT_EQ(pointers.size(), 1u);
}

TEST_F(XmlContainerTest, TextItemsAreFoundInAnyOrderUpToTheFirstMissingIndex) {
  // Text items are looked up by index, so value0 is found although it stands behind value1. In the
  // second list the search for value1 fails and value2 is never reached.
  ASSERT_EQ(archive.SetContents(Document({"<Swapped>" + Item(1, "b") + Item(0, "a") + "</Swapped>",
                                          "<Gap>" + Item(0, "a") + Item(2, "c") + "</Gap>"}),
                                true),
            0);
  Texts back;
  EXPECT_EQ(archive.ReadContainer("Swapped", back), 0);
  EXPECT_EQ(back, (Texts{"a", "b"}));
  // Puts known entries into the chain first, so the comparison below shows that the failed search
  // for value1 neither added to them nor cleared them.
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.ReadContainer("Gap", back), 0);
  EXPECT_EQ(back, (Texts{"a"}));
  // The missing index ends the list and leaves nothing behind.
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST_F(XmlContainerTest, MissingContainerRestartsTheChainAndLeavesTheHolderEmpty) {
  Texts texts{"kept?"};
  test_support::SeedErrorChain();
  // The result for a missing container depends on the kind of item: 1149 for texts, 1108 for
  // objects by value or by pointer. In each case the seeded entries are gone and the chain holds
  // the new code alone.
  EXPECT_EQ(archive.ReadContainer("Nowhere", texts), 1149);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1149}));

  std::vector<TestProbe> values(1);
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.ReadObjectContainer("Nowhere", values), 1108);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1108}));

  // A local object, so the read may drop the pointer from the holder but must not delete it.
  TestProbe notOwned;
  Probes pointers{&notOwned};
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.ReadObjectContainer("Nowhere", pointers), 1108);
  EXPECT_TRUE(pointers.empty());
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1108}));
}

// A pointer item whose class cannot be made for the holder fails the read with 1102 at
// that item; the items before it stay and nothing is made for it.
TEST_F(XmlContainerTest, PointerItemOfAClassThatCannotBeMadeForTheHolderFails) {
  struct Row {
    const char* name;
    std::string classId;
  };
  // Covers ids without a registered class, an id that is no number, and ids of classes that do not
  // fit a holder of TestProbe pointers. 14112 is registered by this fixture, so that row fails on
  // the kind of class and not on a missing registration.
  const Row rows[] = {
      {"unregistered", "14199"},
      {"above the ids", "15000"},
      {"negative", "-5"},
      {"not a number", "probe"},
      {"registered, another kind", "14112"},
      {"the object root", "10"},
  };
  const int madeBefore = CountedTarget::made;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The faulty item stands between two good ones: value0 must survive in the holder, and value2
    // must not be read once value1 has failed.
    ASSERT_EQ(archive.SetContents(Document({"<Probes>" + ProbeItem(0, "TestProbe", 14101, 1) + "<value1 classID=\"" +
                                            row.classId + "\"><X>1</X><Trigger>2</Trigger></value1>" +
                                            ProbeItem(2, "TestProbe", 14101, 3) + "</Probes>"}),
                                  true),
              0);
    Probes probes;
    test_support::SeedErrorChain();
    EXPECT_EQ(ReadProbes("Probes", probes), 1102);
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1102}));
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]->trigger, 1);
    // The unsuitable class is refused before an object is constructed; a check made on a finished
    // object would have raised this count.
    EXPECT_EQ(CountedTarget::made, madeBefore);
  }
}

TEST_F(XmlContainerTest, FailingObjectItemFreesItsObjectKeepsTheEarlierOnesAndTheDepth) {
  // The item has a label but no Trigger, so its object is made first and then fails while reading
  // itself. That inner failure is the 1113 in the chain, and the container adds 1130.
  const std::string broken = "<value1 type=\"CountedProbe\" classID=\"14111\"><Label>no trigger</Label></value1>";
  ASSERT_EQ(archive.SetContents(Document({"<Probes>" + ProbeItem(0, "CountedProbe", 14111, 1) + broken +
                                              ProbeItem(2, "CountedProbe", 14111, 3) + "</Probes>",
                                          "<After>7</After>"}),
                                true),
            0);
  // Taken before the loop and used by the pointer pass, which runs first; the probe kept by that
  // pass stays alive until TearDown.
  const int aliveBefore = CountedProbe::alive;
  for (const bool byPointer : {true, false}) {
    SCOPED_TRACE(byPointer ? "by pointer" : "by value");
    test_support::SeedErrorChain();
    if (byPointer) {
      Probes probes;
      EXPECT_EQ(ReadProbes("Probes", probes), 1130);
      ASSERT_EQ(probes.size(), 1u);
      EXPECT_EQ(probes[0]->trigger, 1);
      // One more than before is the probe of value0. The object made for value1 must have been
      // freed by the read, since the caller never receives a pointer to it.
      EXPECT_EQ(CountedProbe::alive, aliveBefore + 1);
    } else {
      std::vector<CountedProbe> values;
      EXPECT_EQ(archive.ReadObjectContainer("Probes", values), 1130);
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].trigger, 1);
    }
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1130}));
    // After stands directly below the root, so finding it shows that the failed read climbed back
    // out of both the item and the container.
    int32_t after = 0;
    EXPECT_EQ(archive.Read("After", &after), 0);
    EXPECT_EQ(after, 7);
  }
}

TEST_F(XmlContainerTest, FailingItemWriteEndsTheContainerWithTheChildrenBefore) {
  // The archive refuses every value; the container element is placed before that.
  ASSERT_EQ(archive.SetContents(Document({}), true), 0);
  Texts texts{"a", "b"};
  test_support::SeedErrorChain();
  EXPECT_EQ(archive.WriteContainer("List", texts), 1127);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1115, 1127}));

  // An empty text loaded as writable gives a new document with just the root. A tag must not begin
  // with a digit, so 1List is refused before an element is placed and the document stays as it
  // was.
  ASSERT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(archive.WriteContainer("1List", texts), 1144);
  EXPECT_EQ(archive.GetContents(), kEmptyDocument);
}

}  // namespace
}  // namespace xml_test
