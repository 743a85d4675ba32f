// The hardware configuration as the measuring server reports it: its element form,
// which missing keys are tolerated, which fail the read and what the tip keys do then,
// and the connected-probe tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BasicLib/KLogger.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Archive/Xml/KXmlValueText.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"

namespace {

using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;

// The keys of a full configuration text in the order the server writes them.
const std::vector<std::pair<std::string, std::string>> kElements{
    {"MaxScanningRateInHz", "<MaxScanningRateInHz>1000</MaxScanningRateInHz>"},
    {"TotalNumberOfLeds", "<TotalNumberOfLeds>48</TotalNumberOfLeds>"},
    {"ActiveCameraSerialNumber", "<ActiveCameraSerialNumber>C1</ActiveCameraSerialNumber>"},
    {"ActiveProbeSerialNumber", "<ActiveProbeSerialNumber>P1</ActiveProbeSerialNumber>"},
    {"ActiveProbeTipRadius", "<ActiveProbeTipRadius>2.5</ActiveProbeTipRadius>"},
    {"ActiveProbeTipNumber", "<ActiveProbeTipNumber>3</ActiveProbeTipNumber>"},
    {"LumedaCameraSerialNumber", "<LumedaCameraSerialNumber>C2</LumedaCameraSerialNumber>"},
    {"ConnectedCameraSerialNumbers",
     "<ConnectedCameraSerialNumbers><value0>C1</value0><value1>C2</value1></ConnectedCameraSerialNumbers>"},
    {"ConnectedStylonList", "<ConnectedStylonList><value0>S1</value0></ConnectedStylonList>"},
    {"ConnectedLumedaProbeList", "<ConnectedLumedaProbeList><value0>L1</value0></ConnectedLumedaProbeList>"},
};

// Joins the elements in the order of kElements. A key in omitted is left out even if it is also
// the replaced one, and a name that matches no key changes nothing.
std::string ConfigurationText(const std::set<std::string>& omitted,
                              const std::pair<std::string, std::string>& replaced = {}) {
  std::string text = "<KArchiveXML version=\"2.0\">";
  for (const auto& [key, element] : kElements) {
    if (omitted.count(key) != 0) continue;
    // The replacement is a whole element with its tags, not just its content, which lets a test
    // pass in "<ConnectedStylonList/>".
    text += key == replaced.first ? replaced.second : element;
  }
  return text + "</KArchiveXML>";
}

// Each test starts with a new archive and configuration, but several reads within one test share
// them, so whatever one read leaves is there for the next.
class HardwareConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }

  // Loads the text as read-only and seeds the error chain just before the read, so that the chain
  // afterwards shows what ReadObject itself did.
  int32_t Read(const std::string& text) {
    EXPECT_EQ(archive.SetContents(text, true), 0);
    test_support::SeedErrorChain();
    return configuration.ReadObject(&archive);
  }

  KArchiveXML archive{"", ""};
  CorvexHardwareConfiguration configuration;
};

