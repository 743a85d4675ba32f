// The in-process COM layer: identifiers, reference counting, COM strings, per-thread
// error information, ProgIDs, result texts and the string tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Platform/Com/Com.h"
#include "Platform/Text/StringTable.h"
#include "Platform/Text/Utf.h"
#include "tests/support/ErrorInfo.h"

namespace {

// Converts to UTF-8 so that comparisons and failure messages work on plain narrow strings.
std::string Narrow(std::u16string_view text) { return Platform::Utf16ToUtf8(text); }

constexpr GUID kSample{0xE0CCFE5F, 0xCDE1, 0x3826, {0x97, 0x31, 0xDA, 0x58, 0xCE, 0x8C, 0x70, 0x64}};

TEST(GuidTest, TextFormIsBracedUpperCaseAndRoundTrips) {
  EXPECT_EQ(Narrow(StringFromGuid(IUnknown::kIid)), "{00000000-0000-0000-C000-000000000046}");
  // The last eight bytes are printed in order with a dash after the second: 0x97, 0x31 give 9731,
  // the other six give DA58CE8C7064.
  EXPECT_EQ(Narrow(StringFromGuid(kSample)), "{E0CCFE5F-CDE1-3826-9731-DA58CE8C7064}");
  // All zeros checks that leading zeros are kept, all ones checks the full range of each field.
  const GUID samples[] = {GUID_NULL, kSample, IErrorInfo::kIid,
                          {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const GUID& guid : samples) {
    GUID parsed = GUID_NULL;
    ASSERT_TRUE(GuidFromBracedString(StringFromGuid(guid), parsed)) << Narrow(StringFromGuid(guid));
    EXPECT_EQ(parsed, guid);
  }
}

TEST(GuidTest, ParsesEitherCaseWithAndWithoutBraces) {
  GUID parsed = GUID_NULL;
  ASSERT_TRUE(GuidFromBracedString(u"{e0ccfe5f-cde1-3826-9731-da58ce8c7064}", parsed));
  EXPECT_EQ(parsed, kSample);
  parsed = GUID_NULL;
  // This parser takes the form without braces and GuidFromBracedString the form with them; neither
  // accepts the other's.
  ASSERT_TRUE(UuidFromString(u"E0CCFE5F-CDE1-3826-9731-DA58CE8C7064", parsed));
  EXPECT_EQ(parsed, kSample);
}

TEST(GuidTest, MalformedTextsAreRefusedAndLeaveTheOutputAlone) {
  const char16_t* braced[] = {
      u"",
      u"E0CCFE5F-CDE1-3826-9731-DA58CE8C7064",     // braces missing
      u"{E0CCFE5F-CDE1-3826-9731-DA58CE8C706}",    // one digit short
      u"{E0CCFE5F-CDE1-3826-9731-DA58CE8C70645}",  // one digit too many
      u"{E0CCFE5F-CDE1-3826-9731+DA58CE8C7064}",   // wrong separator
      u"{E0CCFE5F-CDE13-826-9731-DA58CE8C7064}",   // dash misplaced
      u"{G0CCFE5F-CDE1-3826-9731-DA58CE8C7064}",   // not a hex digit
      u"(E0CCFE5F-CDE1-3826-9731-DA58CE8C7064)",
  };
  for (const char16_t* text : braced) {
    // Starts from a real value rather than GUID_NULL, so a parser that clears its output on
    // failure is noticed.
    GUID out = kSample;
    EXPECT_FALSE(GuidFromBracedString(text, out)) << Narrow(text);
    EXPECT_EQ(out, kSample);
  }
  GUID out = kSample;
  EXPECT_FALSE(UuidFromString(u"{E0CCFE5F-CDE1-3826-9731-DA58CE8C7064}", out));
  EXPECT_EQ(out, kSample);
}

// An object that counts its references and reports its destruction.
class Counted final : public IUnknown {
 public:
  static constexpr IID kIid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Only a reference to the flag is kept, so the flag must outlive the object. The count starts at
  // 1 for the creator.
  explicit Counted(bool& destroyed) : m_destroyed(destroyed) {}

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IUnknown::kIid || iid == kIid) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return m_count.Increment(); }
  uint32_t Release() override {
    // The result is taken before delete this, since m_count dies with the object.
    const uint32_t left = m_count.Decrement();
    if (left == 0) delete this;
    return left;
  }
  uint32_t Count() const { return m_count.Get(); }

