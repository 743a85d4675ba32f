// What single classes of the flat settings do with particular keys: the order quirks,
// the keys older servers leave out, the texts of floats and of the centre point, and the
// toolbar's comparison and assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CToolbarConfig.h"
#include "CorvexLib/Settings/KDynRefSettings.h"
#include "CorvexLib/Settings/KImageModeSettings.h"
#include "CorvexLib/Settings/KProbeSettings.h"
#include "CorvexLib/Settings/KScriptSettings.h"
#include "CorvexLib/Settings/KTemperatureSettings.h"
#include "CorvexLib/Settings/LumedaProbeSettings.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/ErrorChain.h"

namespace {

using namespace settings_texts;
using Keys = std::vector<std::string>;

// Each test works on texts: Written turns an object into its XML, ElementTags, Without and
// Replaced inspect or alter that text, and ReadFrom loads it into an object and returns 0 or the
// class's error code.
class FlatSettingsKeysTest : public ::testing::Test {
 protected:
  // Runs before each test, so the registration has to stand being repeated within one process.
  void SetUp() override { RegisterCorvexLibClasses(); }
};

// An absent key gives keys.size() rather than an error, so comparing two positions only says
// something about order when both keys are in the list.
std::size_t IndexOf(const Keys& keys, const std::string& key) {
  return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

TEST_F(FlatSettingsKeysTest, ProbeWritesAlwaysReuseFirstAndReadsEitherOrder) {
  KProbeSettings written;
  // The flags differ from each other and so do the two words. A read that went by position instead
  // of by key would exchange them, and the text written at the end would differ.
  written.AlwaysReuse = true;
  written.ToAutoSetActiveProbe = false;
  written.AlwaysReuse_AL = 3;
  written.ToAutoSetActiveProbe_AL = 4;
  const std::string text = Written(written);
  const Keys tags = ElementTags(text);
  // 35 values and a word for each make 70 elements.
  ASSERT_EQ(tags.size(), 70u);
  // Adding 1 demands direct neighbours, which is stricter than one key merely coming before the
  // other.
  EXPECT_EQ(IndexOf(tags, "AlwaysReuse") + 1, IndexOf(tags, "ToAutoSetActiveProbe"));
  EXPECT_EQ(IndexOf(tags, "AlwaysReuse_AL") + 1, IndexOf(tags, "ToAutoSetActiveProbe_AL"));

  // The same values with the two keys and the two words each the other way round.
  std::string swapped = text;
  // The first round moves the pair of flags, the second the pair of words.
  for (const std::string suffix : {"", "_AL"}) {
    const auto [start, length] = ElementSpan(swapped, "AlwaysReuse" + suffix);
    const std::string reuseElement = swapped.substr(start, length);
    swapped.erase(start, length);
    // This span has to be looked up after the erase, because removing the first element shifts the
    // offset of everything behind it.
    const auto [autoStart, autoLength] = ElementSpan(swapped, "ToAutoSetActiveProbe" + suffix);
    swapped.insert(autoStart + autoLength, reuseElement);
  }
  const Keys swappedTags = ElementTags(swapped);
  // Proves that the exchange took place. Without it the read below could pass on an unchanged
  // text.
  ASSERT_EQ(IndexOf(swappedTags, "ToAutoSetActiveProbe") + 1, IndexOf(swappedTags, "AlwaysReuse"));
  KProbeSettings back;
  EXPECT_EQ(ReadFrom(swapped, back), 0);
  // Equal to the original text, not the swapped one: the writing order is fixed and does not
  // follow the order in which the keys were read.
  EXPECT_EQ(Written(back), text);
}

TEST_F(FlatSettingsKeysTest, ProbeWithoutAlwaysReuseTakesItsDefaults) {
  KProbeSettings settings;
  const std::string text = Written(settings);
  // Moved off the default after the text was taken, so that a read which merely left the member
  // alone would be noticed. A missing AlwaysReuse must set it back to false and still return 0.
  settings.AlwaysReuse = true;
  EXPECT_EQ(ReadFrom(Without(text, {"AlwaysReuse"}), settings), 0);
  EXPECT_FALSE(settings.AlwaysReuse);
  // The same for the word: 99 has to give way to the default 16.
  settings.AlwaysReuse_AL = 99;
  EXPECT_EQ(ReadFrom(Without(text, {"AlwaysReuse_AL"}), settings), 0);
  EXPECT_EQ(settings.AlwaysReuse_AL, 16);
}

TEST_F(FlatSettingsKeysTest, ProbeWithoutScanButtonModeFailsAndKeepsIt) {
  KProbeSettings settings;
  const std::string text = Without(Written(settings), {"ScanButtonMode"});
  // Both members are changed after the text was made, so the text still holds the defaults.
  // ScanButtonMode must stay 7 because its key is gone, while ScanTriggerMode, the next key in
  // writing order, must go from 5 to 0.
  settings.ScanButtonMode = 7;
  settings.ScanTriggerMode = 5;
  EXPECT_EQ(ReadFrom(text, settings), 90100);
  EXPECT_EQ(settings.ScanButtonMode, 7);
  EXPECT_EQ(settings.ScanTriggerMode, 0);  // the other keys are still read
}

TEST_F(FlatSettingsKeysTest, LumedaWithoutItsFiveLaterKeysKeepsTheirValues) {
  LumedaProbeSettings written;
  written.Passband_Hz = 8.5;
  Keys later{"MinimumTotalWeight", "ReflectionTolerancePrimaryFactor", "ReflectionTolerancePrimaryDivider",
             "ReflectionToleranceSecondaryFactor", "ReflectionToleranceSecondaryDivider"};
  // The count is fixed in n before the loop because the vector grows inside it; testing against
  // later.size() would never end. The 5 keys become 10, each value with its word.
  for (std::size_t i = 0, n = later.size(); i < n; ++i) later.push_back(later[i] + "_AL");
  LumedaProbeSettings settings;
  test_support::SeedErrorChain();
  EXPECT_EQ(ReadFrom(Without(Written(written), later), settings), 0);
  // 8.5 was set only in the written object, so it shows that the rest of the text was read.
  EXPECT_EQ(settings.Passband_Hz, 8.5);
  // Nothing in the test sets these five members: they are what a new object starts with, and the
  // absent keys must not disturb them.
  EXPECT_EQ(settings.MinimumTotalWeight, 3.0);
  EXPECT_EQ(settings.ReflectionTolerancePrimaryFactor, 4.0);
  EXPECT_EQ(settings.ReflectionTolerancePrimaryDivider, 0.2);
  EXPECT_EQ(settings.ReflectionToleranceSecondaryFactor, 2.0);
  EXPECT_EQ(settings.ReflectionToleranceSecondaryDivider, 0.2);
}

TEST_F(FlatSettingsKeysTest, DynRefWritesPartialReferenceBeforeShapeAndMayLackBoth) {
  KDynRefSettings settings;
  const std::string text = Written(settings);
  const Keys tags = ElementTags(text);
  // The order is part of the written form, so moving either row in the class's table breaks this
  // line.
  EXPECT_LT(IndexOf(tags, "ActivePartialRef"), IndexOf(tags, "ShapeSizeLimit"));
  // Both values and both words are cut, and the result must still be 0. ShapeSizeLimit, the key
  // that follows them, has no such leniency.
  EXPECT_EQ(ReadFrom(Without(text, {"AutoDynamicReferenceActive", "ActivePartialRef", "AutoDynamicReferenceActive_AL",
                                    "ActivePartialRef_AL"}),
                     settings),
            0);
}

TEST_F(FlatSettingsKeysTest, ImageModeWritesTheDistanceTriggerThird) {
  KImageModeSettings settings;
  // Index 2 is the third element. With fewer elements at() throws, so a short text fails the test
  // instead of reading past the end.
  EXPECT_EQ(ElementTags(Written(settings)).at(2), "TriggerDistance_mm");
}

TEST_F(FlatSettingsKeysTest, ImageModeWithoutMarkerListFailsWithAnEmptyList) {
  KImageModeSettings settings;
  const std::string text = Without(Written(settings), {"MarkerList"});
  // Filled only after the text was taken, so the list has something to lose. A missing MarkerList
  // clears it although the read fails, whereas a missing ScanButtonMode leaves its member as it
  // was.
  settings.MarkerList.Append({1, 2});
  EXPECT_EQ(ReadFrom(text, settings), 90400);
  EXPECT_EQ(settings.MarkerList.Count(), 0);
}

TEST_F(FlatSettingsKeysTest, ScriptWithoutServerSideAndPathFixPortKeepsThem) {
  KScriptSettings written;
  // These two values differ from those of a new object, but their elements are cut from the text.
  // The reader must therefore end with its own true and -1, not with false and 9.
  written.CmmIsServer = false;
  written.PathfixCmdPort = 9;
  KScriptSettings settings;
  EXPECT_EQ(
      ReadFrom(Without(Written(written), {"CmmIsServer", "PathfixCmdPort", "CmmIsServer_AL", "PathfixCmdPort_AL"}),
               settings),
      0);
  EXPECT_TRUE(settings.CmmIsServer);
  EXPECT_EQ(settings.PathfixCmdPort, -1);
}

TEST_F(FlatSettingsKeysTest, TemperatureTexts) {
  KTemperatureSettings settings;
  const std::string text = Written(settings);
  // The float is written in its short form, without the extra digits that show up when it is
  // widened to double.
  EXPECT_EQ(ElementText(text, "WorkpieceExpansionCoeff"), "1.2e-05");
  EXPECT_EQ(ElementText(text, "WorkpieceTemperature"), "20");
  EXPECT_EQ(ElementText(text, "WorkpieceReferenceTemperature"), "20");
  // Semicolons part the rows and commas the columns, so this is a matrix of four rows and one
  // column, with a line break after each semicolon.
  EXPECT_EQ(ElementText(text, "WorkpieceCenterPoint"), "[0;\n 0;\n -4000;\n 1]");
  KTemperatureSettings back;
  // Both members are moved away from the text's values, so only a real read can bring them back.
  back.WorkpieceExpansionCoeff = 1.0f;
  back.WorkpieceCenterPoint = Vector(1, 2, 3, 1);
  ASSERT_EQ(ReadFrom(text, back), 0);
  // Compared exactly: the short text has to lead back to the very same float.
  EXPECT_EQ(back.WorkpieceExpansionCoeff, 1.2e-5f);
  EXPECT_EQ(Written(back), text);
}

TEST_F(FlatSettingsKeysTest, DoublesSurviveTheirText) {
  KProbeSettings probe;
  // Zeroed so that the values expected below can only come from the text.
  probe.C2Tolerance_sum1x9mappingResiduGreenOrange = 0.0;
  probe.C3Tolerance_sum3x3mappingResiduGreenOrange = 0.0;
  // The unnamed object lives until the end of the full expression, which is long enough for
  // Written to take its text.
  ASSERT_EQ(ReadFrom(Written(*std::make_unique<KProbeSettings>()), probe), 0);
  EXPECT_EQ(probe.C2Tolerance_sum1x9mappingResiduGreenOrange, -39.0);
  EXPECT_EQ(probe.C3Tolerance_sum3x3mappingResiduGreenOrange, 3.25);
  LumedaProbeSettings lumeda;
  lumeda.MonitoringRetention = 0.0;
  ASSERT_EQ(ReadFrom(Written(*std::make_unique<LumedaProbeSettings>()), lumeda), 0);
  // 0.7 has no exact binary form, so equality holds only if the text carries enough digits. The
  // -39.0 and 3.25 above are exact and mainly check sign and fraction.
  EXPECT_EQ(lumeda.MonitoringRetention, 0.7);
}

// Mend: a centre point text that is not a 4 x 1 point leaves the point as it was, so it
// is written back unchanged rather than as "[]".
TEST_F(FlatSettingsKeysTest, CentrePointIsTakenOnlyAsAWholePoint) {
  struct Row {
    const char* text;  // nullptr: the key is missing
    int32_t result;
    // What the object must hold after the read. For a refused text that is the earlier point, even
    // though the result is 0.
    Vector point;
  };
  // Differs from the default point (0, 0, -4000, 1), so keeping the old point can be told from
  // falling back to the default.
  const Vector kept(1.5, -2.0, 300.0, 1.0);
  // Four rows by one column is not enough: a last number of 1 or 0 is taken, but "[1; 2; 3; 4]" is
  // refused. A refused text does not count as an error; only the missing key gives 90600.
  const Row rows[] = {
      {"[5;\n 6;\n 7;\n 1]", 0, Vector(5, 6, 7, 1)},
      {"[5; 6; 7; 0]", 0, Vector(5, 6, 7, 0)},
      {"[1, 2]", 0, kept},
      {"[]", 0, kept},
      {"[1; 2; 3; 4]", 0, kept},
      {"[1, 2, 3, 1; 4, 5, 6, 1]", 0, kept},
      {"", 0, kept},
      {"nonsense", 0, kept},
      {nullptr, 90600, kept},
  };
  KTemperatureSettings defaults;
  const std::string text = Written(defaults);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text == nullptr ? "<missing>" : row.text);
    KTemperatureSettings settings;
    settings.WorkpieceCenterPoint = kept;
    const std::string input = row.text == nullptr ? Without(text, {"WorkpieceCenterPoint"})
                                                  : Replaced(text, "WorkpieceCenterPoint", row.text);
    EXPECT_EQ(ReadFrom(input, settings), row.result);
    // The shape is asserted before the loop indexes four rows, so a point of another size ends the
    // test instead of being read out of range.
    ASSERT_EQ(settings.WorkpieceCenterPoint.Rows(), 4);
    ASSERT_EQ(settings.WorkpieceCenterPoint.Cols(), 1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(settings.WorkpieceCenterPoint(i, 0), row.point(i, 0)) << i;
    KTemperatureSettings expected;
    expected.WorkpieceCenterPoint = row.point;
    // The expected text comes from an object given the same point, so this check does not depend
    // on how numbers are formatted.
    EXPECT_EQ(ElementText(Written(settings), "WorkpieceCenterPoint"),
              ElementText(Written(expected), "WorkpieceCenterPoint"));
  }
}

TEST_F(FlatSettingsKeysTest, ToolbarWritesTwelveFlagsTheToolbarThenTwelveWords) {
  CToolbarConfig toolbar;
  const Keys tags = ElementTags(Written(toolbar));
  // 12 flags, EnableToolbar and 12 words. The assertion also keeps the indices below, up to 24,
  // inside the list.
  ASSERT_EQ(tags.size(), 25u);
  EXPECT_EQ(tags[12], "EnableToolbar");
  // For i = 0, tags[13] must be "EnableStart_AL". EnableToolbar at index 12 has no word, hence the
  // offset of 13.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(tags[13 + i], tags[i] + "_AL");
}

TEST_F(FlatSettingsKeysTest, ToolbarWithoutEnableToolbarShowsIt) {
  CToolbarConfig toolbar;
  const std::string text = Written(toolbar);
  // Hidden before the read, so the missing key has to set the flag to true rather than leave it.
  toolbar.EnableToolbar = false;
  EXPECT_EQ(ReadFrom(Without(text, {"EnableToolbar"}), toolbar), 0);
  EXPECT_TRUE(toolbar.EnableToolbar);
  // The leniency belongs to EnableToolbar alone here: one missing word already fails the read.
  EXPECT_EQ(ReadFrom(Without(text, {"EnableExit_AL"}), toolbar), 91400);
}

// The toolbar's twelve flags and twelve words ("EnableToolbar" aside), named apart from
// the class's own table.
using S = CToolbarConfig;
// Kept by hand: an integer added to the class must be added here too, or the comparison and
// assignment tests below will not notice it.
const std::vector<int32_t S::*> kToolbarIntegers{
    &S::EnableStart,          &S::EnableProbeCal,     &S::EnableVeyraReference,
    &S::EnableInitMarkers,    &S::EnableJump,         &S::EnablePreTouch,
    &S::EnableDynRef,         &S::EnableWorkPiece,    &S::EnableImageMode,
    &S::EnableAssistant,      &S::EnableSettings,     &S::EnableExit,
    &S::EnableStart_AL,       &S::EnableProbeCal_AL,  &S::EnableVeyraReference_AL,
    &S::EnableInitMarkers_AL, &S::EnableJump_AL,      &S::EnablePreTouch_AL,
    &S::EnableDynRef_AL,      &S::EnableWorkPiece_AL, &S::EnableImageMode_AL,
    &S::EnableAssistant_AL,   &S::EnableSettings_AL,  &S::EnableExit_AL};

TEST_F(FlatSettingsKeysTest, ToolbarsDifferingInAnyValueAreNotEqual) {
  EXPECT_TRUE(CToolbarConfig() == CToolbarConfig());
  for (const auto member : kToolbarIntegers) {
    CToolbarConfig other;
    // One member at a time on a fresh object, so a comparison that leaves out that member cannot
    // be rescued by another difference.
    other.*member += 1;
    EXPECT_FALSE(CToolbarConfig() == other);
  }
  CToolbarConfig hidden;
  hidden.EnableToolbar = false;
  EXPECT_FALSE(CToolbarConfig() == hidden);
}

TEST_F(FlatSettingsKeysTest, ToolbarAssignmentCopiesAllTwentyFiveValues) {
  CToolbarConfig source;
  int32_t value = 100;
  // The values run from 100 to 123, all different, so an assignment that mixes up two members
  // fails as surely as one that misses a member.
  for (const auto member : kToolbarIntegers) source.*member = value++;
  source.EnableToolbar = false;
  CToolbarConfig target;
  target = source;
  for (const auto member : kToolbarIntegers) EXPECT_EQ(target.*member, source.*member);
  EXPECT_FALSE(target.EnableToolbar);
  EXPECT_TRUE(target == source);
}

}  // namespace
