// Errors crossing COM calls: a failing COM method leaves its chain as the thread's error
// information, and an MErrorCom on the caller's side brings that chain back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "BasicLib/KLogger.h"
#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MMatchingRule.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Exceptions.h"
#include "tests/support/ErrorInfo.h"
#include "tests/support/Events.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::Parameter;

constexpr CLSID kThingClass{0x5A5A0001, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x01}};
constexpr IID kThingInterface{0x5A5A0002, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x02}};
// TestThing answers S_FALSE for this id, so it marks error information left by an interface that
// the object does not vouch for.
constexpr IID kOtherInterface{0x5A5A0003, 0x1111, 0x2222, {0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x03}};

// Index 0 comes first and is the root error, with the errors added on the way out behind it, so
// comparing with a literal vector checks number and order at once.
std::vector<MString> Codes(const MException& chain) {
  std::vector<MString> codes;
  for (int32_t i = 0; i < chain.GetErrorCount(); ++i) codes.push_back(chain.GetError(i)->GetCode());
  return codes;
}


// GetErrorInfo takes the object out of the thread's slot, so a mere look would change what the
// next check finds. The object is therefore set again while the ComPtr still holds it. An empty
// slot answers S_FALSE, which gives false.
bool ThreadHoldsErrorInfo() {
  ComPtr<IErrorInfo> info;
  const bool held = GetErrorInfo(0, info.ReleaseAndGetAddressOf()) == S_OK;
  if (held) {
    EXPECT_EQ(SetErrorInfo(0, info.Get()), S_OK);  // put it back
  }
  return held;
}

// A user text for the callee's root error, so that the callee's document carries a
// MatchingRule with keys.
struct CalleeRules {
  CalleeRules() {
    // ${step} is filled from the parameter of that name on the root error: DoWork adds step 3, so
    // the text becomes "The thing broke at 3."
    rules.AddRule(u"CCoTestThing.DoWork:Broken", u"", MErrorMessageTrivial(u"The thing broke at ${step}."));
    MErrorFormatter::GetInstance().AddFormatter(&rules);
  }
  MErrorFormatterMapped rules;
};

// A COM class of the server: its method fails the way every COM method does.
class TestThing final : public ISupportErrorInfo {
 public:
  // The thing is a member of the fixture, so this runs again for each test with the same pair. The
  // ProgID is what comes back as the source of the error information.
  TestThing() { RegisterProgID(kThingClass, u"Sextant.TestThing.1"); }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // kThingInterface is refused here although InterfaceSupportsErrorInfo vouches for it. The
    // tests call DoWork on the object itself, and only the error support interface has to be found
    // by a query.
    if (iid != IUnknown::kIid && iid != ISupportErrorInfo::kIid) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_references.Increment(); }
  uint32_t Release() override { return m_references.Decrement(); }  // lives on the stack
  // S_FALSE is a success code, so a caller has to compare the answer with S_OK; a check for
  // failure would take the refusal for a yes.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override { return iid == kThingInterface ? S_OK : S_FALSE; }

  // Two root errors deep when `cascade`, else one.
  HRESULT DoWork(bool cascade) {
    // One location serves every call, so object and line are set anew before the raise and again
    // in the outer catch. Otherwise the values of an earlier call would still be in it.
    static MDiagnosticsLocation location("CCoTestThing", "DoWork");
    try {
      location.SetObject(this);
      location.SetLine(__LINE__);
      MError root;
      location.MakeRootError(root, u"Broken");
      root.AddParameter(u"step", MString(u"3"));
      // Raise throws, so without cascade control goes straight to the outer catch and the code
      // below runs only for the cascade.
      if (!cascade) location.Raise(root);
      try {
        location.Raise(root);
      } catch (const MException& caught) {
        // The new error goes behind the caught one, which gives the order Broken, Cascaded.
        MError cascadeError;
        location.MakeCascadeError(cascadeError, u"Cascaded");
        location.RaiseCascade(caught, cascadeError);
      }
    } catch (const MException& caught) {
      location.SetObject(this);
      location.SetLine(__LINE__);
      // A COM method reports failure by its result, so the exception ends here: the chain becomes
      // the thread's error information and the caller sees E_FAIL. The chain that leaves ends with
      // an entry of the bare code CCoTestThing.DoWork, so one root error makes two entries and the
      // cascade makes three.
      return MDiagnosticsAtl::ReturnError(location, caught, kThingClass, kThingInterface);
    }
    return S_OK;
  }

 private:
  ComRefCount m_references;
};

