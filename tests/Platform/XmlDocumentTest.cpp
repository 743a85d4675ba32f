/*
 * Tests XmlDocument through its cursor, which building and reading share. A new element becomes
 * the current one, entering it leaves nothing current inside, leaving it makes it current again,
 * and a search moves on to later siblings. BuildSettings and kSettingsText are two forms of one
 * document: the first is written out and compared with the second, which the reading tests then
 * parse. The rest covers saved positions, inner markup, escaping and refused input.
 */
#include "Platform/Xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Platform {
namespace {

// Builds the kind of document the tagged writers make: declaration, root with a
// namespace, values with a "type" and a nested section.
void BuildSettings(XmlDocument& doc) {
  // A failed assertion returns from this helper only; the calling test goes on and fails at its
  // comparison of the text.
  ASSERT_TRUE(doc.AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\""));
  ASSERT_TRUE(doc.AddElem(u"MFilerTaggedXml"));
  ASSERT_TRUE(doc.SetAttrib(u"xmlns", u"urn:zelto"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.AddElem(u"Count", u"3"));
  ASSERT_TRUE(doc.SetAttrib(u"type", u"int"));
  ASSERT_TRUE(doc.AddElem(u"Section"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.AddElem(u"Name", u"x & y"));
  ASSERT_TRUE(doc.SetAttrib(u"type", u"string"));
  ASSERT_TRUE(doc.AddElem(u"Empty"));
  // Leaving makes Section current again, so Scale is added after it as a sibling and not inside
  // it.
  ASSERT_TRUE(doc.OutOfElem());
  ASSERT_TRUE(doc.AddElem(u"Scale", u"5.000000000000000e-01"));
  ASSERT_TRUE(doc.SetAttrib(u"type", u"float"));
  ASSERT_TRUE(doc.OutOfElem());
}

// The exact output: one tab for each level, a newline after each element and a blank before the
// slash of an empty one. GetInnerMarkup writes the same elements without indentation or that
// blank.
const char16_t kSettingsText[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<MFilerTaggedXml xmlns=\"urn:zelto\">\n"
    u"\t<Count type=\"int\">3</Count>\n"
    u"\t<Section>\n"
    u"\t\t<Name type=\"string\">x &amp; y</Name>\n"
    u"\t\t<Empty />\n"
    u"\t</Section>\n"
    u"\t<Scale type=\"float\">5.000000000000000e-01</Scale>\n"
    u"</MFilerTaggedXml>\n";

TEST(XmlDocumentTest, BuildsAPlainStableDocument) {
  XmlDocument doc;
  BuildSettings(doc);
  EXPECT_EQ(doc.GetDoc(), kSettingsText);

  // Parsing and producing again changes nothing.
  XmlDocument again;
  ASSERT_TRUE(again.SetDoc(kSettingsText));
  EXPECT_EQ(again.GetDoc(), kSettingsText);
}

TEST(XmlDocumentTest, WalksElementsInOrder) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(kSettingsText));
  // After SetDoc the cursor stands before the root, so even the root has to be found before it can
  // be read or entered.
  EXPECT_EQ(doc.GetTagName(), u"");
  EXPECT_FALSE(doc.IntoElem());  // nothing current yet
  EXPECT_FALSE(doc.OutOfElem());  // already at the top
  ASSERT_TRUE(doc.FindElem(u"MFilerTaggedXml"));
  EXPECT_EQ(doc.GetAttrib(u"xmlns"), u"urn:zelto");
  ASSERT_TRUE(doc.IntoElem());

  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Count");
  EXPECT_EQ(doc.GetAttrib(u"type"), u"int");
  EXPECT_EQ(doc.GetAttrib(u"missing"), u"");
  EXPECT_EQ(doc.GetData(), u"3");

  // A search by name skips other elements; a failed one leaves the cursor in place.
  EXPECT_FALSE(doc.FindElem(u"Count"));
  EXPECT_EQ(doc.GetTagName(), u"Count");
  EXPECT_FALSE(doc.FindElem(u"scale"));  // names match exactly
  ASSERT_TRUE(doc.FindElem(u"Scale"));
  EXPECT_FALSE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Scale");
}

TEST(XmlDocumentTest, LeavingAnElementStandsOnItAndReadingGoesOnAfterIt) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(kSettingsText));
  ASSERT_TRUE(doc.FindElem());
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(u"Section"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetData(), u"x & y");
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Empty");
  EXPECT_EQ(doc.GetData(), u"");
  ASSERT_TRUE(doc.IntoElem());  // an empty element can be entered; nothing is inside
  EXPECT_FALSE(doc.FindElem());
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetTagName(), u"Empty");
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetTagName(), u"Section");
  // Continues after Section and not from its first child, so a reader can enter a section, leave
  // it at any point and go on with the next element.
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Scale");
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetTagName(), u"MFilerTaggedXml");
  EXPECT_FALSE(doc.OutOfElem());
}

