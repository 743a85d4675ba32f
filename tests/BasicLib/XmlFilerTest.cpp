// The XML tagged filers: document format, order-dependent reading, conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <string>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

// Doc and several literal documents below spell this name out, so they have to change together
// with it.
const char16_t* const kRoot = u"MFilerTaggedXml";

MString DocumentOf(const MOutFilerTaggedXml& writer) {
  MString document;
  EXPECT_TRUE(writer.GetDocument(&document));
  return document;
}

// A document with the declaration and the root holding `content`.
MString Doc(const std::u16string& content) {
  // The content goes in as raw markup and is not escaped, so callers can pass whole elements and
  // must escape special characters in text themselves.
  return MString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml>" + content +
                 u"</MFilerTaggedXml>");
}

// Type attribute and text of one element after parsing, so expected texts are given unescaped.
struct WrittenElement {
  std::u16string type;
  std::u16string text;
  bool hasType = false;
};

// The first element named `tag` inside the root, as the document kit sees it.
WrittenElement ElementOf(const MString& document, const char16_t* tag) {
  Platform::XmlDocument xml;
  WrittenElement element;
  // The order matters: the root has to be found and entered before the tag search can look at its
  // children. The && chain stops at the first step that fails.
  if (!xml.SetDoc(document.Str()) || !xml.FindElem(kRoot) || !xml.IntoElem() || !xml.FindElem(tag)) {
    // ADD_FAILURE records the failure without leaving the test. The empty element returned here
    // then fails the caller's comparisons too.
    ADD_FAILURE() << "no element " << Platform::Utf16ToUtf8(tag);
    return element;
  }
  element.type = xml.GetAttrib(u"type");
  element.text = xml.GetData();
  return element;
}

// One write call with the type and text it must produce. Each write has to use the tag V, because
// the loops look up that element.
struct FormatCase {
  const char* name;
  std::function<bool(MOutFilerTaggedXml&)> write;
  const char16_t* type;
  const char16_t* text;
};

