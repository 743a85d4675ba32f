/*
 * Keeps the probe settings through one key table that supplies the defaults at construction and
 * drives both archive directions. The row order is the archive order, so moving a row changes the
 * text that is written. The rows cover the active probe, the scanning and pre-touch values, and a
 * long run of tolerances in groups of C1, C2 and C3.
 */
#include "CorvexLib/Settings/KProbeSettings.h"

KOBJECT_IDENTITY_DEFINE(KProbeSettings, KAnyObject, 901)

namespace {

using S = KProbeSettings;
// Used for AlwaysReuse alone: a text without that key gives the table's default, false, and does
// not keep what the object held before. Settings read from an older file therefore do not depend
// on the earlier state of the object.
constexpr MissingKey kDefault = MissingKey::kDefault;

// Archive order. The server writes "AlwaysReuse" first but reads "ToAutoSetActiveProbe"
// first; older files lack "AlwaysReuse".
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, ActiveProbeSerialNumber, "", 16),
    SETTINGS_KEY(S, ProbeVolume, 1, 16),
    SETTINGS_KEY(S, ProbeFeedbackAngle, 25.0, 16),
    SETTINGS_KEY(S, AllowOrangeMeasurements, true, 32),
    SETTINGS_KEY(S, AllowActiveProbeSwitching, true, 32),
    SETTINGS_KEY(S, ScanButtonMode, 2, 32),
    SETTINGS_KEY(S, ScanTriggerMode, 0, 16),
    SETTINGS_KEY(S, ScanningButtonDelay_ms, 1500, 16),
    SETTINGS_KEY(S, ScanPositionStep_mm, 1.0, 16),
    SETTINGS_KEY(S, ScanTimeStep_ms, 1000.0, 16),
    SETTINGS_KEY(S, PreTouchPointMode, false, 32),
    SETTINGS_KEY(S, PreTouchpointDelay_ms, 4000, 16),
    SETTINGS_KEY(S, AlwaysReuse, false, 16, kDefault, true),
    SETTINGS_KEY(S, ToAutoSetActiveProbe, true, 16),
    SETTINGS_KEY(S, C1Tolerance_sum3x3mappingResiduGreenOrange, 107.0, 16),
    SETTINGS_KEY(S, C2Tolerance_sum3x3mappingResiduGreenOrange, 71.5, 16),
    SETTINGS_KEY(S, C3Tolerance_sum3x3mappingResiduGreenOrange, 3.25, 16),
    SETTINGS_KEY(S, C1Tolerance_sum3x3mappingResiduOrangeRed, 165.0, 16),
    SETTINGS_KEY(S, C2Tolerance_sum3x3mappingResiduOrangeRed, 110.0, 16),
    SETTINGS_KEY(S, C3Tolerance_sum3x3mappingResiduOrangeRed, 5.0, 16),
    SETTINGS_KEY(S, C1Tolerance_sum1x9mappingResiduGreenOrange, 422.0, 16),
    SETTINGS_KEY(S, C2Tolerance_sum1x9mappingResiduGreenOrange, -39.0, 16),
    SETTINGS_KEY(S, C3Tolerance_sum1x9mappingResiduGreenOrange, 45.5, 16),
    SETTINGS_KEY(S, C1Tolerance_sum1x9mappingResiduOrangeRed, 650.0, 16),
    SETTINGS_KEY(S, C2Tolerance_sum1x9mappingResiduOrangeRed, -60.0, 16),
    SETTINGS_KEY(S, C3Tolerance_sum1x9mappingResiduOrangeRed, 70.0, 16),
    SETTINGS_KEY(S, C1Tolerance_3x3TipMaxDistanceGreenOrange, -29.2, 16),
    SETTINGS_KEY(S, C2Tolerance_3x3TipMaxDistanceGreenOrange, 156.0, 16),
    SETTINGS_KEY(S, C3Tolerance_3x3TipMaxDistanceGreenOrange, -9.75, 16),
    SETTINGS_KEY(S, C1Tolerance_3x3TipMaxDistanceOrangeRed, -45.0, 16),
    SETTINGS_KEY(S, C2Tolerance_3x3TipMaxDistanceOrangeRed, 240.0, 16),
    SETTINGS_KEY(S, C3Tolerance_3x3TipMaxDistanceOrangeRed, -15.0, 16),
    SETTINGS_KEY(S, C1Tolerance_ProbeMaxTipSlipGreenRed, -6.25, 16),
    SETTINGS_KEY(S, C2Tolerance_ProbeMaxTipSlipGreenRed, 50.0, 16),
    SETTINGS_KEY(S, C3Tolerance_ProbeMaxTipSlipGreenRed, 6.25, 16),
};

}  // namespace

// The defaults must be in place before any read, because a key that cannot be read leaves its
// member as it was; on a new object ProbeVolume then stays at 1.
KProbeSettings::KProbeSettings() { SetKeyDefaults(*this); }

// Reading into an object already in use can leave a mix after an error: new values for the keys
// that were read, earlier ones for those that failed.
int32_t KProbeSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KProbeSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

// The span points at a table with static storage, so callers may keep it for the whole run of the
// program.
std::span<const SettingsKey<KProbeSettings>> KProbeSettings::Keys() { return kKeys; }