 private:
  // Private, so that Release is the one way here; the flag tells the test when it ran.
  ~Counted() { m_destroyed = true; }
  bool& m_destroyed;
  ComRefCount m_count;
};

TEST(ComPtrTest, HoldsExactlyOneReferencePerOwner) {
  bool destroyed = false;
  auto* object = new Counted(destroyed);  // creator's reference
  {
    // Building from a raw pointer adds a reference (1 to 2) and leaves the creator's alone, which
    // is why the creator must still release its own.
    ComPtr<Counted> first(object);
    EXPECT_EQ(object->Count(), 2u);
    object->Release();  // the creator lets go
    EXPECT_EQ(object->Count(), 1u);

    ComPtr<Counted> copy(first);
    EXPECT_EQ(object->Count(), 2u);
    // A move hands the reference over: the count stays at 2 and the source becomes empty.
    ComPtr<Counted> moved(std::move(copy));
    EXPECT_EQ(object->Count(), 2u);
    EXPECT_FALSE(copy);

    ComPtr<Counted> assigned;
    // Three owners now: first, moved and assigned.
    assigned = first;
    EXPECT_EQ(object->Count(), 3u);
    ComPtr<Counted>& same = assigned;  // through a reference, as a self-assignment happens in real code
    assigned = same;                   // self-assignment keeps the count
    EXPECT_EQ(object->Count(), 3u);
    assigned = nullptr;
    EXPECT_EQ(object->Count(), 2u);

    ComPtr<IUnknown> unknown;
    // As goes through QueryInterface, so a success adds one reference. The refused interface below
    // must leave both the count and the output pointer empty-handed.
    ASSERT_EQ(first.As(unknown), S_OK);
    EXPECT_EQ(object->Count(), 3u);
    ComPtr<ISupportErrorInfo> unsupported;
    EXPECT_EQ(first.As(unsupported), E_NOINTERFACE);
    EXPECT_FALSE(unsupported);
    EXPECT_EQ(object->Count(), 3u);

    // Detach gives up the pointer without releasing it and Attach takes it without adding.
    // Building attached from the raw pointer instead would raise the count to 4 and leak one
    // reference.
    Counted* detached = moved.Detach();
    EXPECT_EQ(object->Count(), 3u);
    ComPtr<Counted> attached;
    attached.Attach(detached);
    EXPECT_EQ(object->Count(), 3u);
    EXPECT_FALSE(destroyed);
  }
  // At the end of the block first, unknown and attached still hold one reference each, so the
  // count falls from 3 to 0.
  EXPECT_TRUE(destroyed);
}

TEST(ComPtrTest, AsOnAnEmptyPointerFails) {
  ComPtr<Counted> empty;
  ComPtr<IUnknown> out;
  // With no object to ask, the call must fail with an error instead of going through a null
  // pointer.
  EXPECT_EQ(empty.As(out), E_POINTER);
}

TEST(BstrTest, LengthPrefixedNullableText) {
  // Null is a valid BSTR: it allocates as null, has length 0 and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR text = SysAllocString(u"Vela-S");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 6u);
  EXPECT_EQ(std::u16string(text), u"Vela-S");
  SysFreeString(text);

  // The length comes from the prefix and not from a search for the terminator, so a zero in the
  // middle counts as text: three characters, not one.
  const char16_t withZero[] = {u'a', 0, u'b'};
  text = SysAllocStringLen(withZero, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(std::u16string(text, 3), std::u16string(withZero, 3));
  // One more zero follows the counted characters, so the text also works as an ordinary terminated
  // string.
  EXPECT_EQ(text[3], 0);
  SysFreeString(text);

  // A null source asks for room only; the test expects both characters to be zero.
  text = SysAllocStringLen(nullptr, 2);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 2u);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(text[1], 0);
  SysFreeString(text);

  // At two bytes a character this size does not fit a 32-bit byte count. It must be refused before
  // any copying, since the source holds a single character.
  EXPECT_EQ(SysAllocStringLen(u"x", UINT32_MAX), nullptr);

  ComBstr empty(u"");
  ASSERT_NE(empty.Get(), nullptr);  // empty but not null
  EXPECT_EQ(SysStringLen(empty.Get()), 0u);
}

// Error information stays with the thread between tests, so it is cleared before each one, to
// start from nothing, and after each one, to leave nothing behind.
class ErrorInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK); }
  void TearDown() override { EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK); }
};