TEST(MOutFilerTaggedXml, ValueElementsCarryTypeAndCLocaleText) {
  // The type attribute names a family and not a width: float and double share one name, as do
  // short and int, and ushort and uint. Doubles get fifteen decimals, floats eight. The byte 0xE9
  // is -23 as a signed char and must still come out as U+00E9, so it is widened by its unsigned
  // value. The int minimum is spelled as a difference because 2147483648 does not fit an int
  // literal.
  const FormatCase cases[] = {
      {"double one", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", 1.0); }, u"float",
       u"1.000000000000000e+00"},
      {"double half", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", 0.5); }, u"float",
       u"5.000000000000000e-01"},
      {"float", [](MOutFilerTaggedXml& w) { return w.WriteFloat(u"V", 1234.5f); }, u"float",
       u"1.23450000e+03"},
      {"bool true", [](MOutFilerTaggedXml& w) { return w.WriteBool(u"V", true); }, u"bool", u"1"},
      {"bool false", [](MOutFilerTaggedXml& w) { return w.WriteBool(u"V", false); }, u"bool", u"0"},
      {"byte", [](MOutFilerTaggedXml& w) { return w.WriteByte(u"V", 200); }, u"byte", u"200"},
      {"ushort", [](MOutFilerTaggedXml& w) { return w.WriteUShort(u"V", 65534); }, u"uint", u"65534"},
      {"short", [](MOutFilerTaggedXml& w) { return w.WriteShort(u"V", -2); }, u"int", u"-2"},
      {"uint", [](MOutFilerTaggedXml& w) { return w.WriteUInt(u"V", 4294967295u); }, u"uint",
       u"4294967295"},
      {"int", [](MOutFilerTaggedXml& w) { return w.WriteInt(u"V", -2147483647 - 1); }, u"int",
       u"-2147483648"},
      {"char", [](MOutFilerTaggedXml& w) { return w.WriteChar(u"V", 'A'); }, u"char", u"A"},
      {"char widened", [](MOutFilerTaggedXml& w) { return w.WriteChar(u"V", static_cast<signed char>(0xE9)); },
       u"char", u"\u00E9"},
      {"string", [](MOutFilerTaggedXml& w) { return w.WriteString(u"V", u"a<b & \"c\" \u00FC"); },
       u"string", u"a<b & \"c\" \u00FC"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new writer for each case keeps V unique in its document; ElementOf returns the first match
    // only.
    MOutFilerTaggedXml writer(kRoot, nullptr);
    ASSERT_TRUE(c.write(writer));
    const WrittenElement element = ElementOf(DocumentOf(writer), u"V");
    EXPECT_EQ(element.type, std::u16string(c.type));
    EXPECT_EQ(element.text, std::u16string(c.text));
  }
}

TEST(MOutFilerTaggedXml, DocumentHasDeclarationRootAndNamespace) {
  MOutFilerTaggedXml writer(u"Settings", u"urn:zelto:settings");
  ASSERT_TRUE(writer.IntoElem(u"Section"));
  ASSERT_TRUE(writer.OutOfElem());
  const std::u16string text = DocumentOf(writer).Str();
  // With start position 0, rfind can match only at the very beginning, so this tests for a prefix
  // without searching the whole text.
  EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

  Platform::XmlDocument xml;
  ASSERT_TRUE(xml.SetDoc(text));
  ASSERT_TRUE(xml.FindElem(u"Settings"));
  // The second constructor argument becomes the xmlns attribute of the root; the null passed
  // elsewhere in this file asks for none.
  EXPECT_EQ(xml.GetAttrib(u"xmlns"), u"urn:zelto:settings");
  ASSERT_TRUE(xml.IntoElem());
  ASSERT_TRUE(xml.FindElem(u"Section"));
  EXPECT_EQ(xml.GetAttrib(u"type"), u"");  // sections carry no type
}

TEST(MOutFilerTaggedXml, WithoutDocumentEverythingFails) {
  // The blanks make this an invalid element name, so no document comes into being. The constructor
  // does not report that; every later call returns false instead.
  MOutFilerTaggedXml writer(u"not a name", nullptr);
  MString document(u"unchanged");
  EXPECT_FALSE(writer.GetDocument(&document));
  EXPECT_FALSE(writer.WriteInt(u"A", 1));
  EXPECT_FALSE(writer.IntoElem(u"S"));
  EXPECT_FALSE(writer.OutOfElem());
  MOutFilerTaggedXml good(kRoot, nullptr);
  // A null target is refused even when the writer has a usable document.
  EXPECT_FALSE(good.GetDocument(nullptr));
}

TEST(MInFilerTaggedXml, ReadsBackEveryTypeInWritingOrder) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  // U+1D11E lies outside the Basic Multilingual Plane and takes a surrogate pair in UTF-16, so
  // this also covers characters of two code units.
  ASSERT_TRUE(writer.WriteString(u"S", u"text \u00FC\U0001D11E"));
  ASSERT_TRUE(writer.WriteChar(u"C", 'x'));
  ASSERT_TRUE(writer.WriteDouble(u"D", 0.1));
  ASSERT_TRUE(writer.WriteFloat(u"F", 1.1f));
  ASSERT_TRUE(writer.WriteBool(u"B", true));
  ASSERT_TRUE(writer.WriteByte(u"Y", 255));
  ASSERT_TRUE(writer.WriteUShort(u"US", 65535));
  ASSERT_TRUE(writer.WriteShort(u"SS", -32768));
  ASSERT_TRUE(writer.IntoElem(u"Section"));
  // 4000000000 is above the int32 maximum and would not survive a signed conversion. The byte,
  // ushort and short values likewise sit at the limits of their types.
  ASSERT_TRUE(writer.WriteUInt(u"UI", 4000000000u));
  ASSERT_TRUE(writer.OutOfElem());
  ASSERT_TRUE(writer.WriteInt(u"I", -123456));

  // The reads below repeat the order of the writes, including entering and leaving the section,
  // because a value read looks only at the next element.
  MInFilerTaggedXml reader(DocumentOf(writer), kRoot, nullptr);
  MString s;
  signed char c = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  uint8_t y = 0;
  uint16_t us = 0;
  int16_t ss = 0;
  uint32_t ui = 0;
  int32_t i = 0;
  EXPECT_TRUE(reader.ReadString(u"S", s, MString()));
  EXPECT_TRUE(reader.ReadChar(u"C", c, 0));
  EXPECT_TRUE(reader.ReadDouble(u"D", d, 0));
  EXPECT_TRUE(reader.ReadFloat(u"F", f, 0));
  EXPECT_TRUE(reader.ReadBool(u"B", b, false));
  EXPECT_TRUE(reader.ReadByte(u"Y", y, 0));
  EXPECT_TRUE(reader.ReadUShort(u"US", us, 0));
  EXPECT_TRUE(reader.ReadShort(u"SS", ss, 0));
  ASSERT_TRUE(reader.IntoElem(u"Section"));
  EXPECT_TRUE(reader.ReadUInt(u"UI", ui, 0));
  ASSERT_TRUE(reader.OutOfElem());
  EXPECT_TRUE(reader.ReadInt(u"I", i, 0));

  EXPECT_EQ(s, MString(u"text \u00FC\U0001D11E"));
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(d, 0.1);  // fifteen decimals carry a double bit for bit
  // Eight decimals give nine significant digits, which is enough to identify any finite float
  // exactly.
  EXPECT_EQ(f, 1.1f);
  EXPECT_TRUE(b);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(ss, -32768);
  EXPECT_EQ(ui, 4000000000u);
  EXPECT_EQ(i, -123456);
}

