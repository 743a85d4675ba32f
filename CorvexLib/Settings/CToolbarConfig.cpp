/*
 * Describes the toolbar's keys in one table and leaves construction, comparison, reading and
 * writing to the shared key-table functions.
 */
#include "CorvexLib/Settings/CToolbarConfig.h"

KOBJECT_IDENTITY_DEFINE(CToolbarConfig, KAnyObject, 914)

namespace {

using S = CToolbarConfig;

// Row order is archive order, so moving a row changes the layout that is written. EnablePreTouch
// is the one flag that starts at 0.
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, EnableStart, 1, 32),
    SETTINGS_KEY(S, EnableProbeCal, 1, 32),
    SETTINGS_KEY(S, EnableVeyraReference, 1, 32),
    SETTINGS_KEY(S, EnableInitMarkers, 1, 32),
    SETTINGS_KEY(S, EnableJump, 1, 32),
    SETTINGS_KEY(S, EnablePreTouch, 0, 32),
    SETTINGS_KEY(S, EnableDynRef, 1, 32),
    SETTINGS_KEY(S, EnableWorkPiece, 1, 32),
    SETTINGS_KEY(S, EnableImageMode, 1, 32),
    SETTINGS_KEY(S, EnableAssistant, 1, 32),
    SETTINGS_KEY(S, EnableSettings, 1, 32),
    SETTINGS_KEY(S, EnableExit, 1, 32),
    // Older servers do not send it; the toolbar is then shown.
    {"EnableToolbar", Value(&S::EnableToolbar, true), nullptr, 0, MissingKey::kDefault},
};

}  // namespace

// Replaces the zeros of the member initialisers with the table's defaults; EnableStart, for one,
// goes from 0 to 1.
CToolbarConfig::CToolbarConfig() { SetKeyDefaults(*this); }

bool CToolbarConfig::operator==(const CToolbarConfig& other) const { return SameKeys(*this, other); }

int32_t CToolbarConfig::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t CToolbarConfig::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<CToolbarConfig>> CToolbarConfig::Keys() { return kKeys; }
