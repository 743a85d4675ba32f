/*
 * Binds the script connection's settings to one key table, from which construction, reading and
 * writing all take their keys and order.
 */
#include "CorvexLib/Settings/KScriptSettings.h"

KOBJECT_IDENTITY_DEFINE(KScriptSettings, KAnyObject, 918)

namespace {

using S = KScriptSettings;
// Older servers name neither the serving side nor the path-fix port.
constexpr MissingKey kOptional = MissingKey::kKept;

// Row order is archive order: the five values, then their five words. A missing PathfixCmdPort
// keeps the member's current value, -1 on a newly built object.
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, ConnectionType, 1, 32),
    SETTINGS_KEY(S, CmmIsServer, true, 32, kOptional),
    SETTINGS_KEY(S, ConnectionPort, 2, 32),
    SETTINGS_KEY(S, PathfixCmdPort, -1, 32, kOptional),
    SETTINGS_KEY(S, IPAddress, "127.0.0.1", 32),
};

}  // namespace

KScriptSettings::KScriptSettings() { SetKeyDefaults(*this); }

int32_t KScriptSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KScriptSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<KScriptSettings>> KScriptSettings::Keys() { return kKeys; }