// Matching goes by tag and type name, and the text is then converted to the requested width. A
// value may therefore be written as a short and later read as an int, or written as a double and
// read as a float.
TEST(MInFilerTaggedXml, SharedTypeNamesReadAsEachOther) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  ASSERT_TRUE(writer.WriteDouble(u"D", 1.0));
  ASSERT_TRUE(writer.WriteShort(u"S", -2));
  ASSERT_TRUE(writer.WriteUShort(u"U", 65534));
  MInFilerTaggedXml reader(DocumentOf(writer), kRoot, nullptr);
  float f = 0;
  int32_t i = 0;
  uint32_t u = 0;
  EXPECT_TRUE(reader.ReadFloat(u"D", f, 0));
  EXPECT_EQ(f, 1.0f);
  EXPECT_TRUE(reader.ReadInt(u"S", i, 0));
  EXPECT_EQ(i, -2);
  EXPECT_TRUE(reader.ReadUInt(u"U", u, 0));
  EXPECT_EQ(u, 65534u);
}

TEST(MInFilerTaggedXml, WrongTypeDoesNotMatchAndKeepsThePosition) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  ASSERT_TRUE(writer.WriteInt(u"A", 7));
  MInFilerTaggedXml reader(DocumentOf(writer), kRoot, nullptr);
  uint32_t u = 0;
  // The element says int, and int and uint are different names, so the tag alone is no match. The
  // default 99 is stored and the reader stays in front of A, which the next read then finds.
  EXPECT_FALSE(reader.ReadUInt(u"A", u, 99));
  EXPECT_EQ(u, 99u);
  int32_t i = 0;
  EXPECT_TRUE(reader.ReadInt(u"A", i, 0));
  EXPECT_EQ(i, 7);
}

TEST(MInFilerTaggedXml, MissingValueYieldsDefaultWithoutDisturbingLaterReads) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  ASSERT_TRUE(writer.WriteInt(u"A", 1));
  ASSERT_TRUE(writer.WriteInt(u"C", 3));
  MInFilerTaggedXml reader(DocumentOf(writer), kRoot, nullptr);
  int32_t a = 0, b = 0, c = 0;
  EXPECT_TRUE(reader.ReadInt(u"A", a, -1));
  // The next element is C, so the read of B stops there, hands out -2 and does not move. That lets
  // a reader ask for values an older document lacks.
  EXPECT_FALSE(reader.ReadInt(u"B", b, -2));  // added in a later version
  EXPECT_TRUE(reader.ReadInt(u"C", c, -3));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 3);
  // A failed read still assigns: c held 3 and now takes the default -4.
  EXPECT_FALSE(reader.ReadInt(u"D", c, -4));  // past the end
  EXPECT_EQ(c, -4);
}

// Two kinds of lookup are compared: a value read tests only the next element, while IntoElem
// searches forward through its siblings.
TEST(MInFilerTaggedXml, UnexpectedElementBlocksValueReadsButNotSectionSearch) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  ASSERT_TRUE(writer.WriteInt(u"A", 1));
  ASSERT_TRUE(writer.WriteInt(u"X", 9));
  ASSERT_TRUE(writer.WriteInt(u"B", 2));
  ASSERT_TRUE(writer.IntoElem(u"Sec"));
  ASSERT_TRUE(writer.WriteInt(u"In", 5));
  ASSERT_TRUE(writer.OutOfElem());
  ASSERT_TRUE(writer.WriteInt(u"After", 6));
  const MString document = DocumentOf(writer);

  MInFilerTaggedXml reader(document, kRoot, nullptr);
  int32_t value = 0;
  ASSERT_TRUE(reader.ReadInt(u"A", value, 0));
  // After A the next element is X. B does exist further on, but a value read does not skip ahead
  // to it.
  EXPECT_FALSE(reader.ReadInt(u"B", value, -1));
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(reader.ReadInt(u"B", value, -1));  // still blocked by X
  ASSERT_TRUE(reader.IntoElem(u"Sec"));            // the search skips X and B
  EXPECT_TRUE(reader.ReadInt(u"In", value, 0));
  EXPECT_EQ(value, 5);
  // Leaving the section puts the reader behind Sec in the parent, so After is the next element.
  ASSERT_TRUE(reader.OutOfElem());
  EXPECT_TRUE(reader.ReadInt(u"After", value, 0));
  EXPECT_EQ(value, 6);

  // A value element of the section's name is not a section.
  MInFilerTaggedXml typed(document, kRoot, nullptr);
  EXPECT_FALSE(typed.IntoElem(u"B"));
  EXPECT_TRUE(typed.ReadInt(u"A", value, 0));  // a failed search keeps the position
}

