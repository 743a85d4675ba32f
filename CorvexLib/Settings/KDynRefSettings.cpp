/*
 * One key table drives the defaults, the reading and the writing of these settings, so a new value
 * needs a row in it to be set at construction and to be archived. The row order is the archive
 * order and differs from the order of the members in the class.
 */
#include "CorvexLib/Settings/KDynRefSettings.h"

KOBJECT_IDENTITY_DEFINE(KDynRefSettings, KAnyObject, 903)

namespace {

using S = KDynRefSettings;
// Older servers know neither the automatic nor the partial reference.
constexpr MissingKey kOptional = MissingKey::kKept;

// Archive order: "ActivePartialRef" comes before "ShapeSizeLimit".
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, MappingCondition, 4, 16),
    SETTINGS_KEY(S, MaxResidu, 0.2, 32),
    SETTINGS_KEY(S, MaxMovement, 0.1, 32),
    SETTINGS_KEY(S, AutoDynamicReferenceActive, false, 32, kOptional),
    SETTINGS_KEY(S, ActivePartialRef, 0, 16, kOptional),
    SETTINGS_KEY(S, ShapeSizeLimit, 0.25, 16),
    SETTINGS_KEY(S, AveragingLengthSec, 1.0, 64),
    SETTINGS_KEY(S, AveragingPctInvisiblesAllowed, 0.2, 64),
    SETTINGS_KEY(S, AveragingActive, false, 64),
};

}  // namespace

// The zeros in the class declaration do not last: the table sets MappingCondition to 4 and its
// word to 16, for example.
KDynRefSettings::KDynRefSettings() { SetKeyDefaults(*this); }

int32_t KDynRefSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KDynRefSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<KDynRefSettings>> KDynRefSettings::Keys() { return kKeys; }
