// The XML archive's document: new and given texts, the tag rule, how unnamed settings
// are numbered and read back, and how a setting written again replaces its element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {
namespace {

using test_support::ErrorChain;

// Exercises the document held in memory, moving it between archives and texts with SetContents and
// GetContents, without files. Named settings are found by tag, in any order; unnamed ones carry a
// ref drawn from a counter that also advances on named writes. Loading a text restarts that
// counter and the search for unnamed elements, so repeating the same writes in the same order
// replaces elements in place. Several tests therefore compare the exact text, line ends included,
// and then read it back.
constexpr char kMalformedText[] =
    "KArchiveXML::SetContents() Error  \n\t XML document is not well-formed. \n\t "
    "(KARCHIVEXML_SETCONTENTS_MALFORMEDXML)";

TEST_F(XmlArchiveTest, NewDocumentHoldsOnlyTheVersionedRoot) {
  EXPECT_EQ(archive.GetContents(), kEmptyDocument);
  EXPECT_EQ(archive.GetTypeName(), "XML");
}

TEST(XmlArchiveContents, ConstructedArchiveIsReadOnlyAndEmpty) {
  KArchiveXML archive("", "");
  int32_t value = 3;
  // Before a text is loaded or the archive opened, writes are refused as on a read-only archive
  // and reads find nothing, leaving the variable alone.
  EXPECT_EQ(archive.Write("A", int32_t{1}), 1115);
  EXPECT_EQ(archive.Read("A", &value), 1113);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(archive.GetContents(), "");
}

TEST(XmlArchiveContents, TextThatIsNotXmlIsRefusedAndReadsFindNothing) {
  // Besides broken markup, this has a declaration without a root element and a text with two
  // roots.
  for (const char* text : {"not xml", "<a>", "<a></b>", "<?xml version=\"1.0\"?>", "<a/><b/>"}) {
    SCOPED_TRACE(text);
    KArchiveXML archive("", "");
    // A good document is loaded first so that the refused text has something to displace:
    // afterwards A is no longer found, hence a failed load does not keep the former document.
    ASSERT_EQ(archive.SetContents("<KArchiveXML><A>1</A></KArchiveXML>", false), 0);
    EXPECT_EQ(archive.SetContents(text, true), 1147);
    EXPECT_EQ(ErrorChain(), (test_support::ErrorEntries{{1147, kMalformedText}}));
    // The refused call asked for read-only; the mode of the earlier load stays in force.
    EXPECT_FALSE(archive.IsReadOnly());
    int32_t value = 5;
    EXPECT_EQ(archive.Read("A", &value), 1113);
    EXPECT_EQ(value, 5);
  }
}

TEST(XmlArchiveContents, ForeignRootAndMissingVersionAreAccepted) {
  // Neither the root's name nor a version attribute is checked on loading, and the text is given
  // back unchanged, without a version being added.
  for (const char* text : {"<Other><A>4</A></Other>", "<KArchiveXML><A>4</A></KArchiveXML>"}) {
    SCOPED_TRACE(text);
    KArchiveXML archive("", "");
    ASSERT_EQ(archive.SetContents(text, true), 0);
    int32_t value = 0;
    EXPECT_EQ(archive.Read("A", &value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(archive.Write("A", int32_t{1}), 1115);
    EXPECT_EQ(archive.GetContents(), text);
  }
}

TEST_F(XmlArchiveTest, NamedValueIsOneElementFollowedByCrLf) {
  ASSERT_EQ(archive.Write("TriggerAveraging", int32_t{6}), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<TriggerAveraging>6</TriggerAveraging>"}));
}

TEST_F(XmlArchiveTest, UnnamedValuesAreNumberedAndReadBackInOrderOnce) {
  ASSERT_EQ(archive.Write("", int32_t{7}), 0);
  ASSERT_EQ(archive.Write("", int32_t{8}), 0);
  ASSERT_EQ(archive.Write("", 0.5), 0);
  // Numbers run on across value types: the double takes 3, not 1, although it is the first DOUBLE
  // element.
  EXPECT_EQ(archive.GetContents(), Document({"<INT ref=\"1\">7</INT>", "<INT ref=\"2\">8</INT>",
                                             "<DOUBLE ref=\"3\">0.5</DOUBLE>"}));
  int32_t first = 0, second = 0, third = 99;
  double half = 0;
  EXPECT_EQ(archive.Read("", &first), 0);
  EXPECT_EQ(archive.Read("", &second), 0);
  EXPECT_EQ(archive.Read("", &half), 0);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 8);
  EXPECT_EQ(half, 0.5);
  // Each unnamed element is handed out once, so a further read fails and leaves 99 in place.
  EXPECT_EQ(archive.Read("", &third), 1113);
  EXPECT_EQ(third, 99);
}

TEST_F(XmlArchiveTest, NamedValueWrittenAgainStaysInItsPlace) {
  ASSERT_EQ(archive.Write("A", int32_t{1}), 0);
  ASSERT_EQ(archive.Write("B", int32_t{2}), 0);
  ASSERT_EQ(archive.Write("A", int32_t{3}), 0);
  // The third write finds the existing A and replaces it there; appending would have put the new
  // value behind B.
  EXPECT_EQ(archive.GetContents(), Document({"<A>3</A>", "<B>2</B>"}));
  int32_t b = 0, a = 0;
  EXPECT_EQ(archive.Read("B", &b), 0);  // in any order
  EXPECT_EQ(archive.Read("A", &a), 0);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 2);
}

TEST_F(XmlArchiveTest, TagRule) {
  // A tag starts with a letter or underscore; digits, dots and hyphens may follow. Spaces, colons
  // and the non-ASCII bytes of the last row are refused.
  const struct {
    const char* name;
    bool valid;
  } rows[] = {{"Probe_1", true}, {"_x", true},    {"a.b-c", true}, {"1a", false}, {"-a", false},
              {".a", false},     {"a b", false},  {"a:b", false},  {"", false},   {"\xc3\xa4", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KArchiveXML::CreateXmlTag(row.name), row.valid);
    // The empty name is no valid tag, but as a setting's name it means an unnamed setting, so it
    // would be written and not refused with 1144.
    if (row.valid || *row.name == '\0') continue;
    const std::string before = archive.GetContents();
    EXPECT_EQ(archive.Write(row.name, int32_t{1}), 1144);
    TestProbe probe;
    EXPECT_EQ(archive.WriteObject(row.name, probe), 1144);
    EXPECT_EQ(archive.GetContents(), before);
    int32_t value = 0;
    // Reading does not report the bad tag; it simply finds no such element.
    EXPECT_EQ(archive.Read(row.name, &value), 1113);
  }
}

TEST(XmlArchiveContents, WritesOnReadOnlyArchiveChangeNothing) {
  KArchiveXML archive("", "");
  // Holds a named and an unnamed element, so both kinds of write would have a target to replace if
  // the read-only check came too late.
  const std::string text = "<KArchiveXML><A>1</A><INT ref=\"1\">2</INT></KArchiveXML>";
  ASSERT_EQ(archive.SetContents(text, true), 0);
  TestProbe probe;
  TestProbe probes[2];
  EXPECT_EQ(archive.Write("A", int32_t{5}), 1115);
  EXPECT_EQ(archive.Write("", int32_t{5}), 1115);
  EXPECT_EQ(archive.Write("T", std::string("x")), 1115);
  EXPECT_EQ(archive.WriteObject("P", probe), 1115);
  EXPECT_EQ(archive.WriteObject("Ps", probes, 2, sizeof(TestProbe)), 1115);
  EXPECT_EQ(archive.GetContents(), text);
}

TEST_F(XmlArchiveTest, MissingValueLeavesTheVariableAndNullTargetIsReportedAfterIt) {
  ASSERT_EQ(archive.Write("Present", int32_t{1}), 0);
  int32_t value = 42;
  EXPECT_EQ(archive.Read("Absent", &value), 1113);
  EXPECT_EQ(value, 42);
  // The search comes before the check of the target: a missing element gives 1113 even for a null
  // pointer, and 1112 appears once the element exists.
  EXPECT_EQ(archive.Read("Absent", static_cast<int32_t*>(nullptr)), 1113);
  EXPECT_EQ(archive.Read("Present", static_cast<int32_t*>(nullptr)), 1112);
  // Three reads have failed by now, yet one entry remains, because each failing read starts the
  // chain anew.
  EXPECT_EQ(ErrorChain().size(), 1u);
}

TEST_F(XmlArchiveTest, SettingsNameIsMatchedByTheNameAttribute) {
  // Both elements have the same tag; for this one name the first is passed over, since it lacks
  // the matching name attribute.
  ASSERT_EQ(archive.SetContents("<R><SETTINGS>1</SETTINGS><SETTINGS name=\"SETTINGS\">2</SETTINGS></R>", false), 0);
  int32_t value = 0;
  EXPECT_EQ(archive.Read("SETTINGS", &value), 0);
  EXPECT_EQ(value, 2);
}

TEST_F(XmlArchiveTest, LoadedTextIsEditedInPlace) {
  const std::string text = "<?xml version=\"1.0\"?>\n<R>\n  <!-- kept -->\n  <A>1</A>\n  <B>x</B>\n</R>";
  ASSERT_EQ(archive.SetContents(text, false), 0);
  ASSERT_EQ(archive.Write("A", int32_t{2}), 0);
  ASSERT_EQ(archive.Write("C", int32_t{3}), 0);
  // The line break between declaration and root is lost, while comment and indentation inside the
  // root stay. The replaced A gets no extra line end; the new C goes directly behind the last
  // element B, bringing its own CR LF before the old closing line break.
  EXPECT_EQ(archive.GetContents(),
            "<?xml version=\"1.0\"?><R>\n  <!-- kept -->\n  <A>2</A>\n  <B>x</B><C>3</C>\r\n\n</R>");
}

TEST_F(XmlArchiveTest, SameSettingsWrittenAgainReplaceUnnamedElementsOfEqualRef) {
  const auto writeAll = [this](int32_t base) {
    EXPECT_EQ(archive.Write("", base), 0);
    EXPECT_EQ(archive.Write("Named", base + 1), 0);
    EXPECT_EQ(archive.Write("", base + 2), 0);
  };
  // The named write in the middle takes number 2 without showing it, so the unnamed values get
  // refs 1 and 3. The second round must keep this order to meet the same refs.
  writeAll(10);
  ASSERT_EQ(archive.SetContents(archive.GetContents(), false), 0);
  writeAll(20);
  EXPECT_EQ(archive.GetContents(),
            Document({"<INT ref=\"1\">20</INT>", "<Named>21</Named>", "<INT ref=\"3\">22</INT>"}));
}

// Each element keeps a list of its children for the searches by tag; every edit keeps
// the list in step: an element replaced, added behind another or appended is found in
// its place, also after the search went into a nested object and out again, and a tag
// written twice still finds its first element.
TEST_F(XmlArchiveTest, EditsBetweenSearchesLeaveEveryElementInItsPlace) {
  // The second A must stay untouched: writes and reads by tag go to the first.
  ASSERT_EQ(archive.SetContents("<R><A>1</A><B>2</B><A>3</A></R>", false), 0);
  int32_t value = 0;
  ASSERT_EQ(archive.Read("B", &value), 0);
  ASSERT_EQ(archive.Write("A", int32_t{4}), 0);
  TestProbe probe;
  probe.trigger = 7;
  probe.label = "p";
  ASSERT_EQ(archive.WriteObject("Probe", probe), 0);
  ASSERT_EQ(archive.Write("C", int32_t{5}), 0);
  ASSERT_EQ(archive.Write("B", int32_t{6}), 0);
  // Its number follows from the writes before it: A 1, Probe 2, with its Trigger 3 and Label 4, C
  // 5, B 6, and so 7 here. The earlier read of B does not count.
  ASSERT_EQ(archive.Write("", int32_t{8}), 0);
  const std::string text = archive.GetContents();
  EXPECT_EQ(text,
            "<R><A>4</A><B>6</B><A>3</A><Probe type=\"TestProbe\" classID=\"" + std::to_string(probe.GetClassID()) +
                "\"><Trigger>7</Trigger>\r\n<Label>p</Label>\r\n</Probe>\r\n<C>5</C>\r\n"
                "<INT ref=\"7\">8</INT>\r\n</R>");

  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    ASSERT_EQ(archive.SetContents(text, readOnly), 0);
    int32_t c = 0, a = 0, b = 0, unnamed = 0;
    TestProbe read;
    // The reads jump backwards and forwards between elements, with a nested object in between, so
    // a search that merely continued from the last hit would miss A and B.
    EXPECT_EQ(archive.Read("C", &c), 0);
    EXPECT_EQ(archive.ReadObject("Probe", read), 0);
    EXPECT_EQ(archive.Read("A", &a), 0);
    EXPECT_EQ(archive.Read("", &unnamed), 0);
    EXPECT_EQ(archive.Read("B", &b), 0);
    EXPECT_EQ(std::vector<int32_t>({c, read.trigger, a, unnamed, b}), std::vector<int32_t>({5, 7, 4, 8, 6}));
    EXPECT_EQ(read.label, "p");
  }
}

// Mends: a second text is read from its first unnamed element; an unnamed element that
// is re-written in place keeps its number, so the saved text still reads back.
TEST_F(XmlArchiveTest, ReloadedArchiveReadsItsUnnamedValuesAgain) {
  ASSERT_EQ(archive.Write("", int32_t{1}), 0);
  ASSERT_EQ(archive.Write("", int32_t{2}), 0);
  int32_t value = 0;
  // Two reads use up both unnamed elements, so the reads after the reload succeed only if loading
  // starts the search again.
  ASSERT_EQ(archive.Read("", &value), 0);
  ASSERT_EQ(archive.Read("", &value), 0);

  ASSERT_EQ(archive.SetContents(archive.GetContents(), false), 0);
  ASSERT_EQ(archive.Write("", int32_t{3}), 0);  // replaces ref 1 in place
  ASSERT_EQ(archive.Write("", int32_t{4}), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<INT ref=\"1\">3</INT>", "<INT ref=\"2\">4</INT>"}));

  ASSERT_EQ(archive.SetContents(archive.GetContents(), true), 0);
  int32_t first = 0, second = 0;
  EXPECT_EQ(archive.Read("", &first), 0);
  EXPECT_EQ(archive.Read("", &second), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 4);
}

}  // namespace
}  // namespace xml_test