// The value is an int64_t so that one table can hold both the uint32 maximum and the int32
// minimum.
struct ConversionCase {
  const char* name;
  const char16_t* element;
  std::function<bool(MInFilerTaggedXml&, int64_t&)> read;
  bool ok;
  int64_t value;
};

// Wraps a typed read method in one common signature so that the table can mix them. N has to be
// named by the caller because it cannot be deduced; R is deduced from the method pointer.
template <class N, class R>
std::function<bool(MInFilerTaggedXml&, int64_t&)> Reader(R read) {
  return [read](MInFilerTaggedXml& in, int64_t& out) {
    N value{};
    // The default is N{}, which is why failing rows in the table expect 0.
    const bool ok = (in.*read)(u"V", value, N{});
    out = static_cast<int64_t>(value);
    return ok;
  };
}

// Number text may begin with blanks and one sign, then needs at least one ASCII digit. Conversion
// ends at the first other character: "1,234" gives 1, "0x1F" gives 0 and "  42abc" gives 42. A
// blank after the sign, a second sign, or an Arabic-Indic or fullwidth digit in first place leaves
// no digits, and the read fails. Leading zeros do not count against the range, however many there
// are.
TEST(MInFilerTaggedXml, ConversionsOfElementText) {
  const auto readBool = Reader<bool>(&MInFilerTaggedXml::ReadBool);
  const auto readByte = Reader<uint8_t>(&MInFilerTaggedXml::ReadByte);
  const auto readUShort = Reader<uint16_t>(&MInFilerTaggedXml::ReadUShort);
  const auto readShort = Reader<int16_t>(&MInFilerTaggedXml::ReadShort);
  const auto readUInt = Reader<uint32_t>(&MInFilerTaggedXml::ReadUInt);
  const auto readInt = Reader<int32_t>(&MInFilerTaggedXml::ReadInt);
  const auto readChar = Reader<signed char>(&MInFilerTaggedXml::ReadChar);
  // Values out of range fail instead of wrapping, but the limit for byte and bool is that of 16
  // bits. So byte 300 passes and keeps its low eight bits, 300 - 256 = 44, while 70000 fails; bool
  // 7 is true and bool 65536 fails. For unsigned types "-0" is accepted because its value is zero,
  // and "-1" is refused.
  const ConversionCase cases[] = {
      {"bool 7", u"<V type=\"bool\">7</V>", readBool, true, 1},
      {"bool 0", u"<V type=\"bool\">0</V>", readBool, true, 0},
      {"bool text", u"<V type=\"bool\">true</V>", readBool, false, 0},
      {"byte 300", u"<V type=\"byte\">300</V>", readByte, true, 44},
      {"byte 70000", u"<V type=\"byte\">70000</V>", readByte, false, 0},
      {"ushort 65535", u"<V type=\"uint\">65535</V>", readUShort, true, 65535},
      {"ushort 65536", u"<V type=\"uint\">65536</V>", readUShort, false, 0},
      {"ushort negative", u"<V type=\"uint\">-1</V>", readUShort, false, 0},
      {"ushort minus zero", u"<V type=\"uint\">-0</V>", readUShort, true, 0},
      {"byte negative", u"<V type=\"byte\">-1</V>", readByte, false, 0},
      {"bool negative", u"<V type=\"bool\">-1</V>", readBool, false, 0},
      {"short -32769", u"<V type=\"int\">-32769</V>", readShort, false, 0},
      {"short 32767", u"<V type=\"int\">32767</V>", readShort, true, 32767},
      {"uint max", u"<V type=\"uint\">4294967295</V>", readUInt, true, 4294967295LL},
      {"uint too large", u"<V type=\"uint\">4294967296</V>", readUInt, false, 0},
      {"uint negative", u"<V type=\"uint\">-1</V>", readUInt, false, 0},
      {"uint far too large", u"<V type=\"uint\">99999999999999999999</V>", readUInt, false, 0},
      {"int min", u"<V type=\"int\">-2147483648</V>", readInt, true, -2147483648LL},
      {"int too small", u"<V type=\"int\">-2147483649</V>", readInt, false, 0},
      {"int blanks and tail", u"<V type=\"int\">  42abc</V>", readInt, true, 42},
      {"int plus", u"<V type=\"int\">+17</V>", readInt, true, 17},
      {"int no digits", u"<V type=\"int\">abc</V>", readInt, false, 0},
      {"int empty", u"<V type=\"int\"></V>", readInt, false, 0},
      {"int grouped", u"<V type=\"int\">1,234</V>", readInt, true, 1},
      {"int too large", u"<V type=\"int\">2147483648</V>", readInt, false, 0},
      {"char after blanks", u"<V type=\"char\">  q</V>", readChar, true, 'q'},
      {"char blank only", u"<V type=\"char\">   </V>", readChar, false, 0},
      {"no type", u"<V>5</V>", readInt, false, 0},
      {"empty type", u"<V type=\"\">5</V>", readInt, false, 0},
      {"other tag", u"<W type=\"int\">5</W>", readInt, false, 0},
      {"tag case", u"<v type=\"int\">5</v>", readInt, false, 0},
      // Plain digits and everything else must read alike, whichever way they are read.
      {"int leading zeros", u"<V type=\"int\">007</V>", readInt, true, 7},
      {"int sign only", u"<V type=\"int\">-</V>", readInt, false, 0},
      {"int two signs", u"<V type=\"int\">+-1</V>", readInt, false, 0},
      {"int sign then blank", u"<V type=\"int\">- 1</V>", readInt, false, 0},
      {"int line feed first", u"<V type=\"int\">\n-12</V>", readInt, true, -12},
      {"int forty digits", u"<V type=\"int\">0000000000000000000000000000000000000012</V>", readInt, true, 12},
      {"int forty digits too large", u"<V type=\"int\">1000000000000000000000000000000000000000</V>", readInt,
       false, 0},
      {"int arabic-indic digit", u"<V type=\"int\">\u0663</V>", readInt, false, 0},
      {"int fullwidth digit", u"<V type=\"int\">\uFF11</V>", readInt, false, 0},
      {"int digit then fullwidth", u"<V type=\"int\">4\uFF11</V>", readInt, true, 4},
      {"int hexadecimal", u"<V type=\"int\">0x1F</V>", readInt, true, 0},
      {"uint plus", u"<V type=\"uint\">+4294967295</V>", readUInt, true, 4294967295LL},
      {"bool plus one", u"<V type=\"bool\">+1</V>", readBool, true, 1},
      {"bool 65536", u"<V type=\"bool\">65536</V>", readBool, false, 0},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own reader because a matched element is passed even when its text does
    // not convert.
    MInFilerTaggedXml reader(Doc(c.element), kRoot, nullptr);
    int64_t value = -1;
    EXPECT_EQ(c.read(reader, value), c.ok);
    EXPECT_EQ(value, c.value);  // the default (0) when the read failed
  }
}

