// The nine flat settings classes under one table of cases: identity, the keys each
// writes and in which order, the round trip of every value and word, the codes of a
// missing key and of a failed write, and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "CorvexLib/Settings/CToolbarConfig.h"
#include "CorvexLib/Settings/KDynRefSettings.h"
#include "CorvexLib/Settings/KImageModeSettings.h"
#include "CorvexLib/Settings/KProbeSettings.h"
#include "CorvexLib/Settings/KScriptSettings.h"
#include "CorvexLib/Settings/KTemperatureSettings.h"
#include "CorvexLib/Settings/KUserProbeSettings.h"
#include "CorvexLib/Settings/LumedaProbeSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/ErrorChain.h"

namespace {

using namespace settings_texts;
using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;
using Keys = std::vector<std::string>;

// Per class: its identity, its value keys in writing order, those without a word, and a
// key whose absence fails the read.
struct ProbeCase {
  using Type = KProbeSettings;
  // The number returned by GetClassID and accepted by KAnyObject::CreateInstance. In the classes
  // whose codes are spelled out in these tests, a failed read gives this number times 100: 901
  // leads to 90100.
  static constexpr int kId = 901;
  static constexpr const char* kName = "KProbeSettings";
  // The order matters, because the list is compared element by element with the tags of the
  // written text.
  static Keys Values() {
    Keys keys{"ActiveProbeSerialNumber", "ProbeVolume", "ProbeFeedbackAngle", "AllowOrangeMeasurements",
              "AllowActiveProbeSwitching", "ScanButtonMode", "ScanTriggerMode", "ScanningButtonDelay_ms",
              "ScanPositionStep_mm", "ScanTimeStep_ms", "PreTouchPointMode", "PreTouchpointDelay_ms",
              "AlwaysReuse", "ToAutoSetActiveProbe"};
    // The innermost loop runs over C1 to C3, so those three stand together for each band, and both
    // bands for each measure. The first key is "C1Tolerance_sum3x3mappingResiduGreenOrange"; the
    // loops add 3 x 2 x 3 = 18 keys.
    for (const char* measure : {"sum3x3mappingResidu", "sum1x9mappingResidu", "3x3TipMaxDistance"})
      for (const char* band : {"GreenOrange", "OrangeRed"})
        for (const char* c : {"C1", "C2", "C3"}) keys.push_back(std::string(c) + "Tolerance_" + measure + band);
    // With these three the list reaches 14 + 18 + 3 = 35 values.
    for (const char* c : {"C1", "C2", "C3"}) keys.push_back(std::string(c) + "Tolerance_ProbeMaxTipSlipGreenRed");
    return keys;
  }
  // An empty list means that each value is followed up by a word of its own, named with "_AL".
  static Keys WithoutWord() { return {}; }
  // Not just any key will do: a missing AlwaysReuse, for instance, is replaced by its default and
  // the read succeeds.
  static constexpr const char* kCountedKey = "ScanButtonMode";
  // A hook for members that Perturb cannot change through the key table; this class needs none.
  static void PerturbMore(Type&) {}
};

struct LumedaCase {
  using Type = LumedaProbeSettings;
  static constexpr int kId = 922;
  static constexpr const char* kName = "LumedaProbeSettings";
  // 22 values, so the written text has 44 elements.
  static Keys Values() {
    return {"C1Tolerance_mappingResiduGreenOrange", "C2Tolerance_mappingResiduGreenOrange",
            "C3Tolerance_mappingResiduGreenOrange", "C1Tolerance_mappingResiduOrangeRed",
            "C2Tolerance_mappingResiduOrangeRed", "C3Tolerance_mappingResiduOrangeRed",
            "ExternalTriggerCyclePeriod_us", "InternalTriggerCyclePeriod_us", "UseInternalTriggers", "ProbeVolume",
            "Filtering", "Passband_Hz", "Stopband_Hz", "Attenuation_dB", "MonitoringRetention",
            "MonitoringWarningLevel", "MonitoringCutoffLevel", "MinimumTotalWeight",
            "ReflectionTolerancePrimaryFactor", "ReflectionTolerancePrimaryDivider",
            "ReflectionToleranceSecondaryFactor", "ReflectionToleranceSecondaryDivider"};
  }
  static Keys WithoutWord() { return {}; }
  // A word rather than a value, so this case covers the failure of a missing "_AL" key.
  static constexpr const char* kCountedKey = "Passband_Hz_AL";
  static void PerturbMore(Type&) {}
};

struct UserProbeCase {
  using Type = KUserProbeSettings;
  static constexpr int kId = 925;
  static constexpr const char* kName = "KUserProbeSettings";
  static Keys Values() { return {"MaxResidualError", "PortNumber", "FirstLedNumber"}; }
  static Keys WithoutWord() { return {}; }
  static constexpr const char* kCountedKey = "PortNumber";
  static void PerturbMore(Type&) {}
};

struct DynRefCase {
  using Type = KDynRefSettings;
  static constexpr int kId = 903;
  static constexpr const char* kName = "KDynRefSettings";
  // ActivePartialRef stands before ShapeSizeLimit, as the class writes them.
  static Keys Values() {
    return {"MappingCondition", "MaxResidu", "MaxMovement", "AutoDynamicReferenceActive", "ActivePartialRef",
            "ShapeSizeLimit", "AveragingLengthSec", "AveragingPctInvisiblesAllowed", "AveragingActive"};
  }
  static Keys WithoutWord() { return {}; }
  // Must not be AutoDynamicReferenceActive or ActivePartialRef, since a text lacking those is
  // still read with result 0.
  static constexpr const char* kCountedKey = "ShapeSizeLimit";
  static void PerturbMore(Type&) {}
};

struct ImageModeCase {
  using Type = KImageModeSettings;
  static constexpr int kId = 904;
  static constexpr const char* kName = "KImageModeSettings";
  static Keys Values() {
    return {"ImageModeActive", "TriggerType", "TriggerDistance_mm", "DistanceTriggerDelay_ms", "TriggerTime_ms",
            "AllowProbeInImagemode", "AllowAveraging", "LedWarmUpTime_ms", "MarkerList"};
  }
  static Keys WithoutWord() { return {}; }
  static constexpr const char* kCountedKey = "MarkerList";
  // The list is no plain number, flag or text that Perturb could move, so it is filled here to
  // differ from the default.
  static void PerturbMore(Type& settings) { settings.MarkerList.Append({2, 3}); }
};

struct TemperatureCase {
  using Type = KTemperatureSettings;
  static constexpr int kId = 906;
  static constexpr const char* kName = "KTemperatureSettings";
  static Keys Values() {
    return {"WorkpieceCompensation", "WorkpieceExpansionCoeff", "WorkpieceExpansionSelection",
            "WorkpieceTemperature", "WorkpieceReferenceTemperature", "WorkpieceEstimateFromDynRef",
            "WorkpieceEstimateFromDynRefdT", "MaxDeltaEstimateFromDynRef", "MaxProbeTemperature",
            "MinProbeTemperature", "WorkpieceCenterPoint"};
  }
  static Keys WithoutWord() { return {}; }
  static constexpr const char* kCountedKey = "WorkpieceCenterPoint";
  // Has to be a point that the read accepts, with four rows and 1 as its last number. Otherwise
  // the read would keep the old point and the round trip would fail.
  static void PerturbMore(Type& settings) { settings.WorkpieceCenterPoint = Vector(1.5, -2.0, 300.0, 1.0); }
};

struct ScriptCase {
  using Type = KScriptSettings;
  static constexpr int kId = 918;
  static constexpr const char* kName = "KScriptSettings";
  // CmmIsServer and PathfixCmdPort may be absent from a text, so neither could serve as the
  // counted key below.
  static Keys Values() { return {"ConnectionType", "CmmIsServer", "ConnectionPort", "PathfixCmdPort", "IPAddress"}; }
  static Keys WithoutWord() { return {}; }
  static constexpr const char* kCountedKey = "IPAddress";
  static void PerturbMore(Type&) {}
};

struct ToolbarCase {
  using Type = CToolbarConfig;
  static constexpr int kId = 914;
  static constexpr const char* kName = "CToolbarConfig";
  static Keys Values() {
    return {"EnableStart",     "EnableProbeCal",  "EnableVeyraReference", "EnableInitMarkers", "EnableJump",
            "EnablePreTouch",  "EnableDynRef",    "EnableWorkPiece",      "EnableImageMode",   "EnableAssistant",
            "EnableSettings",  "EnableExit",      "EnableToolbar"};
  }
  // The one value here without a word, which makes 13 + 12 = 25 elements.
  static Keys WithoutWord() { return {"EnableToolbar"}; }
  static constexpr const char* kCountedKey = "EnableExit_AL";
  static void PerturbMore(Type&) {}
};

struct ExposureCase {
  using Type = VelaExposureCalculatorSettings;
  static constexpr int kId = 584;
  static constexpr const char* kName = "VelaExposureCalculatorSettings";
  static Keys Values() {
    return {"MinExposurePeriod", "MinExposurePeriodElc3", "MinLedOnTime", "IntercycleDelayWireless",
            "IntercycleDelayWired", "IntercycleDelayPerledWired", "MinCyclePeriodWireless",
            "MinLedOffTimeWireless", "MinLedOffTimeWired", "MinCyclePeriodSoftwareboundary", "MaxCyclePeriod",
            "MaxLedOnTime", "LedOffTimePerStrober", "GreyZoneLength", "LedMaxDutyCycle_1_5a",
            "MaxExposurePeriodTimingboardLimitElcOn", "MaxExposurePeriodTimingboardLimitElcOff"};
  }
  // Returning the whole list says that this class has no words at all: its text consists of the 17
  // values only.
  static Keys WithoutWord() { return Values(); }
  static constexpr const char* kCountedKey = "GreyZoneLength";
  static void PerturbMore(Type&) {}
};

// Every value and word of the table away from its default, by amounts that survive
// their text: numbers doubled (1 for 0), integers moved by 3, flags flipped, texts
// lengthened, words moved by 5; then the class's own members.
template <class Case>
void Perturb(typename Case::Type& settings) {
  using S = typename Case::Type;
  // Walks the class's own key table, so a new row is moved from its default without a change here.
  for (const SettingsKey<S>& row : S::Keys()) {
    std::visit(
        [&](const auto& value) {
          using V = std::decay_t<decltype(value)>;
          // Each kind of row has its own member type, and if constexpr drops the branches that do
          // not fit, so they need not compile. New values start from the initial one, not from the
          // present one: 0 becomes 1, 0.2 becomes 0.4, an integer 0 becomes 3. TextForm rows match
          // no branch and are left to PerturbMore.
          if constexpr (std::is_same_v<V, KeyField<S, bool>>)
            settings.*value.member = !value.initial;
          else if constexpr (std::is_same_v<V, KeyField<S, int32_t>>)
            settings.*value.member = value.initial + 3;
          else if constexpr (std::is_same_v<V, KeyField<S, std::string>>)
            settings.*value.member = std::string(value.initial) + "x";
          else if constexpr (!std::is_same_v<V, TextForm<S>>)
            settings.*value.member = value.initial == 0 ? 1 : value.initial * 2;
        },
        row.value);
    // A null word marks a row without one. Otherwise the word moves by 5, as from 16 to 21 for
    // AlwaysReuse_AL.
    if (row.word != nullptr) settings.*row.word = row.wordInitial + 5;
  }
  Case::PerturbMore(settings);
}

// One fixture for all classes; the case struct supplies the type and what is expected of it. A
// further class needs its own case struct and an entry in Cases.
template <class Case>
class FlatSettingsTest : public ::testing::Test {
 protected:
  using Type = typename Case::Type;
  void SetUp() override { RegisterCorvexLibClasses(); }

