// The golden settings texts in tests/fixtures/ that the stand-in measuring server
// serves: they are what the writer makes of a realistic server (run with
// LOCALISER_WRITE_FIXTURES=1 to write them again after a deliberate change of the
// writer), they read without error, and what is read writes them back byte for byte.
// Then the exchange with the server: the full text through the codec and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Codec/KCodecZLib.h"
#include "tests/CorvexLib/Settings/RealisticSettings.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"

namespace {

std::string FixturePath(const char* name) { return std::string(LOCALISER_FIXTURES) + "/" + name; }

// The form picks the pair of calls: kMembers goes through WriteMembers and ReadMembers, the other
// two through WriteObject and ReadObject. kHardware differs from kFull just in the object that the
// tests choose for it.
enum class Form { kFull, kMembers, kHardware };

int32_t WriteInto(KArchiveXML& archive, KAnyObject& object, Form form) {
  // The cast is unchecked, so kMembers may be paired with a CorvexSettings object only. The tests
  // keep to this by using the hardware configuration for kHardware alone.
  if (form == Form::kMembers) return static_cast<CorvexSettings&>(object).WriteMembers(&archive);
  return object.WriteObject(&archive);
}

int32_t ReadFrom(KArchiveXML& archive, KAnyObject& object, Form form) {
  if (form == Form::kMembers) return static_cast<CorvexSettings&>(object).ReadMembers(&archive);
  return object.ReadObject(&archive);
}

// The text `object` writes into `document` (empty: a new one).
std::string Written(KAnyObject& object, Form form, const std::string& document = std::string()) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents(document, false), 0);
  // A failed write is reported with EXPECT because gtest's ASSERT macros return without a value
  // and so cannot stand in a function that returns a string. The caller still gets whatever text
  // the archive holds.
  EXPECT_EQ(WriteInto(archive, object, form), 0);
  return archive.GetContents();
}

// The read's result is handed back unchecked, so that a test can decide whether a failure ends it.
int32_t Read(KAnyObject& object, const std::string& text, Form form) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents(text, true), 0);
  return ReadFrom(archive, object, form);
}

struct Fixture {
  const char* name;
  Form form;
};

const Fixture kFixtures[] = {
    {realistic::kFullFixture, Form::kFull},
    {realistic::kMemberFixture, Form::kMembers},
    {realistic::kHardwareFixture, Form::kHardware},
};

class CorvexSettingsFixtures : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }
};

TEST_F(CorvexSettingsFixtures, AreWhatTheWriterMakesOfTheRealisticServer) {
  CorvexSettings settings = realistic::Settings();
  CorvexHardwareConfiguration configuration = realistic::HardwareConfiguration();
  // Only the presence of the variable counts, not its value: LOCALISER_WRITE_FIXTURES=0 rewrites
  // the files too.
  const bool rewrite = std::getenv("LOCALISER_WRITE_FIXTURES") != nullptr;
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    // One branch needs the cast because the two classes are different types. With KAnyObject as
    // the common type the result refers to the object itself and nothing is copied.
    KAnyObject& object = fixture.form == Form::kHardware ? static_cast<KAnyObject&>(configuration) : settings;
    const std::string text = Written(object, fixture.form);
    // The file is written before it is compared, so a rewriting run compares the new text with
    // itself and cannot report that the writer changed.
    if (rewrite) test_support::WriteFile(FixturePath(fixture.name), text);
    EXPECT_EQ(test_support::ReadFile(FixturePath(fixture.name)), text)
        << "the writer changed: if that was meant, run once with LOCALISER_WRITE_FIXTURES=1";
  }
}

TEST_F(CorvexSettingsFixtures, ReadWithoutErrorAndWriteBackByteForByte) {
  for (const Fixture& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string text = test_support::ReadFile(FixturePath(fixture.name));
    ASSERT_FALSE(text.empty());
    // Both objects are new in each pass, so a value that the read misses cannot be supplied by the
    // fixture before it.
    CorvexSettings settings;
    CorvexHardwareConfiguration configuration;
    KAnyObject& object = fixture.form == Form::kHardware ? static_cast<KAnyObject&>(configuration) : settings;
    EXPECT_EQ(Read(object, text, fixture.form), 0);
    EXPECT_EQ(Written(object, fixture.form), text);
    // Writing into an archive that already holds the same text must replace the elements in place.
    // Appended or reordered ones would change the bytes.
    EXPECT_EQ(Written(object, fixture.form, text), text);
  }
}