// Error information is kept per thread and the tests share one, so the slot is emptied before and
// after each test. A leftover could be taken by an MErrorCom of the next test.
class ComBoundaryTest : public ::testing::Test {
 protected:
  // The local static is built once and lives until the program ends, so the formatter gets one set
  // of rules and the pointer handed to it stays valid for all tests of the suite.
  static void SetUpTestSuite() { static CalleeRules rules; }
  void SetUp() override { ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK); }
  void TearDown() override { EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK); }

  TestThing m_thing;
};

// Reads the description back into objects. It is an XML document whose ExceptionChain root holds
// an Exception element followed by a MatchingRule.
TEST_F(ComBoundaryTest, FailingMethodLeavesItsChainAsErrorInformation) {
  ASSERT_EQ(m_thing.DoWork(false), E_FAIL);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);

  GUID guid = GUID_NULL;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  // The GUID names the interface that failed; the class shows only through its ProgID in the
  // source.
  EXPECT_EQ(guid, kThingInterface);
  ComBstr source;
  info->GetSource(source.ReleaseAndGetAddressOf());
  EXPECT_EQ(source.View(), u"Sextant.TestThing.1");
  ComBstr description;
  info->GetDescription(description.ReleaseAndGetAddressOf());

  const MString document(std::u16string(description.View()));
  MInFilerTaggedXml reader(document, u"ExceptionChain", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  MException chain;
  ASSERT_TRUE(pair.IntoElem(u"Exception")) << Platform::Utf16ToUtf8(document.Str());
  chain.ReadImpTagged(pair);
  // The reader has to leave the Exception element first, because the MatchingRule is its sibling
  // and not inside it.
  ASSERT_TRUE(pair.OutOfElem());
  EXPECT_EQ(Codes(chain), (std::vector<MString>{u"CCoTestThing.DoWork:Broken", u"CCoTestThing.DoWork"}));
  EXPECT_EQ(Parameter(*chain.GetError(0), u"step"), MString(u"3"));

  // The rule brings the callee's finished text together with the codes it belongs to, so a caller
  // without the callee's rules can still show it.
  MMatchingRule rule;
  ASSERT_TRUE(rule.ReadTagged(pair, u"MatchingRule"));
  ASSERT_EQ(rule.GetErrorCount(), 2);
  EXPECT_EQ(rule.GetError(0)->GetCode(), MString(u"CCoTestThing.DoWork:Broken"));
  EXPECT_EQ(rule.GetMessage(), MString(u"The thing broke at 3."));
}

TEST_F(ComBoundaryTest, FailingMethodPostsReturnErrorAtItsLocation) {
  KLogger* logger = KLogger::Instance();
  ASSERT_NE(logger, nullptr);
  test_support::DumpText(logger);  // start from an empty ring

  ASSERT_EQ(m_thing.DoWork(false), E_FAIL);
  const std::string text = test_support::DumpText(logger);
  const size_t root = text.find("% Root_error Broken ");
  const size_t returned = text.find("% Return_error  in_class ");  // empty code word
  ASSERT_NE(root, std::string::npos) << text;
  ASSERT_NE(returned, std::string::npos) << text;
  EXPECT_LT(root, returned);
  // The line is cut out of the dump because the Root_error line names DoWork too and would satisfy
  // the check on its own.
  const std::string line = text.substr(returned, text.find('\n', returned) - returned);
  EXPECT_NE(line.find(" at DoWork "), std::string::npos) << line;
}

