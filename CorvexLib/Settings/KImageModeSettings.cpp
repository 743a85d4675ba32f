/*
 * Construction, reading and writing of the image mode settings all run over one key table. The
 * marker list is the only row that is not a plain member: two local functions turn it into text
 * and back, so it is archived as a single string.
 */
#include "CorvexLib/Settings/KImageModeSettings.h"

#include <locale>
#include <sstream>
#include <string>

KOBJECT_IDENTITY_DEFINE(KImageModeSettings, KAnyObject, 904)

namespace {

using S = KImageModeSettings;

std::string MarkerText(const S& settings) {
  std::ostringstream out;
  // A process-wide locale with digit grouping could turn 1000 into 1,000 in the stored text; the
  // classic locale rules that out.
  out.imbue(std::locale::classic());
  out << settings.MarkerList;
  return out.str();
}

// The stream state is not tested after the extraction, so a badly formed text raises no error
// here.
void ReadMarkerText(S& settings, const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> settings.MarkerList;
}

// Archive order: the distance trigger comes before the time trigger.
constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, ImageModeActive, false, 16),
    SETTINGS_KEY(S, TriggerType, 0, 16),
    SETTINGS_KEY(S, TriggerDistance_mm, 1.0, 16),
    SETTINGS_KEY(S, DistanceTriggerDelay_ms, 1000, 16),
    SETTINGS_KEY(S, TriggerTime_ms, 1000, 16),
    SETTINGS_KEY(S, AllowProbeInImagemode, true, 32),
    SETTINGS_KEY(S, AllowAveraging, false, 16),
    SETTINGS_KEY(S, LedWarmUpTime_ms, 1500, 16),
    {"MarkerList", TextForm<S>{&MarkerText, &ReadMarkerText}, &S::MarkerList_AL, 16},
};

}  // namespace

KImageModeSettings::KImageModeSettings() { SetKeyDefaults(*this); }

int32_t KImageModeSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KImageModeSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<KImageModeSettings>> KImageModeSettings::Keys() { return kKeys; }
