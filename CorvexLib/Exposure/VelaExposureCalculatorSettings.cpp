/*
 * Keeps the exposure settings in one constant table of key name, member and default, on which the
 * constructor, reading, writing and Keys all rest. A new setting needs a member in the class and a
 * row here, but no change to the methods.
 */
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"

KOBJECT_IDENTITY_DEFINE(VelaExposureCalculatorSettings, KAnyObject, 584)

namespace {

using S = VelaExposureCalculatorSettings;

// #Member turns the member's name into the archive key, so renaming a member also renames its key,
// and existing files no longer supply the value.
#define EXPOSURE_KEY(Member, initial) \
  SettingsKey<S> { #Member, Value(&S::Member, initial) }

constexpr SettingsKey<S> kKeys[] = {
    EXPOSURE_KEY(MinExposurePeriod, 290),
    EXPOSURE_KEY(MinExposurePeriodElc3, 306),
    EXPOSURE_KEY(MinLedOnTime, 1),
    EXPOSURE_KEY(IntercycleDelayWireless, 250),
    EXPOSURE_KEY(IntercycleDelayWired, 122),
    EXPOSURE_KEY(IntercycleDelayPerledWired, 2),
    EXPOSURE_KEY(MinCyclePeriodWireless, 4000),
    EXPOSURE_KEY(MinLedOffTimeWireless, 100),
    EXPOSURE_KEY(MinLedOffTimeWired, 50),
    EXPOSURE_KEY(MinCyclePeriodSoftwareboundary, 1000),
    EXPOSURE_KEY(MaxCyclePeriod, 100000),
    EXPOSURE_KEY(MaxLedOnTime, 3000),
    EXPOSURE_KEY(LedOffTimePerStrober, 5),
    EXPOSURE_KEY(GreyZoneLength, 100),
    EXPOSURE_KEY(LedMaxDutyCycle_1_5a, 0.12),
    EXPOSURE_KEY(MaxExposurePeriodTimingboardLimitElcOn, 2500),
    EXPOSURE_KEY(MaxExposurePeriodTimingboardLimitElcOff, 4000),
};

#undef EXPOSURE_KEY

}  // namespace

// Replaces the zeros of the member initializers with the table's defaults, so MinExposurePeriod
// starts at 290.
VelaExposureCalculatorSettings::VelaExposureCalculatorSettings() { SetKeyDefaults(*this); }

int32_t VelaExposureCalculatorSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t VelaExposureCalculatorSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<VelaExposureCalculatorSettings>> VelaExposureCalculatorSettings::Keys() {
  return kKeys;
}