// kUnnamed has no registered ProgID. The raw pointer is checked because a null BSTR and an empty
// one are different answers.
TEST_F(ComBoundaryTest, ClassWithoutProgIdLeavesTheSourceUnset) {
  constexpr CLSID kUnnamed{0x5A5A00FF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(kUnnamed, MException(MError(u"X")), kThingInterface, E_FAIL),
            E_FAIL);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
  ComBstr source;
  info->GetSource(source.ReleaseAndGetAddressOf());
  EXPECT_EQ(source.Get(), nullptr);
}

// A caller would read S_OK as success and never look at the error information, so that result is
// replaced. E_UNEXPECTED is a failure already and comes back as given.
TEST_F(ComBoundaryTest, ZeroResultBecomesDispatchException) {
  EXPECT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(kThingClass, MException(), kThingInterface, S_OK),
            DISP_E_EXCEPTION);
  EXPECT_EQ(MDiagnosticsAtl::MExceptionAsErrorinfo(kThingClass, MException(), kThingInterface, E_UNEXPECTED),
            E_UNEXPECTED);
}

// The constructor takes the information from the thread, and Add unfolds it: the callee's three
// entries come first and the MErrorCom itself last, at index 3.
TEST_F(ComBoundaryTest, CallerRebuildsTheCalleesChainInFrontOfItsOwn) {
  ASSERT_EQ(m_thing.DoWork(true), E_FAIL);
  const MErrorCom error(E_FAIL, &m_thing, kThingInterface);
  EXPECT_FALSE(ThreadHoldsErrorInfo());  // taken once
  EXPECT_NE(error.GetErrorInfo(), nullptr);

  MException chain;
  chain.Add(error);
  EXPECT_EQ(Codes(chain), (std::vector<MString>{u"CCoTestThing.DoWork:Broken", u"CCoTestThing.DoWork:Cascaded",
                                                u"CCoTestThing.DoWork", u"MErrorCom.MErrorCom:"}));
  // The runtime class is compared by address: the entry has to remain an MErrorCom and not be cut
  // down to its base MError.
  EXPECT_EQ(&chain.GetError(3)->GetRuntimeClass(), &MErrorCom::StaticRuntimeClass());

  // No local rule for these codes: the callee's text is shown again.
  MErrorFormatter local;
  EXPECT_EQ(local.Format(chain), MString(u"The thing broke at 3."));
}

TEST_F(ComBoundaryTest, TwoErrorCalleeChainUnfoldsIntoThreeEntries) {
  ASSERT_EQ(m_thing.DoWork(false), E_FAIL);
  MException chain;
  // The MErrorCom is a temporary, so the chain alone has to carry what the checks and the
  // formatting below need.
  chain.Add(MErrorCom(E_FAIL, nullptr, kThingInterface));
  EXPECT_EQ(Codes(chain),
            (std::vector<MString>{u"CCoTestThing.DoWork:Broken", u"CCoTestThing.DoWork", u"MErrorCom.MErrorCom:"}));
  MErrorFormatter local;  // no local rule for these codes
  EXPECT_EQ(local.Format(chain), MString(u"The thing broke at 3."));
}

// Without an object, the information is taken when its GUID equals the id of the call. With one,
// the object is asked about the information's GUID instead: row three is taken although the two
// ids differ, and row four is not although they are equal. A mismatch still empties the slot,
// since the GUID can be read only after taking the information. A success result leaves the slot
// alone.
TEST_F(ComBoundaryTest, ErrorInformationIsTakenOnlyWhenTheRulesAcceptIt) {
  struct Case {
    const char* name;
    HRESULT hr;
    bool withObject;
    GUID infoGuid;
    IID iid;
    bool taken;
    bool consumed;
  };
  const Case cases[] = {
      {"no object, matching GUID", E_FAIL, false, kThingInterface, kThingInterface, true, true},
      {"no object, other GUID", E_FAIL, false, kOtherInterface, kThingInterface, false, true},
      {"object supports the GUID", E_FAIL, true, kThingInterface, kOtherInterface, true, true},
      {"object refuses the GUID", E_FAIL, true, kOtherInterface, kOtherInterface, false, true},
      {"success result", S_FALSE, false, kThingInterface, kThingInterface, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetErrorInfo(0, test_support::MakeErrorInfo(c.infoGuid, u"callee text").Get()), S_OK);
    const MErrorCom error(c.hr, c.withObject ? &m_thing : nullptr, c.iid);
    EXPECT_EQ(error.GetRemoteExceptionChain(), MString(c.taken ? u"callee text" : u"")) << c.name;
    EXPECT_EQ(error.GetErrorInfo() != nullptr, c.taken) << c.name;
    EXPECT_EQ(ThreadHoldsErrorInfo(), !c.consumed) << c.name;
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  }
}

