#pragma once
// Sextant's static settings: "OcmmStaticSettings.mxml" in the "OCMM" settings folder,
// element "QVOcmmStaticSettings", format version 1. The members are Sextant's own; each
// is registered in the constructor, in file order.
#include <cstdint>

#include "DeviceDriver/MStaticSettingsBase.h"
#include "BasicLib/MTaggedSettingsList.h"

class MOcmmStaticSettings : public MTaggedSettingsListWithVer<MOcmmStaticSettings, uint32_t>,
                            public MLocalizerStaticSettingsBase<MOcmmStaticSettings> {
 public:
  static constexpr uint32_t kVersion = 1;

  static const char16_t* FolderName() { return u"OCMM"; }
  static const char16_t* FileName() { return u"OcmmStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVOcmmStaticSettings"; }

  // The defaults.
  MOcmmStaticSettings() : MTaggedSettingsListWithVer<MOcmmStaticSettings, uint32_t>(kVersion) {}
  MOcmmStaticSettings(const MOcmmStaticSettings& other) = default;
  MOcmmStaticSettings& operator=(const MOcmmStaticSettings& other) = default;
  ~MOcmmStaticSettings() override = default;
};
