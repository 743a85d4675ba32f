// Satellite resources for a culture, with the fallback to "en-US", and the start-up
// identifier conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Com/Com.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MException.h"
#include "BasicLib/MGuidFromString.h"
#include "BasicLib/MLocalisationHelper.h"
#include "BasicLib/MResourceLocale.h"
#include "Platform/Text/Satellite.h"
#include "Platform/Text/StringTable.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Events.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

// Exposes the fallback rule for a module path of the test's choosing.
class TestableHelper : public MLocalisationHelper {
 public:
  using MLocalisationHelper::LoadSatelliteResourcesWithFallback;
};

using test_support::DumpEvents;
using test_support::LastCode;
using test_support::LastParameter;
using test_support::WriteFile;


// A fake program file in a fresh folder, known as a loaded module with one text of its
// own, and satellites written beside it.
class LocalisationTest : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    m_program = m_folder + "/Sextant.exe";
    WriteFile(m_program, "");
    // The module name contains the program path, which lies in this test's own folder, so text 100
    // is added to a module that other tests do not name.
    m_base = Platform::GetResourceModule(u"test-base:" + Platform::Utf8ToUtf16(m_program));
    Platform::AddStringResource(m_base, 100, u"Hello");
    Platform::RegisterModuleFile(m_program, m_base);
    // The resource module and the resource instance outlive a test, so both are recorded before
    // any helper can replace them.
    m_savedResourceModule = MResourceLocale::GetResourceModule();
    m_savedInstance = Platform::GetResourceInstance();
    DumpEvents();  // start from an empty event ring
  }

  // Loading a satellite redirects both handles. Without this, later tests would go on looking up
  // texts in a satellite of this test's folder.
  void TearDown() override {
    MResourceLocale::SetResourceModule(m_savedResourceModule);
    Platform::SetResourceInstance(m_savedInstance);
  }

  // A satellite is a text table with one line per string: identifier, tab, text. It reuses
  // identifier 100 of the base module, so looking up 100 tells which module answered: "Hello"
  // means the base, anything else a satellite.
  void WriteSatellite(const std::string& culture, const std::string& text) {
    WriteFile(m_folder + "/Sextant_" + culture + ".strings", "100\t" + text + "\n");
  }

  MString Program() const { return MString(Platform::Utf8ToUtf16(m_program)); }

  // The base class is constructed before this member, so Folder() can already be called in the
  // initialiser.
  const std::string m_folder = Folder().string();
  std::string m_program;
  Platform::ResourceModuleHandle m_base = nullptr;
  Platform::ResourceModuleHandle m_savedResourceModule = nullptr;
  Platform::ResourceModuleHandle m_savedInstance = nullptr;
};

TEST_F(LocalisationTest, SatelliteBecomesTheSourceOfUserTexts) {
  WriteSatellite("de-DE", "Hallo");
  // The load count is shared by the whole process and may not start at zero, so the test compares
  // it with its earlier value.
  const uint32_t before = MLocalisationHelper::GetSatelliteLoadCount();
  {
    MLocalisationHelper helper;
    helper.LoadSatelliteResources(MString(u"de-DE"), Program());
    EXPECT_EQ(helper.GetCultureName(), MString(u"de-DE"));
    EXPECT_EQ(helper.GetBaseModule(), m_base);
    ASSERT_NE(helper.GetSatelliteModule(), nullptr);
    // The switch has to reach the platform's resource instance as well as the lookup through
    // MResourceLocale, which the next check covers.
    EXPECT_EQ(Platform::GetResourceInstance(), helper.GetSatelliteModule());
    EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"Hallo"));
    EXPECT_EQ(MLocalisationHelper::GetSatelliteLoadCount(), before + 1);

    // Going back to the default resources takes effect while the helper is still alive: text 100
    // comes from the base module again and the culture name is cleared. The load count is compared
    // after the scope, when the helper has been destroyed.
    helper.SetDefaultResources();
    EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"Hello"));
    EXPECT_TRUE(helper.GetCultureName().IsEmpty());
  }
  EXPECT_EQ(MLocalisationHelper::GetSatelliteLoadCount(), before);
}

