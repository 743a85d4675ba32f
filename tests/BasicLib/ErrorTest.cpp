/*
 * Checks the text and identity that errors carry: codes joined from class, function and word,
 * parameters turned into text, descriptions, copies and runtime class records, along with the bit
 * layout of status words. Tables of cases run through the error classes, and results are compared
 * as MString. A shared typed suite for tagged reading and writing is also instantiated here over
 * an in-memory filer. The tests build their own errors and don't depend on order, but one of them
 * replaces the global locale and has to restore it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <memory>
#include <typeinfo>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/BasicLib/MemoryFiler.h"
#include "tests/BasicLib/TaggedSuites.h"
#include "tests/support/DynamicType.h"

// The prefix "Memory" becomes part of the test names and keeps them apart from runs of the same
// suite with another filer factory.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ErrorTaggedTest, MemoryFilerFactory);

namespace {

TEST(ErrorCode, MakeCodeJoinsOnlyPresentPartsWithSeparatorsAfterAnEarlierPart) {
  struct Case {
    const char* className;
    const char* functionName;
    const char16_t* word;
    const char16_t* expected;
  };
  // Null and empty count alike as absent. The dot needs a class before the function, and the colon
  // needs any earlier part before the word, so a lone word stays "Word" and a missing class gives
  // "Function:Word".
  const Case cases[] = {
      {"MTextFile", "ReadString", u"FileBad", u"MTextFile.ReadString:FileBad"},
      {"CCoMOcmmCalibrationHandle", "IsValid", u"", u"CCoMOcmmCalibrationHandle.IsValid"},
      {"CCoMOcmmCalibrationHandle", "IsValid", nullptr, u"CCoMOcmmCalibrationHandle.IsValid"},
      {"Class", "", u"Word", u"Class:Word"},
      {"Class", nullptr, u"Word", u"Class:Word"},
      {"", "Function", u"Word", u"Function:Word"},
      {nullptr, nullptr, u"Word", u"Word"},
      {nullptr, "Function", nullptr, u"Function"},
      {"", "", u"", u""},
      {nullptr, nullptr, nullptr, u""},
  };
  for (const Case& c : cases) {
    const MString narrow = MError::MakeCode(c.className, c.functionName, c.word);
    EXPECT_EQ(narrow, MString(c.expected));

    const MString wideClass = c.className != nullptr ? MString(c.className) : MString();
    const MString wideFunction = c.functionName != nullptr ? MString(c.functionName) : MString();
    // Passes a real nullptr where the narrow case had one, so the wide overload meets null as well
    // as empty; the empty MString made above is then not used.
    const MString wide = MError::MakeCode(c.className != nullptr ? wideClass.GetString() : nullptr,
                                          c.functionName != nullptr ? wideFunction.GetString() : nullptr, c.word);
    EXPECT_EQ(wide, MString(c.expected));
  }
}

TEST(ErrorCode, NarrowNamesAreWidenedByteForByte) {
  // Byte E9 becomes the code unit 00E9, whatever the narrow encoding may be. Decoding as UTF-8
  // would fail here, since E9 alone is no complete sequence.
  EXPECT_EQ(MError::MakeCode("Caf\xE9", "F", u"W"), MString(u"Caf\u00E9.F:W"));
}

// Returns a marker for an absent name, so a failed comparison shows "<missing>" instead of ending
// in an exception or reading past the map.
MString ParameterOf(const MError& error, const char16_t* name) {
  const auto found = error.GetParameters().find(MString(name));
  return found == error.GetParameters().end() ? MString(u"<missing>") : found->second;
}

TEST(ErrorParameters, UnsignedValuesAsHexadecimalOrDecimal) {
  struct Case {
    uint32_t value;
    bool hexadecimal;
    const char16_t* expected;
  };
  // Hexadecimal is always eight lower-case digits with leading zeros and a closing h, so 14 gives
  // "0000000eh"; decimal has no padding.
  const Case cases[] = {
      {0x80004005u, true, u"80004005h"}, {0u, true, u"00000000h"},   {14u, true, u"0000000eh"},
      {0xFFFFFFFFu, true, u"ffffffffh"}, {0u, false, u"0"},          {14u, false, u"14"},
      {4294967295u, false, u"4294967295"}, {1234567u, false, u"1234567"},
  };
  for (const Case& c : cases) {
    MError error;
    error.AddParameter(u"p", c.value, c.hexadecimal);
    EXPECT_EQ(ParameterOf(error, u"p"), MString(c.expected)) << c.value << " hex=" << c.hexadecimal;
  }
}

TEST(ErrorParameters, SignedValuesAsDecimalWithoutGrouping) {
  // INT32_MIN is the edge case: its magnitude 2147483648 doesn't fit in int32_t, so a conversion
  // that negates first would overflow.
  const std::pair<int32_t, const char16_t*> cases[] = {
      {-5, u"-5"}, {0, u"0"}, {1234567, u"1234567"}, {INT32_MIN, u"-2147483648"}, {INT32_MAX, u"2147483647"}};
  for (const auto& [value, expected] : cases) {
    MError error;
    error.AddParameter(u"p", value);
    EXPECT_EQ(ParameterOf(error, u"p"), MString(expected)) << value;
  }
}

TEST(ErrorParameters, DecimalTextIgnoresTheGlobalStreamLocale) {
  std::locale german;
  try {
    // The constructor throws when the system lacks this locale; the test is then skipped, as it
    // could prove nothing.
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
  }
  // New streams take over the global locale, and a German one could write 1234567 as "1.234.567".
  // The setting holds for the whole process, so it is put back before any check runs.
  const std::locale previous = std::locale::global(german);
  MError error;
  error.AddParameter(u"signed", 1234567);
  error.AddParameter(u"unsigned", 7654321u);
  std::locale::global(previous);
  EXPECT_EQ(ParameterOf(error, u"signed"), MString(u"1234567"));
  EXPECT_EQ(ParameterOf(error, u"unsigned"), MString(u"7654321"));
}

TEST(ErrorParameters, FirstValueOfANameWins) {
  MError error(u"C.F:W");
  error.AddParameter(u"name", MString(u"first"));
  error.AddParameter(u"name", MString(u"second"));
  // The integer overloads must respect the existing name too; otherwise the value would end as
  // "42" or "0000002ah".
  error.AddParameter(u"name", 42);
  error.AddParameter(u"name", 42u, true);
  ASSERT_EQ(error.GetParameters().size(), 1u);
  EXPECT_EQ(ParameterOf(error, u"name"), MString(u"first"));
}

TEST(ErrorParameters, OrderedByCodeUnitSoUpperCaseComesFirst) {
  MError error;
  for (const char16_t* name : {u"b", u"a", u"B", u"A", u"\u00C4"}) error.AddParameter(name, MString(name));
  std::u16string order;
  for (const auto& entry : error.GetParameters()) order += entry.first.Str();
  // Comparison is by code unit: A (41), B (42), a (61), b (62), then C4. A language-aware order
  // would put a beside A. Code lists print parameters in this order.
  EXPECT_EQ(order, u"ABab\u00C4");
}

TEST(ErrorDescription, CodeOrFixedTexts) {
  EXPECT_EQ(MError().GetDescription(), MString(u"Unspecified error"));
  EXPECT_EQ(MError(u"A.B:C").GetDescription(), MString(u"A.B:C"));
  EXPECT_EQ(MErrorOutOfMemory().GetDescription(), MString(u"Out of memory"));
  // An empty code leads to the fixed text in a subclass as well, while MErrorOutOfMemory has a
  // text of its own.
  EXPECT_EQ(MErrorFileRead(u"").GetDescription(), MString(u"Unspecified error"));
  EXPECT_TRUE(MError(u"A").GetRemoteExceptionChain().IsEmpty());
}

TEST(ErrorCopies, CopyIsDeep) {
  MError original(u"A.B:C");
  original.AddParameter(u"p", MString(u"1"));
  MError copy(original);
  // Added after copying, so a map shared between the two would show two entries in the copy.
  original.AddParameter(u"q", MString(u"2"));
  EXPECT_EQ(copy.GetCode(), MString(u"A.B:C"));
  EXPECT_EQ(copy.GetParameters().size(), 1u);
}

TEST(ErrorCopies, CloneAndCreateKeepTheExactClass) {
  MError plain(u"C");
  MErrorOutOfMemory outOfMemory;
  MErrorFile file(u"C");
  MErrorFileRead fileRead(u"MTextFile.ReadString:FileBad");
  MErrorFileWrite fileWrite(u"MTextFile.WriteString:FileFail");
  const MError* prototypes[] = {&plain, &outOfMemory, &file, &fileRead, &fileWrite};
  for (const MError* prototype : prototypes) {
    // Allowed because the prototypes point to non-const locals. The parameter gives Clone
    // something to carry over and Create something to leave out.
    const_cast<MError*>(prototype)->AddParameter(u"filename", MString(u"x"));
    const std::unique_ptr<MError> clone(prototype->Clone());
    ASSERT_NE(clone, nullptr);
    // A subclass that forgot to override Clone would return its base class. Both the C++ type and
    // the address of the class record are compared, so either kind of mistake shows.
    EXPECT_EQ(test_support::DynamicType(*clone), test_support::DynamicType(*prototype));
    EXPECT_EQ(&clone->GetRuntimeClass(), &prototype->GetRuntimeClass());
    EXPECT_EQ(clone->GetCode(), prototype->GetCode());
    EXPECT_EQ(clone->GetParameters(), prototype->GetParameters());

    const std::unique_ptr<MError> created(prototype->Create());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(test_support::DynamicType(*created), test_support::DynamicType(*prototype));
    EXPECT_TRUE(created->GetCode().IsEmpty());
    EXPECT_TRUE(created->GetParameters().empty());
  }
}

TEST(ErrorRuntimeClasses, NamesAndBases) {
  struct Case {
    const MRuntimeClass& record;
    const char16_t* name;
    const MRuntimeClass* base;
  };
  const Case cases[] = {
      {MDynObject::StaticRuntimeClass(), u"MDynObject", nullptr},
      {MError::StaticRuntimeClass(), u"MError", &MDynObject::StaticRuntimeClass()},
      {MErrorOutOfMemory::StaticRuntimeClass(), u"MErrorOutOfMemory", &MError::StaticRuntimeClass()},
      {MErrorFile::StaticRuntimeClass(), u"MErrorFile", &MError::StaticRuntimeClass()},
      {MErrorFileRead::StaticRuntimeClass(), u"MErrorFileRead", &MErrorFile::StaticRuntimeClass()},
      {MErrorFileWrite::StaticRuntimeClass(), u"MErrorFileWrite", &MErrorFile::StaticRuntimeClass()},
      {MErrorBadInputRuntimeClass(), u"MErrorBadInput", &MError::StaticRuntimeClass()},
      {MErrorDivisionByZeroRuntimeClass(), u"MErrorDivisionByZero", &MError::StaticRuntimeClass()},
      {MErrorInternalRuntimeClass(), u"MErrorInternal", &MError::StaticRuntimeClass()},
      {MErrorUserEscapeRuntimeClass(), u"MErrorUserEscape", &MError::StaticRuntimeClass()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record.GetClassName(), MString(c.name));
    // Records are compared by address, so each class must have exactly one. The base is the direct
    // parent: MErrorFileRead leads to MErrorFile, then MError, then MDynObject, whose base is
    // null.
    EXPECT_EQ(c.record.GetBaseClass(), c.base) << Platform::Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(&MErrorFileRead(u"").GetRuntimeClass(), &MErrorFileRead::StaticRuntimeClass());
}

TEST(StatusWord, MakeAndValidate) {
  // A word is refused when its top four bits are all set, even with lower bits present as in
  // 0xF00FFFFF; 0xE0000000 has one of them clear and passes.
  EXPECT_FALSE(IsStatusCodeValid(0xF0000000u));
  EXPECT_FALSE(IsStatusCodeValid(0xF00FFFFFu));  // never measured
  EXPECT_TRUE(IsStatusCodeValid(0xE0000000u));
  EXPECT_TRUE(IsStatusCodeValid(0x7FFFFFFFu));
  EXPECT_TRUE(IsStatusCodeValid(0u));
  EXPECT_EQ(MakeStatusCode(0xF0000000u, 0x200000u, 0x8000u), 0xF0208000u);
  // Each part is masked to its own bits.
  EXPECT_EQ(MakeStatusCode(0xFFFFFFFFu, 0u, 0u), 0xF0000000u);
  // The three masks take 4, 8 and 20 bits, which fill the 32-bit word without overlap, so an
  // oversized part can't spill into its neighbour.
  EXPECT_EQ(MakeStatusCode(0u, 0xFFFFFFFFu, 0u), 0x0FF00000u);
  EXPECT_EQ(MakeStatusCode(0u, 0u, 0xFFFFFFFFu), 0x000FFFFFu);
}

}  // namespace