TEST(XmlDocumentTest, SavedPositionsComeBack) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(kSettingsText));
  ASSERT_TRUE(doc.FindElem());
  ASSERT_TRUE(doc.IntoElem());
  // Saved with nothing current, so after restoring it the next search finds the first child,
  // Count.
  XmlPosition beforeFirst = doc.SavePos();
  ASSERT_TRUE(doc.FindElem(u"Section"));
  XmlPosition onSection = doc.SavePos();
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(u"Name"));

  ASSERT_TRUE(doc.RestorePos(beforeFirst));
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Count");
  ASSERT_TRUE(doc.RestorePos(onSection));
  EXPECT_EQ(doc.GetTagName(), u"Section");
  ASSERT_TRUE(doc.FindElem());
  EXPECT_EQ(doc.GetTagName(), u"Scale");

  // Replacing content or the document voids older positions.
  ASSERT_TRUE(doc.RestorePos(onSection));
  ASSERT_TRUE(doc.SetInnerMarkup(u"<New/>"));
  // This position lies outside the replaced content and is void all the same: any such change
  // voids the positions saved before it.
  EXPECT_FALSE(doc.RestorePos(beforeFirst));
  // Saved after the change and so still valid; only the new document can be what voids it.
  XmlPosition fresh = doc.SavePos();
  ASSERT_TRUE(doc.SetDoc(u"<a/>"));
  EXPECT_FALSE(doc.RestorePos(fresh));
}

TEST(XmlDocumentTest, InnerMarkupRoundTrips) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(kSettingsText));
  ASSERT_TRUE(doc.FindElem());
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(u"Section"));
  const std::u16string inner = doc.GetInnerMarkup();
  EXPECT_EQ(inner, u"<Name type=\"string\">x &amp; y</Name><Empty/>");

  // Embedding it in a new document, as sub-documents travel.
  XmlDocument sub;
  ASSERT_TRUE(sub.AddProcInst(u"xml", u"version=\"1.0\" encoding=\"UTF-8\""));
  ASSERT_TRUE(sub.AddElem(u"MFilerTaggedXml"));
  // The new element stays current, so its markup can be read back or entered straight away.
  ASSERT_TRUE(sub.SetInnerMarkup(inner));
  EXPECT_EQ(sub.GetInnerMarkup(), inner);
  ASSERT_TRUE(sub.IntoElem());
  ASSERT_TRUE(sub.FindElem(u"Name"));
  EXPECT_EQ(sub.GetData(), u"x & y");

  XmlDocument reparsed;
  ASSERT_TRUE(reparsed.SetDoc(sub.GetDoc()));
  ASSERT_TRUE(reparsed.FindElem());
  // GetDoc put line breaks and tabs between the elements, and parsing has to drop them again for
  // the markup to come out equal.
  EXPECT_EQ(reparsed.GetInnerMarkup(), inner);

  // Text alone is markup too; malformed markup changes nothing.
  ASSERT_TRUE(doc.SetInnerMarkup(u"plain &lt;text&gt;"));
  EXPECT_EQ(doc.GetData(), u"plain <text>");
  EXPECT_FALSE(doc.SetInnerMarkup(u"<open>"));
  EXPECT_EQ(doc.GetInnerMarkup(), u"plain &lt;text&gt;");
}

TEST(XmlDocumentTest, TextSurvivesEscapingAndEncoding) {
  // Each text goes through as element content and as an attribute value. Carriage returns are the
  // hard part, since an XML parser turns a literal one into a line feed, and in attributes it
  // turns tabs and line breaks into blanks; they survive only if written as character references.
  // The text of a single blank must not be dropped like the indentation between elements.
  const std::vector<std::u16string> texts = {
      u"a & b < c > d \"q\" 'a' ]]>",
      u"  blanks around  ",
      u" ",
      u"line\r\nbreaks\rand\nmore",
      u"Grüße – ünïcödé 😀",
      u"tab\there",
  };
  for (const std::u16string& text : texts) {
    XmlDocument doc;
    ASSERT_TRUE(doc.AddElem(u"root"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.AddElem(u"value", text));
    ASSERT_TRUE(doc.SetAttrib(u"attr", text));
    XmlDocument read;
    ASSERT_TRUE(read.SetDoc(doc.GetDoc()));
    ASSERT_TRUE(read.FindElem());
    ASSERT_TRUE(read.IntoElem());
    ASSERT_TRUE(read.FindElem(u"value"));
    EXPECT_EQ(read.GetData(), text);
    EXPECT_EQ(read.GetAttrib(u"attr"), text);
  }
}

TEST(XmlDocumentTest, IndentingLeavesMixedContentAlone) {
  // Here blanks next to the inner element are part of the text, so an added line break or tab
  // would change the content.
  const char16_t text[] = u"<r><m>one <b>two</b> three</m></r>";
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(text));
  XmlDocument again;
  ASSERT_TRUE(again.SetDoc(doc.GetDoc()));
  ASSERT_TRUE(again.FindElem());
  EXPECT_EQ(again.GetInnerMarkup(), u"<m>one <b>two</b> three</m>");
}

