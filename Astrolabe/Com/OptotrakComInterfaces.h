#pragma once
// Astrolabe's COM identities and its own interfaces: the driver class's control and
// calibration interfaces and the calibration handle's. Identifiers, slot order and
// argument types are fixed; clients define them the same way.
#include <cstdint>

#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/ShellIdentity.h"
#include "Platform/Com/Com.h"

// {2FD5474D-893B-3333-B54E-7CF60E88D0CD}
inline constexpr CLSID kClsidOptotrakDriver{0x2FD5474D, 0x893B, 0x3333, {0xB5, 0x4E, 0x7C, 0xF6, 0x0E, 0x88, 0xD0, 0xCD}};
// {BFDD7F21-B15B-3F7D-86EC-A0F9F825ABEA}: never registered nor creatable.
inline constexpr CLSID kClsidOptotrakCalibrationHandle{
    0xBFDD7F21, 0xB15B, 0x3F7D, {0x86, 0xEC, 0xA0, 0xF9, 0xF8, 0x25, 0xAB, 0xEA}};
// {A27F0DCD-71F1-33A9-8AB3-77A7355076CB}: AppID and type library "Astrolabe".
inline constexpr GUID kAstrolabeAppId{0xA27F0DCD, 0x71F1, 0x33A9, {0x8A, 0xB3, 0x77, 0xA7, 0x35, 0x50, 0x76, 0xCB}};
// {26E953CF-9273-355E-9BEA-2779D186464C}: the control interface's event interface, without methods.
inline constexpr IID kIidOptotrakControlEvents{0x26E953CF, 0x9273, 0x355E, {0x9B, 0xEA, 0x27, 0x79, 0xD1, 0x86, 0x46, 0x4C}};

// A window handle as the client passes it; never used.
using OptotrakWindowHandle = intptr_t;

class IOptotrakCalibrationHandle;

// Methods: none of its own. The interface the driver class's error information names.
class IOptotrakControl : public IUnknown {
 public:
  // {8F3FDD3F-EF74-3E89-A0BA-B9CB800AD69A}
  static constexpr IID kIid{0x8F3FDD3F, 0xEF74, 0x3E89, {0xA0, 0xBA, 0xB9, 0xCB, 0x80, 0x0A, 0xD6, 0x9A}};

 protected:
  ~IOptotrakControl() = default;
};

class IOptotrakCalibration : public IUnknown {
 public:
  // {A8520AFE-C84D-3872-9F10-72BFBD55A5A2}
  static constexpr IID kIid{0xA8520AFE, 0xC84D, 0x3872, {0x9F, 0x10, 0x72, 0xBF, 0xBD, 0x55, 0xA5, 0xA2}};

  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  virtual HRESULT AcquireHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) = 0;
  virtual HRESULT ReleaseHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) = 0;
  virtual HRESULT IsActive(IOptotrakCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) = 0;
  virtual HRESULT CalibrateActiveProbe(OptotrakWindowHandle hwndParent) = 0;
  virtual HRESULT EditProfileSettings(OptotrakWindowHandle hwndParent) = 0;
  virtual HRESULT SpecialFunctions(OptotrakWindowHandle hwndParent) = 0;

 protected:
  ~IOptotrakCalibration() = default;
};

class IOptotrakCalibrationHandle : public IUnknown {
 public:
  // {A543E45D-205A-4E48-8B1C-AEC3ABACEF10}
  static constexpr IID kIid{0xA543E45D, 0x205A, 0x4E48, {0x8B, 0x1C, 0xAE, 0xC3, 0xAB, 0xAC, 0xEF, 0x10}};

  virtual HRESULT AcquireHandle() = 0;
  virtual HRESULT ReleaseHandle() = 0;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  virtual HRESULT CalibrateActiveProbe(int32_t hwndParent) = 0;
  virtual HRESULT EditProfileSettings(int32_t hwndParent) = 0;
  virtual HRESULT SpecialFunctions(int32_t hwndParent) = 0;

 protected:
  ~IOptotrakCalibrationHandle() = default;
};

inline constexpr char kOptotrakDriverClassName[] = "CCoMOptotrakDriver";
inline constexpr char kOptotrakHandleClassName[] = "CCoMOptotrakCalibrationHandle";

inline const LocaliserShellIdentity kAstrolabeIdentity{
    kOptotrakDriverClassName,
    kOptotrakHandleClassName,
    kClsidOptotrakDriver,
    kClsidOptotrakCalibrationHandle,
    IOptotrakCalibration::kIid,
    IOptotrakControl::kIid,
    u"Zelto.Localiser.Optotrak.Driver.1",
    u"Zelto.Localiser.Optotrak.Driver",
    u"OptotrakDriver",
    kAstrolabeAppId,
    u"Astrolabe",
    u"OptotrakDriver",
    u"Tauro / NDI PRO CMM",
};