// Tag and type of A match, so the element counts as consumed although "x" is no number. A type
// mismatch, by contrast, leaves the reader where it was.
TEST(MInFilerTaggedXml, UnconvertibleMatchedElementIsPassed) {
  MInFilerTaggedXml reader(Doc(u"<A type=\"int\">x</A><B type=\"int\">2</B>"), kRoot, nullptr);
  int32_t value = 0;
  EXPECT_FALSE(reader.ReadInt(u"A", value, -1));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(reader.ReadInt(u"B", value, 0));
  EXPECT_EQ(value, 2);
}

TEST(MInFilerTaggedXml, FloatingPointTextAndSpecialValues) {
  // A reads up to the first character that cannot continue the number. B is too large for a double
  // and becomes infinity, which counts as success. D is ten times the float maximum: finite as a
  // double, infinite once narrowed to float.
  MInFilerTaggedXml reader(Doc(u"<A type=\"float\">2.5e-3xyz</A><B type=\"float\">1e999</B>"
                               u"<C type=\"float\">abc</C><D type=\"float\">3.4028234663852886e+39</D>"),
                           kRoot, nullptr);
  double d = 0;
  EXPECT_TRUE(reader.ReadDouble(u"A", d, 0));
  EXPECT_EQ(d, 2.5e-3);
  EXPECT_TRUE(reader.ReadDouble(u"B", d, 0));
  EXPECT_TRUE(std::isinf(d));
  // Without any digits the read fails, and the default 7.0 replaces the infinity left in d by the
  // read before.
  EXPECT_FALSE(reader.ReadDouble(u"C", d, 7.0));
  EXPECT_EQ(d, 7.0);
  float f = 0;
  EXPECT_TRUE(reader.ReadFloat(u"D", f, 0));
  EXPECT_TRUE(std::isinf(f));
}

