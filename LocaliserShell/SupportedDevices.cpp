/*
 * Hands lists of device texts to a COM client as BSTR arrays and looks up single names in such a
 * list.
 */
#include "LocaliserShell/SupportedDevices.h"

#include <string_view>

// On success the caller owns the array and must destroy it; an empty list gives an empty array,
// not null.
HRESULT MStringVectorToSafeArray(const std::vector<MString>& texts, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = SafeArrayCreateVector(VT_BSTR, 0, static_cast<uint32_t>(texts.size()));
  if (*out == nullptr) return E_OUTOFMEMORY;
  for (size_t i = 0; i < texts.size(); ++i) {
    ComBstr text(texts[i].Str());
    const int32_t index = static_cast<int32_t>(i);
    BSTR value = text.Get();
    // A null string here means its allocation failed. The array stores its own copy, so the local
    // one can go at the end of each pass.
    const HRESULT hr = value == nullptr ? E_OUTOFMEMORY : SafeArrayPutElement(*out, &index, &value);
    if (FAILED(hr)) {
      (void)SafeArrayDestroy(*out);
      *out = nullptr;
      return hr;
    }
  }
  return S_OK;
}

HRESULT SupportedDevicesToClient(const std::vector<MString>& deviceNames, const std::vector<MString>& displayNames,
                                 SAFEARRAY** deviceOut, SAFEARRAY** displayOut) {
  // Both outputs are cleared before either is checked, so a client that passes one null pointer
  // still finds null in the other.
  if (deviceOut != nullptr) *deviceOut = nullptr;
  if (displayOut != nullptr) *displayOut = nullptr;
  if (deviceOut == nullptr || displayOut == nullptr) return E_POINTER;
  const HRESULT hr = MStringVectorToSafeArray(deviceNames, deviceOut);
  if (FAILED(hr)) return hr;
  return MStringVectorToSafeArray(displayNames, displayOut);
}

HRESULT IsDeviceInList(const std::vector<MString>& deviceNames, BSTR deviceName, int32_t* supported) {
  if (supported == nullptr) return E_POINTER;
  // A null BSTR is a valid empty name. The length comes from the BSTR itself, so embedded nulls
  // take part in the comparison.
  const std::u16string_view name =
      deviceName == nullptr ? std::u16string_view() : std::u16string_view(deviceName, SysStringLen(deviceName));
  *supported = 0;
  for (const MString& known : deviceNames) {
    // The match is exact, case included.
    if (known.Str() == name) *supported = 1;
  }
  return S_OK;
}
