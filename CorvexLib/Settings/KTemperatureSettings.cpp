#include "CorvexLib/Settings/KTemperatureSettings.h"

#include <locale>
#include <sstream>
#include <string>

KOBJECT_IDENTITY_DEFINE(KTemperatureSettings, KAnyObject, 906)

namespace {

using S = KTemperatureSettings;

// The stream's default six digits: the server reads and writes the point this way.
std::string PointText(const S& settings) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  FltMatrix::Print(settings.WorkpieceCenterPoint, out);
  return out.str();
}

// Parsed aside and taken only as a whole point, so that a text of another shape can
// neither leave a point without its four values nor be written back as "[]".
void ReadPointText(S& settings, const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  VectorArray point;
  if (VectorArray::Parse(point, in) && point.Rows() == 4 && point.Cols() == 1) settings.WorkpieceCenterPoint = point;
}

constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, WorkpieceCompensation, false, 16),
    SETTINGS_KEY(S, WorkpieceExpansionCoeff, 1.2e-5f, 16),
    SETTINGS_KEY(S, WorkpieceExpansionSelection, 0, 16),
    SETTINGS_KEY(S, WorkpieceTemperature, 20.0f, 16),
    SETTINGS_KEY(S, WorkpieceReferenceTemperature, 20.0f, 16),
    SETTINGS_KEY(S, WorkpieceEstimateFromDynRef, false, 16),
    SETTINGS_KEY(S, WorkpieceEstimateFromDynRefdT, 0.01, 16),
    SETTINGS_KEY(S, MaxDeltaEstimateFromDynRef, 20.0, 16),
    SETTINGS_KEY(S, MaxProbeTemperature, 60.0, 16),
    SETTINGS_KEY(S, MinProbeTemperature, -10.0, 16),
    {"WorkpieceCenterPoint", TextForm<S>{&PointText, &ReadPointText}, &S::WorkpieceCenterPoint_AL, 16},
};

}  // namespace

KTemperatureSettings::KTemperatureSettings() { SetKeyDefaults(*this); }

int32_t KTemperatureSettings::ReadObject(KArchive* archive) { return ReadKeyTable(archive, *this); }

int32_t KTemperatureSettings::WriteObject(KArchive* archive) { return WriteKeyTable(archive, *this); }

std::span<const SettingsKey<KTemperatureSettings>> KTemperatureSettings::Keys() { return kKeys; }