TEST(XmlDocumentTest, ReadsEntitiesReferencesAndCdata) {
  XmlDocument doc;
  // The leading byte order mark is skipped. Named, decimal and hexadecimal references and the
  // CDATA section all join into one text, and 1F600 becomes a surrogate pair.
  ASSERT_TRUE(doc.SetDoc(
      u"\uFEFF<r a=\"&lt;&amp;&quot;\">&amp;&lt;&gt;&apos;&quot;&#233;&#x1F600;<![CDATA[<raw>]]></r>"));
  ASSERT_TRUE(doc.FindElem(u"r"));
  EXPECT_EQ(doc.GetAttrib(u"a"), u"<&\"");
  EXPECT_EQ(doc.GetData(), u"&<>'\"é😀<raw>");
}

TEST(XmlDocumentTest, MalformedTextIsRefused) {
  const std::vector<std::u16string> bad = {
      u"", u"   ", u"not xml", u"<a>", u"<a></b>", u"<a/><b/>", u"<a b=\"1></a>", u"<a><b></a></b>",
      u"<?xml version=\"1.0\"?>",
  };
  for (const std::u16string& text : bad) {
    XmlDocument doc;
    // Loaded first to show that a refused text also discards the old document, whereas refused
    // inner markup leaves the content alone.
    ASSERT_TRUE(doc.SetDoc(u"<old/>"));
    EXPECT_FALSE(doc.SetDoc(text)) << std::string(text.begin(), text.end());
    EXPECT_EQ(doc.GetDoc(), u"");
    EXPECT_FALSE(doc.FindElem());
  }
}

TEST(XmlDocumentTest, DocumentTypeDeclarationsAreNotExpanded) {
  XmlDocument doc;
  // The document is accepted, but its external entity must not be read in: that file has a line
  // starting with "root:", which would then turn up in the data.
  ASSERT_TRUE(doc.SetDoc(u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"));
  ASSERT_TRUE(doc.FindElem(u"r"));
  EXPECT_EQ(doc.GetData().find(u"root:"), std::u16string::npos);
}

TEST(XmlDocumentTest, ReadsDocumentsWithoutDeclaration) {
  XmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(u"<r><v type=\"bool\">1</v></r>"));
  ASSERT_TRUE(doc.FindElem(u"r"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(u"v"));
  EXPECT_EQ(doc.GetData(), u"1");
}

TEST(XmlDocumentTest, AddingRespectsTheCursorAndRefusesWhatIsNotXml) {
  XmlDocument doc;
  ASSERT_TRUE(doc.AddElem(u"r"));
  EXPECT_FALSE(doc.AddElem(u"second"));  // one root only
  EXPECT_FALSE(doc.AddProcInst(u"xml", u"version=\"1.0\""));  // the declaration comes first
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.AddElem(u"a"));
  ASSERT_TRUE(doc.AddElem(u"c"));
  // Back to "a": the next element goes right after it.
  ASSERT_TRUE(doc.OutOfElem());
  // Entering again puts the cursor before the first child; a search from "c" would only look at
  // what follows it.
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(u"a"));
  ASSERT_TRUE(doc.AddElem(u"b"));
  EXPECT_EQ(doc.GetTagName(), u"b");
  // The instruction goes in after the current element but does not become current, which is why it
  // ends up between "b" and "c" while "b" can still be worked on.
  ASSERT_TRUE(doc.AddProcInst(u"note", u"kept"));
  EXPECT_EQ(doc.GetTagName(), u"b");
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetInnerMarkup(), u"<a/><b/><?note kept?><c/>");

  ASSERT_TRUE(doc.IntoElem());
  // With an element current, a refused attribute can only be due to its name.
  ASSERT_TRUE(doc.FindElem(u"c"));
  for (const char16_t* name : {u"", u"a b", u"1a", u"-a", u"a<b", u"a\"b", u"a/b"}) {
    EXPECT_FALSE(doc.AddElem(name)) << "element";
    EXPECT_FALSE(doc.SetAttrib(name, u"v")) << "attribute";
    EXPECT_FALSE(doc.AddProcInst(name, u"v")) << "instruction";
  }
  // The data would close the instruction at its own "?>" and leave the rest as stray text. The
  // next line's target is refused because XML reserves that name in any mix of upper and lower
  // case.
  EXPECT_FALSE(doc.AddProcInst(u"p", u"ends ?> early"));
  EXPECT_FALSE(doc.AddProcInst(u"XML", u"version=\"1.0\""));
  EXPECT_TRUE(doc.AddElem(u"ns:élément_1.x-y"));

  XmlDocument empty;
  EXPECT_FALSE(empty.SetAttrib(u"a", u"v"));  // no current element
  EXPECT_FALSE(empty.SetInnerMarkup(u"<a/>"));
  EXPECT_EQ(empty.GetData(), u"");
  EXPECT_EQ(empty.GetInnerMarkup(), u"");
}

}  // namespace
}  // namespace Platform