TEST_F(ErrorInfoTest, NoInformationAnswersFalseAndNull) {
  // Holds a non-null junk value, so the null check proves that S_FALSE also writes the output.
  IErrorInfo* info = reinterpret_cast<IErrorInfo*>(&info);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, FieldsComeBackAndUnsetOnesAreNull) {
  ComPtr<IErrorInfo> info = test_support::MakeErrorInfo(kSample, u"<ExceptionChain/>");
  GUID guid = GUID_NULL;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSample);
  ComBstr description;
  EXPECT_EQ(info->GetDescription(description.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(description.View(), u"<ExceptionChain/>");
  // No source was given when the object was made: the getter still succeeds and hands out null,
  // and the help context goes from 7 to 0.
  ComBstr source;
  EXPECT_EQ(info->GetSource(source.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(source.Get(), nullptr);
  uint32_t context = 7;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);
}

TEST_F(ErrorInfoTest, GetConsumesWhatSetLeft) {
  ComPtr<IErrorInfo> info = test_support::MakeErrorInfo(kSample, u"first");
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
  ComPtr<IErrorInfo> taken;
  // Getting the information also removes it from the thread, so the second call finds nothing and
  // empties the pointer that held the first result.
  ASSERT_EQ(GetErrorInfo(0, taken.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(taken.Get(), info.Get());
  EXPECT_EQ(GetErrorInfo(0, taken.ReleaseAndGetAddressOf()), S_FALSE);
  EXPECT_FALSE(taken);
}

TEST_F(ErrorInfoTest, SetReplacesAndNullClears) {
  ComPtr<IErrorInfo> first = test_support::MakeErrorInfo(kSample, u"first");
  ComPtr<IErrorInfo> second = test_support::MakeErrorInfo(kSample, u"second");
  EXPECT_EQ(SetErrorInfo(0, first.Get()), S_OK);
  // There is one slot and no queue: the second object replaces the first, and only the second
  // comes back.
  EXPECT_EQ(SetErrorInfo(0, second.Get()), S_OK);
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(taken.Get(), second.Get());

  EXPECT_EQ(SetErrorInfo(0, first.Get()), S_OK);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, taken.ReleaseAndGetAddressOf()), S_FALSE);
  // The first argument is reserved and must be 0, even when the object itself is valid.
  EXPECT_EQ(SetErrorInfo(1, first.Get()), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, InformationBelongsToTheThreadThatSetIt) {
  ComPtr<IErrorInfo> info = test_support::MakeErrorInfo(kSample, u"mine");
  EXPECT_EQ(SetErrorInfo(0, info.Get()), S_OK);
  // Starts as S_OK so that the S_FALSE checked after the join can only have come from the other
  // thread.
  HRESULT other = S_OK;
  std::thread([&other] {
    ComPtr<IErrorInfo> taken;
    other = GetErrorInfo(0, taken.ReleaseAndGetAddressOf());
    // Left behind on purpose: the thread's end must release it.
    EXPECT_EQ(SetErrorInfo(0, test_support::MakeErrorInfo(GUID_NULL, u"theirs").Get()), S_OK);
  }).join();
  EXPECT_EQ(other, S_FALSE);
  // The other thread read and replaced its own information in the meantime; this thread's object
  // must still be here.
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(taken.Get(), info.Get());
}

TEST(ProgIdTest, RegisteredClassesAnswerTheirProgId) {
  // The two identifiers differ in the last byte alone, so a lookup that compared less than the
  // whole value would mix them up.
  constexpr CLSID kClass{0xABCDEF01, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 1}};
  constexpr CLSID kOther{0xABCDEF01, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 2}};
  std::u16string progId = u"untouched";
  // A failed lookup leaves the caller's string as it was.
  EXPECT_EQ(ProgIDFromCLSID(kClass, progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, u"untouched");

  RegisterProgID(kClass, u"Sextant.ComTest.1");
  ASSERT_EQ(ProgIDFromCLSID(kClass, progId), S_OK);
  EXPECT_EQ(progId, u"Sextant.ComTest.1");
  EXPECT_EQ(ProgIDFromCLSID(kOther, progId), REGDB_E_CLASSNOTREG);

  CLSID found = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"sextant.comtest.1", found), S_OK);
  EXPECT_EQ(found, kClass);
  EXPECT_EQ(CLSIDFromProgID(u"Sextant.ComTest.2", found), CO_E_CLASSSTRING);

  // Takes the entry out again, so that the class is as unknown as it was at the start.
  RevokeProgID(kClass);
  EXPECT_EQ(ProgIDFromCLSID(kClass, progId), REGDB_E_CLASSNOTREG);
}