TEST_F(LocalisationTest, LastReleaseFreesTheSatellite) {
  // The satellite is expected to be unloaded when the count falls to zero. A load still counted
  // from elsewhere would keep it above zero, and the checks below would say nothing about this
  // helper.
  if (MLocalisationHelper::GetSatelliteLoadCount() != 0) GTEST_SKIP() << "an earlier load is still counted";
  WriteSatellite("de-DE", "Hallo");
  const std::string satellite = m_folder + "/Sextant_de-DE.strings";
  {
    MLocalisationHelper helper;
    helper.LoadSatelliteResources(MString(u"de-DE"), Program());
    EXPECT_NE(Platform::FindLoadedModule(satellite), nullptr);
  }
  EXPECT_EQ(MLocalisationHelper::GetSatelliteLoadCount(), 0u);
  EXPECT_EQ(Platform::FindLoadedModule(satellite), nullptr);
  // A later load reads the file again.
  WriteSatellite("de-DE", "Neu");
  // Had the first table stayed in memory, this load would still answer "Hallo".
  MLocalisationHelper again;
  again.LoadSatelliteResources(MString(u"de-DE"), Program());
  EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"Neu"));
}

TEST_F(LocalisationTest, SameCultureInAnyLetterCaseLoadsOnce) {
  WriteSatellite("de-DE", "Hallo");
  MLocalisationHelper helper;
  helper.LoadSatelliteResources(MString(u"de-DE"), Program());
  const uint32_t loaded = MLocalisationHelper::GetSatelliteLoadCount();
  // Nothing is looked up again: even a vanished file goes unnoticed.
  std::remove((m_folder + "/Sextant_de-DE.strings").c_str());
  // The culture already loaded is recognised without regard to letter case, so the count stays put
  // and the name keeps the spelling of the first load.
  for (const char16_t* culture : {u"de-DE", u"DE-de", u"de-de"}) {
    EXPECT_NO_THROW(helper.LoadSatelliteResources(MString(culture), Program())) << Platform::Utf16ToUtf8(culture);
    EXPECT_EQ(MLocalisationHelper::GetSatelliteLoadCount(), loaded);
  }
  EXPECT_EQ(helper.GetCultureName(), MString(u"de-DE"));
}

TEST_F(LocalisationTest, MissingCultureFallsBackToEnUs) {
  WriteSatellite("en-US", "Hello (US)");
  TestableHelper helper;
  // There is no fr-FR file in the folder, so the first attempt fails and the en-US one succeeds.
  // The caller sees no exception; the first failure shows in the event ring alone, as a dismissed
  // error.
  EXPECT_NO_THROW(helper.LoadSatelliteResourcesWithFallback(MString(u"fr-FR"), Program()));
  EXPECT_EQ(helper.GetCultureName(), MString(u"en-US"));
  EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"Hello (US)"));
  // SetUp emptied the ring, so a dismissed error found here comes from this load.
  const std::string events = DumpEvents();
  EXPECT_NE(events.find("Dismissed_error"), std::string::npos) << events;
  EXPECT_NE(events.find("in_class MLocalisationHelper"), std::string::npos);
}

TEST_F(LocalisationTest, NeitherCultureNorFallbackLeavesResourcesAsTheyWere) {
  const Platform::ResourceModuleHandle resources = MResourceLocale::GetResourceModule();
  const Platform::ResourceModuleHandle instance = Platform::GetResourceInstance();
  TestableHelper helper;
  try {
    helper.LoadSatelliteResourcesWithFallback(MString(u"fr-FR"), Program());
    FAIL() << "no error";
  } catch (const MException& e) {
    EXPECT_EQ(LastCode(e), u"MLocalisationHelper.LoadSatelliteResources:LoadSatelliteResourcesFallbackFailed");
    // The exception holds the fallback error by itself; the errors of the two failed attempts are
    // not stacked beneath it.
    EXPECT_EQ(e.GetErrorCount(), 1);
  }
  // A failed load must leave both process-wide handles and the helper's own state untouched, so
  // that the program keeps showing the texts it had.
  EXPECT_EQ(MResourceLocale::GetResourceModule(), resources);
  EXPECT_EQ(Platform::GetResourceInstance(), instance);
  EXPECT_TRUE(helper.GetCultureName().IsEmpty());
  EXPECT_EQ(helper.GetSatelliteModule(), nullptr);
}

