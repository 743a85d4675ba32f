#pragma once
// The versions file: the supported devices and the versions they require, kept by the
// installation in "Versioning/QVOptotrakVersionSettings.mxml" of the localiser settings
// folder. It is only ever read.
#include "BasicLib/MTaggedSettingsList.h"
#include "Catalogues/Versioning/QVVersionsInfoSettings.h"
#include "DeviceDriver/MStaticSettingsBase.h"

class QVOptotrakVersionSettings
    : public MTaggedSettingsListWithVer<QVOptotrakVersionSettings, unsigned long>,
      public MLocalizerStaticSettingsBase<QVOptotrakVersionSettings> {
 public:
  static constexpr unsigned long kVersion = 1;

  static const char16_t* FolderName() { return u"Versioning"; }
  static const char16_t* FileName() { return u"QVOptotrakVersionSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVOptotrakVersionSettings"; }

  QVOptotrakVersionSettings() : MTaggedSettingsListWithVer(kVersion) {
    AddSetting(kVersion, &QVOptotrakVersionSettings::VersionsInfoSettings, u"VersionsInfoSettings");
  }
  QVOptotrakVersionSettings(const QVOptotrakVersionSettings& other)
      : MTaggedSettingsListWithVer(other),
        MLocalizerStaticSettingsBase(other),
        VersionsInfoSettings(other.VersionsInfoSettings) {}
  QVOptotrakVersionSettings& operator=(const QVOptotrakVersionSettings& other) {
    VersionsInfoSettings = other.VersionsInfoSettings;
    return *this;
  }
  ~QVOptotrakVersionSettings() override = default;

  QVVersionsInfoSettings VersionsInfoSettings;
};