struct DoubleCase {
  const char* name;
  const char16_t* text;
  bool ok;
  double value;  // compared bit for bit, so that the sign of a zero counts
};

TEST(MInFilerTaggedXml, FloatingPointTextReadsAsTheRuntimeConversionReadsIt) {
  const double inf = std::numeric_limits<double>::infinity();
  // The double maximum printed with fifteen decimals is rounded up to 1.797693134862316e+308,
  // which lies more than half a step above the maximum and so reads as infinity. 9007199254740993
  // is 2^53 + 1, halfway between two doubles, and goes to the even one, 2^53. Infinity is accepted
  // all lower case or all upper case but not mixed, and in the 1.#INF form only after the number
  // 1; "2.#INF" is just 2. Overflow and underflow both count as successful reads.
  const DoubleCase cases[] = {
      {"written form", u"1.234500000000000e+03", true, 1234.5},
      {"negative zero", u"-0", true, -0.0},
      {"negative zero written", u"-0.000000000000000e+00", true, -0.0},
      {"smallest subnormal", u"4.940656458412465e-324", true, 4.940656458412465e-324},
      {"largest", u"1.7976931348623157e+308", true, std::numeric_limits<double>::max()},
      {"largest as written rounds past it", u"1.797693134862316e+308", true, inf},
      {"overflow", u"1e400", true, inf},
      {"negative overflow", u"-1e400", true, -inf},
      {"underflow", u"1e-400", true, 0.0},
      {"rounds to nearest even", u"9007199254740993", true, 9007199254740992.0},
      {"exponent without digits", u"1e", true, 1.0},
      {"trailing point", u"7.", true, 7.0},
      {"leading point", u".25", true, 0.25},
      {"leading blanks", u"  2.5", true, 2.5},
      {"plus", u"+2.5", true, 2.5},
      {"hexadecimal stops at x", u"0x10", true, 0.0},
      {"comma stops", u"1,5", true, 1.0},
      {"infinity spelled out", u"-infinity", true, -inf},
      {"infinity upper case", u"INF", true, inf},
      {"infinity mixed case", u"Inf", false, 0.0},
      {"runtime infinity", u"1.#INF00", true, inf},
      {"runtime negative infinity", u"-1.#INF00", true, -inf},
      {"hash after other number", u"2.#INF", true, 2.0},
      {"minus only", u"-", false, 0.0},
      {"non-ASCII digit", u"\u0663", false, 0.0},
      {"number then non-ASCII", u"3.5\u00B0", true, 3.5},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.name);
    MInFilerTaggedXml reader(Doc(u"<V type=\"float\">" + std::u16string(c.text) + u"</V>"), kRoot, nullptr);
    // Failing rows expect 0.0, so starting from 99.0 shows that a failed read really stores the
    // default.
    double value = 99.0;
    EXPECT_EQ(reader.ReadDouble(u"V", value, 0.0), c.ok);
    EXPECT_EQ(std::memcmp(&value, &c.value, sizeof value), 0) << value;
  }
  // NaN has many bit patterns and is unequal even to itself, so these texts are checked with isnan
  // instead of in the table above.
  for (const char16_t* text : {u"nan", u"NAN", u"-1.#IND", u"1.#QNAN"}) {
    MInFilerTaggedXml reader(Doc(u"<V type=\"float\">" + std::u16string(text) + u"</V>"), kRoot, nullptr);
    double value = 0.0;
    EXPECT_TRUE(reader.ReadDouble(u"V", value, 0.0)) << Platform::Utf16ToUtf8(text);
    EXPECT_TRUE(std::isnan(value)) << Platform::Utf16ToUtf8(text);
  }
}

