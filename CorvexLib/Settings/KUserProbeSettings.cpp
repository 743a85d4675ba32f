/*
 * Keeps a user probe's three settings in one key table that construction, reading and writing all
 * walk.
 */
#include "CorvexLib/Settings/KUserProbeSettings.h"

KOBJECT_IDENTITY_DEFINE(KUserProbeSettings, KAnyObject, 925)

namespace {

using S = KUserProbeSettings;

constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, MaxResidualError, 2.0, 32),
    SETTINGS_KEY(S, PortNumber, 4, 32),
    SETTINGS_KEY(S, FirstLedNumber, 0, 32),
};

}  // namespace

// The header's zeros last only until this runs: PortNumber becomes 4 and each word 32.
KUserProbeSettings::KUserProbeSettings() { SetKeyDefaults(*this); }

int32_t KUserProbeSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KUserProbeSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<KUserProbeSettings>> KUserProbeSettings::Keys() { return kKeys; }