  // Builds a new object on each call, always with the same values, so a test can compare against a
  // second one that no read has touched.
  static Type Perturbed() {
    Type settings;
    Perturb<Case>(settings);
    return settings;
  }
};

using Cases = ::testing::Types<ProbeCase, LumedaCase, UserProbeCase, DynRefCase, ImageModeCase, TemperatureCase,
                               ScriptCase, ToolbarCase, ExposureCase>;
// Runs each TYPED_TEST below once for each type in Cases.
TYPED_TEST_SUITE(FlatSettingsTest, Cases);

TYPED_TEST(FlatSettingsTest, IdentityAndCreationFromItsId) {
  using Type = typename TypeParam::Type;
  Type settings;
  EXPECT_EQ(settings.GetClassID(), TypeParam::kId);
  EXPECT_STREQ(settings.GetClassName(), TypeParam::kName);
  // The unique_ptr takes over the object that CreateInstance returns. The class must be registered
  // by then, which SetUp has done.
  std::unique_ptr<KAnyObject> made(KAnyObject::CreateInstance(TypeParam::kId));
  // Casting a null pointer gives null again, so this catches an unknown id as well as a wrong
  // type, before made is dereferenced.
  ASSERT_NE(dynamic_cast<Type*>(made.get()), nullptr);
  // A made object starts at the defaults.
  EXPECT_EQ(Written(*made), Written(settings));
}

TYPED_TEST(FlatSettingsTest, WritesEveryValueThenEveryWordInOrder) {
  typename TypeParam::Type settings;
  Keys expected = TypeParam::Values();
  const Keys withoutWord = TypeParam::WithoutWord();
  // Loops over a fresh list because appending to expected could invalidate its iterators. All
  // values come first, then the words: for KUserProbeSettings the three values are followed by
  // "MaxResidualError_AL", "PortNumber_AL" and "FirstLedNumber_AL".
  for (const std::string& key : TypeParam::Values())
    if (std::find(withoutWord.begin(), withoutWord.end(), key) == withoutWord.end()) expected.push_back(key + "_AL");
  EXPECT_EQ(ElementTags(Written(settings)), expected);
}

// Defaults into an object whose every value and word differs, and the other way round.
TYPED_TEST(FlatSettingsTest, EveryValueAndWordSurvivesItsText) {
  using Type = typename TypeParam::Type;
  Type defaults;
  const std::string defaultText = Written(defaults);
  Type changed = this->Perturbed();
  const std::string changedText = Written(changed);
  // If Perturb had changed nothing, both round trips below would pass without proving anything.
  ASSERT_NE(changedText, defaultText);

  test_support::SeedErrorChain();
  // Reading into an object that differs everywhere exposes a key that is written but not read
  // back.
  EXPECT_EQ(ReadFrom(defaultText, changed), 0);
  EXPECT_TRUE(SameKeys(changed, defaults));
  EXPECT_EQ(Written(changed), defaultText);

  Type back;
  EXPECT_EQ(ReadFrom(changedText, back), 0);
  EXPECT_EQ(Written(back), changedText);
  EXPECT_TRUE(SameKeys(back, this->Perturbed()));
  // The seeded code is still the only one: successful reads neither add to the error chain nor
  // clear it.
  EXPECT_EQ(ErrorCodes(), Codes{424242});
}

TYPED_TEST(FlatSettingsTest, MissingKeyThatCountsGivesTheReadCode) {
  typename TypeParam::Type settings;
  test_support::SeedErrorChain();
  // The text is complete before the read begins, so using the same object for both is harmless.
  EXPECT_EQ(ReadFrom(Without(Written(settings), {TypeParam::kCountedKey}), settings), TypeParam::Type::kErrorRead);
  // The missing key reports 1113 first and the class adds its own code behind it. The seeded code
  // is gone from the chain.
  EXPECT_EQ(ErrorCodes(), (Codes{1113, TypeParam::Type::kErrorRead}));
}

TYPED_TEST(FlatSettingsTest, FailedWriteGivesTheWriteCodeAndTriesEveryKey) {
  typename TypeParam::Type settings;
  KArchiveXML archive("", "");
  // The second argument makes the archive read-only, so the writes into it fail.
  ASSERT_EQ(archive.SetContents("", true), 0);
  EXPECT_EQ(settings.WriteObject(&archive), TypeParam::Type::kErrorWrite);
  // The chain holds a single 1115 ahead of the class's code, however many keys the class has.
  EXPECT_EQ(ErrorCodes(), (Codes{1115, TypeParam::Type::kErrorWrite}));
}

TYPED_TEST(FlatSettingsTest, CopiesCarryEveryValueButNotTheObjectsOwnState) {
  using Type = typename TypeParam::Type;
  Type source = this->Perturbed();
  Type target;
  // The flags belong to the object and not to its settings: the 7 must outlast the assignment,
  // though all values are replaced.
  target.SetFlags(7);
  target = source;
  EXPECT_EQ(Written(target), Written(source));
  EXPECT_EQ(target.GetFlags(), 7u);
  Type copy(source);
  EXPECT_TRUE(SameKeys(copy, source));
  EXPECT_EQ(copy.GetFlags(), 0u);
}

// Has no fixture, so it registers the classes itself.
TEST(ScriptSettingsCodesTest, ReadAndWriteCodesHaveNoText) {
  RegisterCorvexLibClasses();
  KScriptSettings settings;
  test_support::SeedErrorChain();
  ASSERT_EQ(ReadFrom(Without(Written(settings), {"ConnectionPort"}), settings), 91800);
  // The last entry of the chain pairs the class's code with its text; a code without a text of its
  // own shows this general wording.
  EXPECT_EQ(test_support::ErrorChain().back(), (std::pair<int32_t, std::string>{91800, "Undocumented error code"}));
  KArchiveXML readOnly("", "");
  ASSERT_EQ(readOnly.SetContents("", true), 0);
  ASSERT_EQ(settings.WriteObject(&readOnly), 91801);
  EXPECT_EQ(test_support::ErrorChain().back(), (std::pair<int32_t, std::string>{91801, "Undocumented error code"}));
}

}  // namespace
