/*
 * Describes the laser probe's settings as one table of rows, each tying an archive key to a value,
 * its word and their defaults. Construction fills the members from the table; reading and writing
 * walk it in the same order, all values first and then all words. Rows marked kOptional can fail
 * to read without failing the whole read.
 */
#include "CorvexLib/Settings/LumedaProbeSettings.h"

KOBJECT_IDENTITY_DEFINE(LumedaProbeSettings, KAnyObject, 922)

namespace {

using S = LumedaProbeSettings;
// Servers before the weight and reflection settings do not send them.
constexpr MissingKey kOptional = MissingKey::kKept;

// Reordering rows changes the order in which keys are written and read. UseInternalTriggers alone
// has 64 as its word's default; the others have 16.
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, C1Tolerance_mappingResiduGreenOrange, 170.0, 16),
    SETTINGS_KEY(S, C2Tolerance_mappingResiduGreenOrange, 5.0, 16),
    SETTINGS_KEY(S, C3Tolerance_mappingResiduGreenOrange, 6.0, 16),
    SETTINGS_KEY(S, C1Tolerance_mappingResiduOrangeRed, 200.0, 16),
    SETTINGS_KEY(S, C2Tolerance_mappingResiduOrangeRed, 5.0, 16),
    SETTINGS_KEY(S, C3Tolerance_mappingResiduOrangeRed, 6.0, 16),
    SETTINGS_KEY(S, ExternalTriggerCyclePeriod_us, 25000, 16),
    SETTINGS_KEY(S, InternalTriggerCyclePeriod_us, 100000, 16),
    SETTINGS_KEY(S, UseInternalTriggers, false, 64),
    SETTINGS_KEY(S, ProbeVolume, 1, 16),
    SETTINGS_KEY(S, Filtering, false, 16),
    SETTINGS_KEY(S, Passband_Hz, 7.0, 16),
    SETTINGS_KEY(S, Stopband_Hz, 10.0, 16),
    SETTINGS_KEY(S, Attenuation_dB, 50.0, 16),
    SETTINGS_KEY(S, MonitoringRetention, 0.7, 16),
    SETTINGS_KEY(S, MonitoringWarningLevel, 5000.0, 16),
    SETTINGS_KEY(S, MonitoringCutoffLevel, 10000.0, 16),
    SETTINGS_KEY(S, MinimumTotalWeight, 3.0, 16, kOptional),
    SETTINGS_KEY(S, ReflectionTolerancePrimaryFactor, 4.0, 16, kOptional),
    SETTINGS_KEY(S, ReflectionTolerancePrimaryDivider, 0.2, 16, kOptional),
    SETTINGS_KEY(S, ReflectionToleranceSecondaryFactor, 2.0, 16, kOptional),
    SETTINGS_KEY(S, ReflectionToleranceSecondaryDivider, 0.2, 16, kOptional),
};

}  // namespace

LumedaProbeSettings::LumedaProbeSettings() { SetKeyDefaults(*this); }

// Reading does not reset the object first: a missing MinimumTotalWeight leaves the earlier value,
// which is 3.0 only if nothing changed it since construction.
int32_t LumedaProbeSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t LumedaProbeSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<LumedaProbeSettings>> LumedaProbeSettings::Keys() { return kKeys; }