// Answers no ISupportErrorInfo.
class PlainObject final : public IUnknown {
 public:
  // The reference handed out is not counted, since AddRef and Release keep no count and the object
  // lives exactly as long as the test's local variable.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = nullptr;
    if (iid != IUnknown::kIid) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
};

// The GUID matches the call, so without an object the information would be taken. An object that
// cannot be asked prevents that, and unlike a refused GUID it leaves the slot filled for another
// reader.
TEST_F(ComBoundaryTest, ObjectWithoutErrorSupportLeavesTheInformationAlone) {
  PlainObject plain;
  EXPECT_EQ(SetErrorInfo(0, test_support::MakeErrorInfo(kThingInterface, u"callee text").Get()), S_OK);
  const MErrorCom error(E_FAIL, &plain, kThingInterface);
  EXPECT_TRUE(error.GetRemoteExceptionChain().IsEmpty());
  EXPECT_TRUE(ThreadHoldsErrorInfo());
}

// The text is no ExceptionChain document, so there is nothing to unfold: it stays readable on the
// error, and the chain holds the MErrorCom alone.
TEST_F(ComBoundaryTest, ForeignPlainTextIsKeptButAddsNoErrors) {
  EXPECT_EQ(SetErrorInfo(0, test_support::MakeErrorInfo(kThingInterface, u"Disk full").Get()), S_OK);
  const MErrorCom error(E_FAIL, nullptr, kThingInterface);
  EXPECT_EQ(error.GetRemoteExceptionChain(), MString(u"Disk full"));
  const MException chain(error);
  EXPECT_EQ(Codes(chain), (std::vector<MString>{u"MErrorCom.MErrorCom:"}));
}

TEST(MErrorComTest, ParametersNameTheResultAndItsText) {
  struct Case {
    uint32_t hr;
    const char16_t* hexText;
    const char16_t* message;
  };
  // The IDispatch number is the result less 0x80040200: 0x80040205 gives 5, and 0x80040304 gives
  // 0x104, which is 260. A difference of zero is no number, so 0x80040200 gets the unknown text
  // with its hex value. The last row shows that a result which is no failure gets a text too, and
  // that the hex form keeps its leading zeros.
  const Case cases[] = {
      {0x80004005u, u"80004005h", u"Unspecified error"},
      {0x80040205u, u"80040205h", u"IDispatch error #5"},
      {0x80040200u, u"80040200h", u"Unknown error 0x80040200"},
      {0x80040304u, u"80040304h", u"IDispatch error #260"},
      {0x00000001u, u"00000001h", u"Incorrect function."},
  };
  for (const Case& c : cases) {
    const MErrorCom error(MakeHResult(c.hr));
    EXPECT_EQ(error.GetCode(), MString(u"MErrorCom.MErrorCom:"));
    EXPECT_EQ(error.GetParameters().size(), 2u);
    EXPECT_EQ(Parameter(error, u"hresult"), MString(c.hexText));
    EXPECT_EQ(Parameter(error, u"message"), MString(c.message));
    EXPECT_EQ(error.GetDescription(), MString(u"MErrorCom.MErrorCom:"));
  }
}