// A culture name becomes part of a path: anything but the BCP 47 shape is refused, even
// when a file of the resulting name exists, and the fallback takes over.
TEST_F(LocalisationTest, CultureNamesOfAnotherShapeNeverReachTheFileSystem) {
  WriteSatellite("en-US", "Hello (US)");
  // With this folder in place, the culture "../x" would lead to "Sextant_" + "../x" + ".strings",
  // which is the planted file below. A load that skipped the shape check would therefore succeed
  // and be noticed.
  ASSERT_EQ(mkdir((m_folder + "/Sextant_..").c_str(), 0700), 0);
  WriteFile(m_folder + "/Sextant_../x.strings", "100\tplanted\n");
  WriteFile(m_folder + "/Sextant_de DE.strings", "100\tplanted\n");
  // The names cover a path, a space, an empty name, a valid start followed by a path, a one-letter
  // language, an empty middle part, digits for the language and a trailing hyphen.
  for (const char16_t* culture : {u"../x", u"de DE", u"", u"de-DE/../../x", u"d", u"de--DE", u"123-DE", u"de-DE-"}) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(culture));
    MLocalisationHelper inner;
    try {
      inner.LoadSatelliteResources(MString(culture), Program());
      ADD_FAILURE() << "loaded";
    } catch (const MException& e) {
      EXPECT_EQ(LastCode(e), u"MLocalisationHelper.LoadSatelliteResources:LoadLibrary");
      // A refused name has a code of its own. A well-formed culture whose file is absent reports 2
      // instead, as InnerLoadReportsEachFailure checks.
      EXPECT_EQ(LastParameter(e, u"winErrorCode"), MString(u"123"));
      EXPECT_EQ(LastParameter(e, u"localeName"), MString(culture));
    }
    // The same name through the fallback path: the refusal counts as an ordinary failed load, so
    // en-US is used.
    TestableHelper helper;
    EXPECT_NO_THROW(helper.LoadSatelliteResourcesWithFallback(MString(culture), Program()));
    EXPECT_EQ(helper.GetCultureName(), MString(u"en-US"));
    EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"Hello (US)"));
  }
}

// The satellite is named after the program file without its extension; only a "." in
// the file's own name counts, not one in a folder name.
TEST_F(LocalisationTest, SatelliteNameFollowsTheProgramFileName) {
  struct Case {
    const char* program;
    const char* satellite;
  };
  ASSERT_EQ(mkdir((m_folder + "/dotted.folder").c_str(), 0700), 0);
  // In the last row the final dot of the path belongs to the folder. Cutting there would look for
  // "/dotted_de-DE.strings" instead of a file beside the program.
  const Case cases[] = {
      {"/prog", "/prog_de-DE.strings"},
      {"/prog.bin", "/prog_de-DE.strings"},
      {"/dotted.folder/prog", "/dotted.folder/prog_de-DE.strings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = m_folder + c.program;
    WriteFile(program, "");
    // The load also looks up the base module by the program's path, so each path has to be
    // registered. All of them may share one handle, as the satellite name comes from the path.
    Platform::RegisterModuleFile(program, m_base);
    // The text is the row's own program path, so the lookup below proves that this row's file was
    // read and not one left over.
    WriteFile(m_folder + c.satellite, std::string("100\t") + c.program + "\n");
    MLocalisationHelper helper;
    helper.LoadSatelliteResources(MString(u"de-DE"), MString(Platform::Utf8ToUtf16(program)));
    EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(c.program));
    EXPECT_EQ(Platform::ModuleFileName(helper.GetSatelliteModule()), m_folder + c.satellite);
    // The first two rows lead to the same satellite name, so the file is removed before the next
    // row writes its own.
    std::remove((m_folder + c.satellite).c_str());
  }
}