TEST(ComErrorMessageTest, SystemTextElseDispatchNumberElseUnknown) {
  struct Case {
    uint32_t hr;
    const char* text;
  };
  // System text wins where there is one. Otherwise codes from 0x80040201 to 0x8004FFFF give their
  // distance from 0x80040200: 0x80040301 gives 0x101 = 257 and 0x8004FFFF gives 0xFDFF = 65023.
  // The base itself and codes outside that range are unknown, printed in hexadecimal without
  // leading zeros, as 0x12345 shows.
  const Case cases[] = {
      {0x80004005u, "Unspecified error"},
      {0x80004002u, "No such interface supported"},
      {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
      {0x80070057u, "The parameter is incorrect."},
      {0x80020009u, "Exception occurred."},
      {0x00000000u, "The operation completed successfully."},
      {0x80040200u, "Unknown error 0x80040200"},
      {0x80040201u, "IDispatch error #1"},
      {0x80040205u, "IDispatch error #5"},
      {0x80040301u, "IDispatch error #257"},
      {0x8004FFFFu, "IDispatch error #65023"},
      {0x80050000u, "Unknown error 0x80050000"},
      {0x8007FFFFu, "Unknown error 0x8007FFFF"},
      {0x00012345u, "Unknown error 0x12345"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(ComErrorMessage(MakeHResult(c.hr))), c.text) << std::hex << c.hr;
  }
}

TEST(ComErrorMessageTest, SystemTextKeepsItsLineBreakUntilTheComRuleDropsIt) {
  std::u16string text;
  // The raw system text ends in a line break, while ComErrorMessage gives the same text without
  // it. A code with no system text is reported as false.
  ASSERT_TRUE(SystemMessageText(E_FAIL, text));
  EXPECT_EQ(text, u"Unspecified error\r\n");
  EXPECT_FALSE(SystemMessageText(MakeHResult(0x80040205u), text));
}

TEST(StringTableTest, LoadCopiesAtMostCapacityMinusOne) {
  Platform::ResourceModuleHandle module = Platform::GetResourceModule(u"ComTest");
  // Asking again for the same name must give the same handle, otherwise strings added through one
  // could not be found through the other.
  EXPECT_EQ(Platform::GetResourceModule(u"ComTest"), module);
  Platform::AddStringResource(module, 7, u"abcdef");

  char16_t buffer[8];
  // Starts at -1, so the 0 below shows that success also writes the error.
  int32_t error = -1;
  EXPECT_EQ(Platform::LoadStringResource(module, 7, buffer, 8, &error), 6);
  EXPECT_EQ(std::u16string(buffer), u"abcdef");
  EXPECT_EQ(error, 0);
  // A capacity of 4 counts the terminator, so "abcdef" is cut to three characters and the call
  // returns 3, the number copied.
  EXPECT_EQ(Platform::LoadStringResource(module, 7, buffer, 4, &error), 3);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  EXPECT_EQ(Platform::LoadStringResource(module, 8, buffer, 8, &error), 0);
  EXPECT_EQ(error, Platform::kErrorResourceNameNotFound);
  // Another module's table is separate.
  EXPECT_EQ(Platform::LoadStringResource(Platform::ProgramModule(), 7, buffer, 8, &error), 0);

  Platform::RemoveStringResource(module, 7);
  EXPECT_EQ(Platform::LoadStringResource(module, 7, buffer, 8, &error), 0);
}

TEST(StringTableTest, ResourceInstanceStartsAtTheProgramAndExchanges) {
  EXPECT_EQ(Platform::GetResourceInstance(), Platform::ProgramModule());
  Platform::ResourceModuleHandle satellite = Platform::GetResourceModule(u"ComTest_fr-FR");
  // Setting returns the module that was current before, which lets a caller put it back.
  EXPECT_EQ(Platform::SetResourceInstance(satellite), Platform::ProgramModule());
  EXPECT_EQ(Platform::GetResourceInstance(), satellite);
  // Puts the program's module back; the instance is shared state, and this test itself expects to
  // start from it.
  EXPECT_EQ(Platform::SetResourceInstance(Platform::ProgramModule()), satellite);
}

}  // namespace
