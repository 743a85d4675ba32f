#pragma once
// Sextant's COM identities and its own interfaces: the driver class's calibration
// interface and the calibration handle's. Identifiers, slot order and argument types are
// fixed; clients define them the same way.
#include <cstdint>

#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/ShellIdentity.h"
#include "Platform/Com/Com.h"

// {6AC64F8E-0C46-3077-B753-AE988517EAD7}
inline constexpr CLSID kClsidOcmmDriver{0x6AC64F8E, 0x0C46, 0x3077, {0xB7, 0x53, 0xAE, 0x98, 0x85, 0x17, 0xEA, 0xD7}};
// {6D3CD4E8-FFD1-3DCE-9B03-48981760B406}: never registered nor creatable.
inline constexpr CLSID kClsidOcmmCalibrationHandle{
    0x6D3CD4E8, 0xFFD1, 0x3DCE, {0x9B, 0x03, 0x48, 0x98, 0x17, 0x60, 0xB4, 0x06}};
// {EFD4CA51-8EC6-389D-9906-80000BAEE509}: AppID and type library "Sextant".
inline constexpr GUID kSextantAppId{0xEFD4CA51, 0x8EC6, 0x389D, {0x99, 0x06, 0x80, 0x00, 0x0B, 0xAE, 0xE5, 0x09}};

class IOcmmCalibrationHandle;

class IOcmmCalibration : public IUnknown {
 public:
  // {3E764133-73DC-3061-8BAF-C0AF2360B8E7}
  static constexpr IID kIid{0x3E764133, 0x73DC, 0x3061, {0x8B, 0xAF, 0xC0, 0xAF, 0x23, 0x60, 0xB8, 0xE7}};

  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  virtual HRESULT AcquireHandle(IOcmmCalibrationHandle* rawCalibrationHandle) = 0;
  virtual HRESULT ReleaseHandle(IOcmmCalibrationHandle* rawCalibrationHandle) = 0;
  virtual HRESULT IsActive(IOcmmCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) = 0;

 protected:
  ~IOcmmCalibration() = default;
};

class IOcmmCalibrationHandle : public IUnknown {
 public:
  // {0190AB71-EF78-3674-8D04-214579AC4A43}
  static constexpr IID kIid{0x0190AB71, 0xEF78, 0x3674, {0x8D, 0x04, 0x21, 0x45, 0x79, 0xAC, 0x4A, 0x43}};

  virtual HRESULT AcquireHandle() = 0;
  virtual HRESULT ReleaseHandle() = 0;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;

 protected:
  ~IOcmmCalibrationHandle() = default;
};

inline constexpr char kOcmmDriverClassName[] = "CCoMOcmmDriver";
inline constexpr char kOcmmHandleClassName[] = "CCoMOcmmCalibrationHandle";

inline const LocaliserShellIdentity kSextantIdentity{
    kOcmmDriverClassName,
    kOcmmHandleClassName,
    kClsidOcmmDriver,
    kClsidOcmmCalibrationHandle,
    IOcmmCalibration::kIid,
    IOcmmCalibration::kIid,
    u"Zelto.Localiser.Ocmm.Driver.1",
    u"Zelto.Localiser.Ocmm.Driver",
    u"OpticalCmmDriver",
    kSextantAppId,
    u"Sextant",
    u"Sextant",
    u"Vela-S / Vela / Vela-X",
};