TEST(MErrorComTest, DefaultCloneAndCreateKeepTheClass) {
  const MErrorCom empty;
  EXPECT_EQ(empty.GetHResult(), S_OK);
  EXPECT_TRUE(empty.GetParameters().empty());
  EXPECT_EQ(empty.GetRuntimeClass().GetClassName(), MString(u"MErrorCom"));
  EXPECT_EQ(empty.GetRuntimeClass().GetBaseClass(), &MError::StaticRuntimeClass());

  EXPECT_EQ(SetErrorInfo(0, test_support::MakeErrorInfo(kThingInterface, u"remote").Get()), S_OK);
  const MErrorCom error(E_FAIL, nullptr, kThingInterface);
  // The call goes through the base class, so it is the virtual Clone that has to give an
  // MErrorCom. The caller owns the result.
  std::unique_ptr<MError> clone(static_cast<const MError&>(error).Clone());
  auto* cloned = dynamic_cast<MErrorCom*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetHResult(), E_FAIL);
  EXPECT_EQ(cloned->GetRemoteExceptionChain(), MString(u"remote"));
  EXPECT_EQ(cloned->GetErrorInfo(), error.GetErrorInfo());  // shared, counted twice

  // Create keeps only the class: result, parameters and remote text start empty, whatever the
  // source held.
  std::unique_ptr<MError> created(static_cast<const MError&>(error).Create());
  auto* fresh = dynamic_cast<MErrorCom*>(created.get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetHResult(), S_OK);
  EXPECT_TRUE(fresh->GetParameters().empty());
  EXPECT_TRUE(fresh->GetRemoteExceptionChain().IsEmpty());
}

// Statuses 1 to 4 become 0x80040300 plus the status, and 0 becomes success. Others give false and
// leave hr as it was, which the odd start value 12345 makes visible.
TEST(DriverStatusTest, StatusesMapOntoDriverResults) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0u}, {1, 0x80040301u}, {2, 0x80040302u}, {3, 0x80040303u}, {4, 0x80040304u}};
  for (const auto& [status, expected] : cases) {
    HRESULT hr = 12345;
    ASSERT_TRUE(DriverStatusToHResult(status, hr)) << status;
    EXPECT_EQ(hr, MakeHResult(expected)) << status;
  }
  for (const int32_t status : {-1, 5, 100}) {
    HRESULT hr = 12345;
    EXPECT_FALSE(DriverStatusToHResult(status, hr)) << status;
    EXPECT_EQ(hr, 12345);
  }
}

// The boundary writes an Error record with the user text and the code list.
TEST_F(ComBoundaryTest, FailureIsLoggedWithItsCodes) {
  // The root is made before the settings and outlives the inner block, so the log file is read
  // while both still exist.
  const test_support::TempRoot root;
  ASSERT_TRUE(root.Made());
  {
    MLoggingSettings settings(nullptr, u"BoundaryTest", u"Plenar4\\Logging");
    MLoggingSettings* previous = GetProgramLoggingSettings();
    SetProgramLoggingSettings(&settings);
    m_thing.DoWork(false);
    // The settings are a local object, so the process-wide pointer is put back before the first
    // ASSERT below can leave the function and make it dangle.
    SetProgramLoggingSettings(previous);
    ASSERT_NE(settings.GetDevice(), nullptr);
    const auto* filer = dynamic_cast<MLoggerFiler*>(settings.GetDevice());
    ASSERT_NE(filer, nullptr);
    // Log files store CR LF line breaks.
    std::string text = test_support::ReadFile(Platform::Utf16ToUtf8(filer->GetFilePath().Str()));
    // Erasing one character at the found place drops the CR and keeps the LF, so the search can go
    // on from the same position.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    // The codes are listed from the last entry to the root, the reverse of the chain's order, each
    // with its parameters in brackets.
    EXPECT_NE(text.find("The thing broke at 3.\nError codes:\n"
                                 "CCoTestThing.DoWork ()\nCCoTestThing.DoWork:Broken ($step=\"3\")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MDiagnosticsAtl::MExceptionAsErrorinfo"), std::string::npos);
  }
}

}  // namespace
