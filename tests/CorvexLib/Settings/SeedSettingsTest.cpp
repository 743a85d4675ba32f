// The seed settings file shipped in examples/ is what the member writer makes of a
// default CorvexSettings (run with LOCALISER_WRITE_FIXTURES=1 to write it again after a
// deliberate change of the writer or the defaults), and a connect that opens it as a
// file reads back an object equal to a default one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "tests/support/Files.h"
#include "tests/support/SeedSettings.h"

namespace {

std::string WrittenMembers(CorvexSettings& settings) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(settings.WriteMembers(&archive), 0);
  return archive.GetContents();
}

// The full form covers every value and word, the toolbar included.
std::string WrittenFull(CorvexSettings& settings) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(settings.WriteObject(&archive), 0);
  return archive.GetContents();
}

class SeedCorvexSettings : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }
};

TEST_F(SeedCorvexSettings, IsTheMemberFormOfDefaultSettings) {
  CorvexSettings defaults;
  const std::string text = WrittenMembers(defaults);
  if (std::getenv("LOCALISER_WRITE_FIXTURES") != nullptr)
    test_support::WriteFile(test_support::SeedCorvexSettingsPath(), text);
  EXPECT_EQ(test_support::ReadFile(test_support::SeedCorvexSettingsPath()), text)
      << "the writer or the defaults changed: if that was meant, run once with LOCALISER_WRITE_FIXTURES=1";
}

TEST_F(SeedCorvexSettings, ReadsFromItsFileIntoAnObjectEqualToADefaultOne) {
  KArchiveXML archive(test_support::SeedCorvexSettingsPath().string(), "");
  ASSERT_EQ(archive.Open(true), 0);
  CorvexSettings read;
  read.DiagnosticLevel = 3;  // a value the read must bring back to its default
  ASSERT_EQ(read.ReadMembers(&archive), 0);
  CorvexSettings defaults;
  EXPECT_EQ(WrittenFull(read), WrittenFull(defaults));
}

}  // namespace