TEST_F(CorvexSettingsFixtures, DescribeOneServer) {
  CorvexSettings settings;
  ASSERT_EQ(Read(settings, test_support::ReadFile(FixturePath(realistic::kFullFixture)), Form::kFull), 0);
  CorvexHardwareConfiguration configuration;
  ASSERT_EQ(Read(configuration, test_support::ReadFile(FixturePath(realistic::kHardwareFixture)), Form::kHardware),
            0);

  // The settings file is the member form of the same state.
  EXPECT_EQ(Written(settings, Form::kMembers), test_support::ReadFile(FixturePath(realistic::kMemberFixture)));

  // The count is asserted first because the loop below would pass without checking anything if
  // there were no cameras.
  ASSERT_EQ(settings.CameraSetup.GetCameraCount(), 2u);
  for (const ZEzavidSpecificSettings& camera : settings.CameraSetup.GetCameras())
    EXPECT_TRUE(configuration.IsCameraConnected(camera.GetCameraSerialNumber())) << camera.CameraSerialNumber;
  const KProbeSelection& selection = settings.ProbeSelection;
  EXPECT_FALSE(selection.GetSelectedStylonSerialNumber().empty());
  EXPECT_FALSE(selection.GetSelectedLumedaProbeSerialNumber().empty());
  EXPECT_TRUE(configuration.IsStylonConnected(selection.GetSelectedStylonSerialNumber()));
  EXPECT_TRUE(configuration.IsLumedaProbeConnected(selection.GetSelectedLumedaProbeSerialNumber()));

  const auto* model = dynamic_cast<const KUnifiedStylonModel*>(selection.GetProbeModel(0));
  // The cast gives null for an empty slot as well as for a model of another class, so this one
  // check covers both before the pointer is used.
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetTipNumber(), configuration.ActiveProbeTipNumber);
  // The const comes from the reference `selection`; `settings` itself is not a const object.
  auto& held = const_cast<KUnifiedStylonModel&>(*model);
  EXPECT_EQ(held.GetMarkers().Cols(), realistic::kMarkers);
  EXPECT_FALSE(held.GetCalibrationRecord().Agent.empty());
  EXPECT_EQ(settings.ImageMode.MarkerList.Count(), 3);
}

TEST_F(CorvexSettingsFixtures, TheExchangeWithTheServerGivesBackAnEqualObject) {
  CorvexSettings sent;
  const std::string fixture = test_support::ReadFile(FixturePath(realistic::kFullFixture));
  ASSERT_EQ(Read(sent, fixture, Form::kFull), 0);

  // The text runs from object to text to compressed block and back, and each step is asserted
  // because the next one works on its output. The last comparison is with the fixture, so a loss
  // in any step shows there.
  KArchiveXML out("", "");
  ASSERT_EQ(out.SetContents("", false), 0);
  ASSERT_EQ(sent.WriteObject(&out), 0);
  const std::string text = out.GetContents();
  std::string block;
  ASSERT_EQ(KCodecZLib(9).Encode(block, text), 0);

  std::string decoded;
  ASSERT_EQ(KCodecZLib(9).Decode(decoded, block), 0);
  KArchiveXML in("", "");
  ASSERT_EQ(in.SetContents(decoded, true), 0);
  CorvexSettings received;
  ASSERT_EQ(received.ReadObject(&in), 0);
  EXPECT_EQ(Written(received, Form::kFull), fixture);

  // A settings message carries the block in one frame of at most 65535 bytes.
  EXPECT_LT(block.size(), 65535u / 8);
  // The sizes go into the test's result record for information; they are not checked here.
  RecordProperty("text_bytes", static_cast<int>(text.size()));
  RecordProperty("block_bytes", static_cast<int>(block.size()));
}

}  // namespace