TEST_F(LocalisationTest, InnerLoadReportsEachFailure) {
  // This file exists but its line has no identifier and tab, so opening succeeds and reading the
  // table fails.
  WriteFile(m_folder + "/Sextant_xx-XX.strings", "not a table\n");
  // A good German satellite lies beside Sextant.exe, so the rows that ask for German can fail only
  // because of their module path.
  WriteSatellite("de-DE", "Hallo");
  const std::string unknownProgram = m_folder + "/Unknown";
  WriteFile(unknownProgram, "");
  // The satellite of the unknown program is present and well formed. What is missing is the
  // registration of the program file, so the failure comes from the base module lookup.
  WriteFile(m_folder + "/Unknown_de-DE.strings", "100\tx\n");
  struct Case {
    const char16_t* culture;
    std::string modulePath;
    const char16_t* code;
    // Null where the test does not compare a system error code.
    const char16_t* winErrorCode;
  };
  // The rows follow the stages of a load: no path at all, a path to no file, no satellite file, a
  // satellite that is not a table, and a program that is not a known module. Both absent files
  // report 2, so the error code tells which of the two was missing.
  const Case cases[] = {
      {u"de-DE", "", u"MLocalisationHelper.LoadSatelliteResources:NoModuleName", nullptr},
      {u"de-DE", m_folder + "/missing.exe", u"MLocalisationHelper.LoadSatelliteResources:GetLongPathName", u"2"},
      {u"fr-FR", m_program, u"MLocalisationHelper.LoadSatelliteResources:LoadLibrary", u"2"},
      {u"xx-XX", m_program, u"MLocalisationHelper.LoadSatelliteResources:LoadLibrary", u"13"},
      {u"de-DE", unknownProgram, u"MLocalisationHelper.SetBaseModuleHandle:GetModuleHandle", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.code));
    MLocalisationHelper helper;
    try {
      helper.LoadSatelliteResources(MString(c.culture), MString(Platform::Utf8ToUtf16(c.modulePath)));
      ADD_FAILURE() << "no error";
    } catch (const MException& e) {
      EXPECT_EQ(LastCode(e), c.code);
      if (c.winErrorCode != nullptr) {
        EXPECT_EQ(LastParameter(e, u"winErrorCode"), MString(c.winErrorCode));
      }
    }
  }
}

TEST(LocalisationModuleTest, ProgramModuleAndItsFileName) {
  const MString path = MLocalisationHelper::GetModuleFileNameW(MLocalisationHelper::GetCurrentModule());
  EXPECT_FALSE(path.IsEmpty());
  EXPECT_EQ(path.GetAt(0), u'/');
  try {
    // The handle comes from a name for which no file was registered, so there is no file name to
    // return.
    MLocalisationHelper::GetModuleFileNameW(Platform::GetResourceModule(u"never-registered"));
    FAIL() << "no error";
  } catch (const MException& e) {
    EXPECT_EQ(LastCode(e), u"MLocalisationHelper.GetModuleFileNameW:GetModuleFileName");
  }
  MLocalisationHelper helper;
  try {
    helper.SetBaseModuleHandle(MString(u"/no/such/module"));
    FAIL() << "no error";
  } catch (const MException& e) {
    EXPECT_EQ(LastCode(e), u"MLocalisationHelper.SetBaseModuleHandle:GetModuleHandle");
    EXPECT_EQ(LastParameter(e, u"baseModuleName"), MString(u"/no/such/module"));
  }
  // The round trip from handle to path and back must end at the same handle.
  helper.SetBaseModuleHandle(path);
  EXPECT_EQ(helper.GetBaseModule(), MLocalisationHelper::GetCurrentModule());
}