TEST(MOutFilerTaggedXml, SpecialAndExtremeNumbersAsTheCPrintfWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  // 1125899906842624.5 is 2^50 + 0.5 and exact in a double. Its last digit is dropped as a tie,
  // and the even 4 before it stays. The float 0.1f is really about 0.10000000149, which nine
  // significant digits show as 1.00000001e-01. The signs of zero and of NaN are both kept in the
  // text.
  const FormatCase cases[] = {
      {"negative zero", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", -0.0); }, u"float",
       u"-0.000000000000000e+00"},
      {"largest", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", std::numeric_limits<double>::max()); },
       u"float", u"1.797693134862316e+308"},
      {"smallest subnormal",
       [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", std::numeric_limits<double>::denorm_min()); },
       u"float", u"4.940656458412465e-324"},
      {"tie to even", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", 1125899906842624.5); }, u"float",
       u"1.125899906842624e+15"},
      {"infinity", [=](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", inf); }, u"float", u"inf"},
      {"negative infinity", [=](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", -inf); }, u"float", u"-inf"},
      {"nan", [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", std::numeric_limits<double>::quiet_NaN()); },
       u"float", u"nan"},
      {"negative nan",
       [](MOutFilerTaggedXml& w) { return w.WriteDouble(u"V", -std::numeric_limits<double>::quiet_NaN()); },
       u"float", u"-nan"},
      {"float largest", [](MOutFilerTaggedXml& w) { return w.WriteFloat(u"V", std::numeric_limits<float>::max()); },
       u"float", u"3.40282347e+38"},
      {"float tenth", [](MOutFilerTaggedXml& w) { return w.WriteFloat(u"V", 0.1f); }, u"float", u"1.00000001e-01"},
      {"short minimum", [](MOutFilerTaggedXml& w) { return w.WriteShort(u"V", -32768); }, u"int", u"-32768"},
      {"byte zero", [](MOutFilerTaggedXml& w) { return w.WriteByte(u"V", 0); }, u"byte", u"0"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    MOutFilerTaggedXml writer(kRoot, nullptr);
    ASSERT_TRUE(c.write(writer));
    const WrittenElement element = ElementOf(DocumentOf(writer), u"V");
    EXPECT_EQ(element.type, std::u16string(c.type));
    EXPECT_EQ(element.text, std::u16string(c.text));
  }
}

TEST(MInFilerTaggedXml, NamespaceMustMatchExactly) {
  MOutFilerTaggedXml writer(kRoot, u"urn:zelto:a");
  ASSERT_TRUE(writer.WriteInt(u"A", 1));
  ASSERT_TRUE(writer.IntoElem(u"S"));
  ASSERT_TRUE(writer.OutOfElem());
  const MString document = DocumentOf(writer);

  // The comparison is case-sensitive. A null or empty namespace means that the reader does not
  // check at all, so it also accepts a document that has one.
  struct {
    const char16_t* xmlns;
    bool reads;
  } const cases[] = {{u"urn:zelto:a", true}, {u"URN:ZELTO:A", false}, {u"urn:zelto:b", false},
                     {nullptr, true}, {u"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xmlns == nullptr ? "null" : Platform::Utf16ToUtf8(c.xmlns));
    MInFilerTaggedXml reader(document, kRoot, c.xmlns);
    int32_t value = 0;
    // A mismatch closes the whole document to the reader: neither the value nor the section can be
    // reached, and the value read gives its default.
    EXPECT_EQ(reader.ReadInt(u"A", value, -1), c.reads);
    EXPECT_EQ(reader.IntoElem(u"S"), c.reads);
  }

  // A document without xmlns does not satisfy a reader that asks for one.
  MInFilerTaggedXml strict(Doc(u"<A type=\"int\">1</A>"), kRoot, u"urn:zelto:a");
  int32_t value = 0;
  EXPECT_FALSE(strict.ReadInt(u"A", value, -1));
}

TEST(MInFilerTaggedXml, UnusableDocumentsFailEveryRead) {
  // The constructor accepts all of these without complaint, and the problem shows only in the
  // result of each call. The last text differs from the expected root merely in case, so the root
  // name has to match exactly.
  const MString documents[] = {
      u"",
      u"<MFilerTaggedXml><A type=\"int\">1</A>",  // not closed
      u"<Other><A type=\"int\">1</A></Other>",     // another root
      u"<mfilertaggedxml><A type=\"int\">1</A></mfilertaggedxml>",
  };
  for (const MString& document : documents) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(document.Str()));
    MInFilerTaggedXml reader(document, kRoot, nullptr);
    int32_t value = 0;
    // Starting with text in it shows that a failed ReadSubDocument clears its target.
    MString text(u"x");
    EXPECT_FALSE(reader.ReadInt(u"A", value, -1));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(reader.IntoElem(u"A"));
    EXPECT_FALSE(reader.OutOfElem());
    EXPECT_FALSE(reader.ReadSubDocument(u"A", text));
    EXPECT_TRUE(text.IsEmpty());
  }
}

TEST(MInFilerTaggedXml, DocumentWithoutDeclarationReads) {
  // The entity &amp; has to arrive decoded as a single ampersand.
  MInFilerTaggedXml reader(u"<MFilerTaggedXml><A type=\"string\">a &amp; b</A></MFilerTaggedXml>", kRoot,
                           nullptr);
  MString text;
  EXPECT_TRUE(reader.ReadString(u"A", text, MString()));
  EXPECT_EQ(text, MString(u"a & b"));
}

TEST(XmlFilers, SubDocumentRoundTrip) {
  // The embedded text is a complete document with its own declaration and root. Only the children
  // of that root are carried over; its name and its attributes are dropped.
  const MString embedded(
      u"<?xml version=\"1.0\"?><Properties version=\"2\"><X type=\"int\">5</X>"
      u"<Inner><Y type=\"string\">y</Y></Inner></Properties>");
  MOutFilerTaggedXml writer(kRoot, nullptr);
  ASSERT_TRUE(writer.WriteInt(u"Before", 1));
  ASSERT_TRUE(writer.WriteSubDocument(u"Sub", embedded));
  ASSERT_TRUE(writer.WriteInt(u"After", 2));
  // Text that is malformed or empty is refused, and the writer can still be used: the write of
  // Empty after it succeeds.
  EXPECT_FALSE(writer.WriteSubDocument(u"Bad", u"<not closed"));
  EXPECT_FALSE(writer.WriteSubDocument(u"Bad", u""));
  ASSERT_TRUE(writer.WriteSubDocument(u"Empty", u"<E/>"));

  MInFilerTaggedXml reader(DocumentOf(writer), kRoot, nullptr);
  MString sub;
  // Unlike a value read, this call searches forward for its element, as IntoElem does.
  ASSERT_TRUE(reader.ReadSubDocument(u"Sub", sub));  // skips "Before"
  int32_t value = 0;
  EXPECT_TRUE(reader.ReadInt(u"After", value, 0));  // the position rests on the found element

  Platform::XmlDocument xml;
  ASSERT_TRUE(xml.SetDoc(sub.Str()));
  ASSERT_TRUE(xml.FindElem());
  // The result is a full document again, under the root name of the reader and not the embedded
  // name Properties. That is why a second reader can open it with kRoot.
  EXPECT_EQ(xml.GetTagName(), u"MFilerTaggedXml");
  EXPECT_EQ(xml.GetAttrib(u"version"), u"");  // the embedded root's attributes are not kept
  MInFilerTaggedXml inner(sub, kRoot, nullptr);
  EXPECT_TRUE(inner.ReadInt(u"X", value, 0));
  EXPECT_EQ(value, 5);
  ASSERT_TRUE(inner.IntoElem(u"Inner"));
  MString y;
  EXPECT_TRUE(inner.ReadString(u"Y", y, MString()));
  EXPECT_EQ(y, MString(u"y"));

  MString empty(u"x");
  // E has no children, so the read succeeds but yields a document that holds no values.
  ASSERT_TRUE(reader.ReadSubDocument(u"Empty", empty));
  MInFilerTaggedXml emptyReader(empty, kRoot, nullptr);
  EXPECT_FALSE(emptyReader.ReadInt(u"X", value, 0));

  MString missing(u"x");
  EXPECT_FALSE(reader.ReadSubDocument(u"Missing", missing));
  EXPECT_TRUE(missing.IsEmpty());
}

// Numbers never follow the process locale; skipped where the locale is not installed.
TEST(XmlFilers, NumbersIgnoreTheProcessLocale) {
  // A null argument only queries the locale. The returned string may be overwritten by the next
  // setlocale call, so it is copied before the change.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  MOutFilerTaggedXml writer(kRoot, nullptr);
  // Results are only collected while the German locale is active. An ASSERT failing here would
  // return at once and leave that locale set for the tests that follow.
  const bool written = writer.WriteDouble(u"D", 1234.5) && writer.WriteFloat(u"F", 0.5f) &&
                       writer.WriteInt(u"I", 1234567);
  const MString document = DocumentOf(writer);
  // German uses a decimal comma, so a conversion that followed the locale would stop at the point
  // and read 1 instead of 1.5.
  MInFilerTaggedXml reader(Doc(u"<D type=\"float\">1.5e+00</D>"), kRoot, nullptr);
  double d = 0;
  const bool read = reader.ReadDouble(u"D", d, 0);
  // Restores the saved locale before the first check that can leave the test.
  std::setlocale(LC_ALL, previous.c_str());

  ASSERT_TRUE(written);
  EXPECT_EQ(ElementOf(document, u"D").text, u"1.234500000000000e+03");
  EXPECT_EQ(ElementOf(document, u"F").text, u"5.00000000e-01");
  EXPECT_EQ(ElementOf(document, u"I").text, u"1234567");
  EXPECT_TRUE(read);
  EXPECT_EQ(d, 1.5);
}

}  // namespace