TEST_F(HardwareConfigurationTest, FullTextReadsEveryMember) {
  // Asserted, because the members say nothing about the text if the read failed.
  ASSERT_EQ(Read(ConfigurationText({})), 0);
  EXPECT_EQ(configuration.MaxScanningRateInHz, 1000.0);
  EXPECT_EQ(configuration.TotalNumberOfLeds, 48u);
  EXPECT_EQ(configuration.ActiveCameraSerialNumber, "C1");
  EXPECT_EQ(configuration.ActiveProbeSerialNumber, "P1");
  EXPECT_EQ(configuration.ActiveProbeTipRadius, 2.5);
  EXPECT_EQ(configuration.ActiveProbeTipNumber, 3);
  EXPECT_EQ(configuration.LumedaCameraSerialNumber, "C2");
  EXPECT_EQ(configuration.ConnectedCameraSerialNumbers, (std::list<std::string>{"C1", "C2"}));
  EXPECT_EQ(configuration.ConnectedStylonList, (std::list<std::string>{"S1"}));
  EXPECT_EQ(configuration.ConnectedLumedaProbeList, (std::list<std::string>{"L1"}));
  // Each list ends at the index it cannot read, which leaves nothing behind.
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST_F(HardwareConfigurationTest, WritesItsKeysInOrderAndReadsBackEqual) {
  // 250.5 and 0.75 have exact binary forms, and all values differ from those in kElements.
  configuration.MaxScanningRateInHz = 250.5;
  configuration.TotalNumberOfLeds = 7;
  configuration.ActiveCameraSerialNumber = "C9";
  configuration.ActiveProbeSerialNumber = "P9";
  configuration.ActiveProbeTipRadius = 0.75;
  configuration.ActiveProbeTipNumber = 4;
  configuration.LumedaCameraSerialNumber = "C8";
  configuration.ConnectedCameraSerialNumbers = {"C9"};
  configuration.ConnectedStylonList = {"S1", "S2"};
  // False opens the archive for writing, unlike the true used in Read.
  ASSERT_EQ(archive.SetContents("", false), 0);
  ASSERT_EQ(configuration.WriteObject(&archive), 0);
  // Each element ends with a carriage return and a line feed, which the comparison below includes.
  const auto element = [](const std::string& key, const std::string& text) {
    return "<" + key + ">" + text + "</" + key + ">\r\n";
  };
  // The whole text is compared, so order, line ends and list form all count. List entries are
  // numbered from value0, and the list left empty becomes a single closed tag.
  EXPECT_EQ(archive.GetContents(),
            "<KArchiveXML version=\"2.0\">" + element("MaxScanningRateInHz", KXmlValueText::Format(250.5)) +
                element("TotalNumberOfLeds", "7") + element("ActiveCameraSerialNumber", "C9") +
                element("ActiveProbeSerialNumber", "P9") +
                element("ActiveProbeTipRadius", KXmlValueText::Format(0.75)) + element("ActiveProbeTipNumber", "4") +
                element("LumedaCameraSerialNumber", "C8") +
                "<ConnectedCameraSerialNumbers><value0>C9</value0>\r\n</ConnectedCameraSerialNumbers>\r\n"
                "<ConnectedStylonList><value0>S1</value0>\r\n<value1>S2</value1>\r\n</ConnectedStylonList>\r\n"
                "<ConnectedLumedaProbeList/>\r\n</KArchiveXML>");

  CorvexHardwareConfiguration back;
  // Reads straight from the archive that was just written, without setting its contents again.
  ASSERT_EQ(back.ReadObject(&archive), 0);
  EXPECT_EQ(back.MaxScanningRateInHz, 250.5);
  EXPECT_EQ(back.TotalNumberOfLeds, 7u);
  EXPECT_EQ(back.ActiveCameraSerialNumber, "C9");
  EXPECT_EQ(back.ActiveProbeSerialNumber, "P9");
  EXPECT_EQ(back.ActiveProbeTipRadius, 0.75);
  EXPECT_EQ(back.ActiveProbeTipNumber, 4);
  EXPECT_EQ(back.LumedaCameraSerialNumber, "C8");
  EXPECT_EQ(back.ConnectedCameraSerialNumbers, configuration.ConnectedCameraSerialNumbers);
  EXPECT_EQ(back.ConnectedStylonList, configuration.ConnectedStylonList);
  EXPECT_TRUE(back.ConnectedLumedaProbeList.empty());
}

TEST_F(HardwareConfigurationTest, MissingLumedaCameraIsToleratedWithOneDismissedTrace) {
  configuration.LumedaCameraSerialNumber.clear();
  test_support::DumpText();  // empties the ring
  ASSERT_EQ(Read(ConfigurationText({"LumedaCameraSerialNumber"})), 0);
  EXPECT_EQ(configuration.LumedaCameraSerialNumber, "");
  // The tip number comes from the text, so the missing camera did not count as a failure: after a
  // failed read the tip would have been left alone.
  EXPECT_EQ(configuration.ActiveProbeTipNumber, 3);
  // The ring was emptied before the read, so this position and the event at 0 stem from the read
  // alone.
  ASSERT_EQ(KLogger::Instance()->IndexWord(), 3u);
  const KLoggerEvent event = KLogger::Instance()->ReadEvent(0);
  EXPECT_EQ(event.kind, KLogger::kDismissedError);
  // The dismissed error carries the class's read code, although ReadObject returned 0 and the
  // error chain is unchanged.
  EXPECT_EQ(event.a, 159100);
  EXPECT_EQ(event.c, 159100);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST_F(HardwareConfigurationTest, MissingTipKeysTakeTheirFallbacksWhateverWasHeld) {
  // Values other than the fallbacks, so that keeping them would be noticed. The fallbacks -1.0 and
  // 12 are also what a new object holds.
  configuration.ActiveProbeTipRadius = 0.5;
  configuration.ActiveProbeTipNumber = 3;
  EXPECT_EQ(Read(ConfigurationText({"ActiveProbeTipRadius", "ActiveProbeTipNumber"})), 0);
  EXPECT_EQ(configuration.ActiveProbeTipRadius, -1.0);
  EXPECT_EQ(configuration.ActiveProbeTipNumber, 12);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

// A required key or list that is missing fails the read; the tip keys are then left as
// they were, even when the text holds them. The missing key's failure (1113, or 1149 for
// a list) stays in front of 159100: the lists read after it end without a trace.
TEST_F(HardwareConfigurationTest, MissingRequiredKeyFailsAndLeavesTheTip) {
  struct Row {
    const char* key;
    // The codes expected after the read, from the first failure to the class's own code.
    Codes chain;
  };
  const Row rows[] = {
      {"TotalNumberOfLeds", {1113, 159100}},
      {"MaxScanningRateInHz", {1113, 159100}},
      {"ActiveCameraSerialNumber", {1113, 159100}},
      {"ActiveProbeSerialNumber", {1113, 159100}},
      {"ConnectedCameraSerialNumbers", {1149, 159100}},
      {"ConnectedStylonList", {1149, 159100}},
      {"ConnectedLumedaProbeList", {1149, 159100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // The configuration is shared by all rows, so each member that is checked is reset first. 0.25
    // and 5 match neither the text (2.5 and 3) nor the fallbacks (-1.0 and 12), so both kinds of
    // overwriting would show.
    configuration.TotalNumberOfLeds = 0;
    configuration.ActiveProbeTipRadius = 0.25;
    configuration.ActiveProbeTipNumber = 5;
    configuration.ConnectedStylonList = {"old"};
    EXPECT_EQ(Read(ConfigurationText({row.key})), 159100);
    EXPECT_EQ(ErrorCodes(), row.chain);
    EXPECT_EQ(configuration.ActiveProbeTipRadius, 0.25);
    EXPECT_EQ(configuration.ActiveProbeTipNumber, 5);
    // The keys after the missing one are still read.
    EXPECT_EQ(configuration.TotalNumberOfLeds, row.key == std::string("TotalNumberOfLeds") ? 0u : 48u);
    // A missing list is emptied, so "old" must not survive, whereas a missing TotalNumberOfLeds
    // leaves the 0 set above.
    EXPECT_EQ(configuration.ConnectedStylonList,
              row.key == std::string("ConnectedStylonList") ? std::list<std::string>{}
                                                            : std::list<std::string>{"S1"});
  }
}

TEST_F(HardwareConfigurationTest, EmptyListElementReadsAsAnEmptyList) {
  configuration.ConnectedStylonList = {"old"};
  // An element without entries is a valid empty list with result 0; only an absent element fails
  // the read. The old entry is gone in both cases.
  EXPECT_EQ(Read(ConfigurationText({}, {"ConnectedStylonList", "<ConnectedStylonList/>"})), 0);
  EXPECT_TRUE(configuration.ConnectedStylonList.empty());
}

TEST_F(HardwareConfigurationTest, OtherArchiveKindsAreRefused) {
  // A different kind of archive is turned down before any key is tried: the chain holds the
  // class's code alone, with no 1113 or 1115 in front.
  KArchiveM other;
  test_support::SeedErrorChain();
  EXPECT_EQ(configuration.ReadObject(&other), 159100);
  EXPECT_EQ(ErrorCodes(), (Codes{159100}));
  // Seeded again because the failed read has left its code in the chain.
  test_support::SeedErrorChain();
  EXPECT_EQ(configuration.WriteObject(&other), 159101);
  EXPECT_EQ(ErrorCodes(), (Codes{159101}));
}

TEST_F(HardwareConfigurationTest, WriteOnAReadOnlyArchiveFails) {
  ASSERT_EQ(archive.SetContents("", true), 0);
  test_support::SeedErrorChain();
  EXPECT_EQ(configuration.WriteObject(&archive), 159101);
  // Only the last code is pinned down here; the failures of single keys may stand before it.
  EXPECT_EQ(ErrorCodes().back(), 159101);
}

TEST_F(HardwareConfigurationTest, ConnectedTestsCompareWholeTexts) {
  configuration.ConnectedCameraSerialNumbers = {"C1"};
  configuration.ConnectedStylonList = {"S1", "S22"};
  configuration.ConnectedLumedaProbeList = {"L1"};
  struct Row {
    const char* serial;
    bool stylon;
  };
  // "S" and "S2" are beginnings of connected serials, "s1" differs in case and "S1 " has a
  // trailing blank. None may match, so neither prefixes, case folding nor trimming are allowed.
  const Row rows[] = {{"S1", true}, {"S22", true}, {"S", false}, {"s1", false}, {"S2", false}, {"S1 ", false}, {"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.serial);
    EXPECT_EQ(configuration.IsStylonConnected(row.serial), row.stylon);
  }
  EXPECT_TRUE(configuration.IsCameraConnected("C1"));
  // "S1" is connected, but as a stylon: each test looks only in its own list.
  EXPECT_FALSE(configuration.IsCameraConnected("S1"));
  EXPECT_TRUE(configuration.IsLumedaProbeConnected("L1"));
  EXPECT_FALSE(configuration.IsLumedaProbeConnected("C1"));
  // Const, so the connected tests must be callable on a configuration that cannot be changed.
  const CorvexHardwareConfiguration empty;
  EXPECT_FALSE(empty.IsStylonConnected("S1"));
  EXPECT_FALSE(empty.IsStylonConnected(""));
}

TEST_F(HardwareConfigurationTest, IsRegisteredUnderItsId) {
  // The read and write codes 159100 and 159101 are built on this id.
  std::unique_ptr<KAnyObject> made(KAnyObject::CreateInstance(1591));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "CorvexHardwareConfiguration");
  // Only a view of the object for checking its members; made keeps the ownership.
  auto* const created = dynamic_cast<CorvexHardwareConfiguration*>(made.get());
  ASSERT_NE(created, nullptr);
  // A made object starts with the same tip values that a read falls back to when the tip keys are
  // missing.
  EXPECT_EQ(created->ActiveProbeTipNumber, 12);
  EXPECT_EQ(created->ActiveProbeTipRadius, -1.0);
}

}  // namespace