// The public operation looks beside the running program's own file.
TEST(LocalisationModuleTest, SatelliteBesideTheProgramWithFallback) {
  // With a null buffer realpath allocates the result, which the caller frees, so it is copied into
  // a string first. Links are resolved because the satellite is expected beside the real file, not
  // beside a link to it.
  char* resolved = realpath(
      Platform::Utf16ToUtf8(MLocalisationHelper::GetModuleFileNameW(MLocalisationHelper::GetCurrentModule()).Str())
          .c_str(),
      nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string program = resolved;
  free(resolved);
  const size_t slash = program.rfind('/');
  const size_t dot = program.rfind('.');
  // The same rule as for the satellite name: a dot counts only after the last slash. "/a.b/tests"
  // stays whole, while "/a/tests.bin" becomes "/a/tests".
  const std::string stem = dot != std::string::npos && dot > slash ? program.substr(0, dot) : program;
  struct stat st{};
  // With a real en-US satellite there the fallback would succeed, and the failure expected first
  // could not occur.
  if (stat((stem + "_en-US.strings").c_str(), &st) == 0) GTEST_SKIP() << "an en-US satellite lies beside the program";

  const Platform::ResourceModuleHandle savedModule = MResourceLocale::GetResourceModule();
  const Platform::ResourceModuleHandle savedInstance = Platform::GetResourceInstance();
  const std::string satellite = stem + "_qq-QQ.strings";
  {
    MLocalisationHelper helper;
    try {
      // Without a module path the helper takes the running program and applies the fallback
      // itself, so the error is that of the fallback and not of the first attempt.
      helper.LoadSatelliteResources(MString(u"qq-QQ"));
      ADD_FAILURE() << "no error";
    } catch (const MException& e) {
      EXPECT_EQ(LastCode(e), u"MLocalisationHelper.LoadSatelliteResources:LoadSatelliteResourcesFallbackFailed");
    }
    EXPECT_EQ(MResourceLocale::GetResourceModule(), savedModule);

    // The same helper is used again, which shows that a failed load does not stand in the way of a
    // later one for the same culture.
    WriteFile(satellite, "100\tbeside the program\n");
    EXPECT_NO_THROW(helper.LoadSatelliteResources(MString(u"qq-QQ")));
    EXPECT_EQ(helper.GetCultureName(), MString(u"qq-QQ"));
    EXPECT_EQ(helper.GetBaseModule(), MLocalisationHelper::GetCurrentModule());
    EXPECT_EQ(MResourceLocale::LoadStringResource(100), MString(u"beside the program"));
    // The file lies beside the test program and not in a temporary folder, so the test has to
    // remove it. The table is already loaded by then.
    std::remove(satellite.c_str());
  }
  // This suite has no fixture to restore the handles, so the test does it once the helper is gone.
  MResourceLocale::SetResourceModule(savedModule);
  Platform::SetResourceInstance(savedInstance);
}

TEST(GuidFromStringTest, StartUpFillsTheEventHookingIdentifier) {
  // The test converts nothing itself, so the identifier must have been filled in before it runs.
  EXPECT_EQ(StringFromGuid(EventHookingIid()), u"{E0CCFE5F-CDE1-3826-9731-DA58CE8C7064}");
}

TEST(GuidFromStringTest, ConvertsTheFixedTextAndLeavesNullOnFailure) {
  EXPECT_EQ(StringFromGuid(GuidFromString(kEventHookingIidText)), u"{E0CCFE5F-CDE1-3826-9731-DA58CE8C7064}");
  // The capture has to start before the call, since the failure is told on stderr. The caller gets
  // GUID_NULL and no exception.
  testing::internal::CaptureStderr();
  const GUID bad = GuidFromString(u"not-a-guid");
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad, GUID_NULL);
  EXPECT_EQ(output, "!!!!!!!!!!!UuidFromString does not work!!!!!!!!!!!\nnot-a-guid\n");
}

}  // namespace
