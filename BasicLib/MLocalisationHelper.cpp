/*
 * Switches the program's resources between a base module and a culture's satellite module. A load
 * resolves the module path, derives the satellite's file name from it, finds or loads that file,
 * installs the base module and then puts the satellite on top, both as the resource instance and
 * in MResourceLocale. The fallback variant tries the wanted culture, then en-US. A process-wide
 * atomic count of loads decides in the destructor whether the satellite is freed; the handles and
 * culture name are plain per-object state without a lock.
 */
#include "BasicLib/MLocalisationHelper.h"

#include <atomic>
#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MResourceLocale.h"
#include "Platform/Text/Satellite.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kClassName[] = "MLocalisationHelper";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

std::atomic<uint32_t> g_satelliteLoadCount{0};

// Paths are asked for into a buffer of 260 units that is doubled while the answer fills
// it, as long as it stays below 65536 units.
bool FitsPathBuffer(size_t length) {
  // A length equal to the size counts as full. 260 moves on to 520 and fits; 33279 fits in 33280;
  // 33280 would need 66560 and is refused.
  size_t size = 260;
  while (length >= size) {
    size *= 2;
    if (size >= 65536) return false;
  }
  return true;
}

// The satellite beside the module file: its name up to the extension, "_", the culture.
// Only a "." in the file's own name starts the extension; a dotted folder does not.
std::string SatelliteFileName(const std::string& longPath, const std::string& culture) {
  const size_t slash = longPath.rfind('/');
  const size_t dot = longPath.rfind('.');
  // With culture de-DE, "/opt/app/server.so" gives the stem "/opt/app/server_de-DE", while
  // "/opt/app.d/server" keeps its whole name and becomes "/opt/app.d/server_de-DE".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return longPath.substr(0, hasExtension ? dot : longPath.size()) + "_" + culture + Platform::kSatelliteExtension;
}

}  // namespace

MLocalisationHelper::MLocalisationHelper() = default;

MLocalisationHelper::~MLocalisationHelper() {
  if (m_satelliteModule == nullptr) return;
  uint32_t count = g_satelliteLoadCount.load(std::memory_order_acquire);
  // A failed exchange reloads count, and the loop stops at zero so the unsigned counter cannot
  // wrap. Afterwards count holds the value before the decrement, so 1 means this was the last
  // counted load.
  while (count > 0 && !g_satelliteLoadCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
  }
  // A destructor cannot report; a module that is no longer counted needs no freeing.
  if (count == 1) (void)Platform::FreeSatellite(m_satelliteModule);
}

uint32_t MLocalisationHelper::GetSatelliteLoadCount() { return g_satelliteLoadCount.load(std::memory_order_acquire); }

MModuleHandle MLocalisationHelper::GetCurrentModule() { return Platform::ProgramModule(); }

MString MLocalisationHelper::GetModuleFileNameW(MModuleHandle module) {
  static MDiagnosticsLocation location(kClassName, "GetModuleFileNameW");
  MDiagnosticsScope scope(location);
  const std::string name = Platform::ModuleFileName(module);
  if (name.empty()) {
    RaiseRootError(location, nullptr, __LINE__, u"GetModuleFileName", u"winErrorCode", Platform::kErrorModNotFound);
  }
  const std::u16string wide = Platform::Utf8ToUtf16(name);
  // Measured on the UTF-16 text, since the limit is in units, not UTF-8 bytes.
  if (!FitsPathBuffer(wide.size())) RaiseRootError(location, nullptr, __LINE__, u"PathTooLong");
  return MString(wide);
}

void MLocalisationHelper::SetBaseModuleHandle(const MString& moduleFileName) {
  static MDiagnosticsLocation location(kClassName, "SetBaseModuleHandle");
  MDiagnosticsScope scope(location);
  MModuleHandle module = Platform::FindLoadedModule(Platform::Utf16ToUtf8(moduleFileName.Str()));
  if (module == nullptr) {
    RaiseRootError(location, this, __LINE__, u"GetModuleHandle", u"baseModuleName", moduleFileName);
  }
  m_baseModule = module;
}

void MLocalisationHelper::SetDefaultResources() {
  static MDiagnosticsLocation location(kClassName, "SetDefaultResources");
  MDiagnosticsScope scope(location);
  if (m_baseModule == nullptr) m_baseModule = GetCurrentModule();
  Platform::SetResourceInstance(m_baseModule);
  MResourceLocale::SetResourceModule(m_baseModule);
  // With the name cleared, a later request for the culture just dropped no longer takes the early
  // return in LoadSatelliteResources and is loaded again.
  m_cultureName = MString();
}

void MLocalisationHelper::LoadSatelliteResources(const MString& culture, const MString& modulePath) {
  static MDiagnosticsLocation location(kClassName, "LoadSatelliteResources");
  MDiagnosticsScope scope(location);

  // Compared without case, so "en-us" after "en-US" changes nothing.
  if (m_satelliteModule != nullptr && m_cultureName.CompareNoCase(culture.GetString()) == 0) return;
  if (modulePath.IsEmpty()) RaiseRootError(location, this, __LINE__, u"NoModuleName");

  Platform::WinError lastError = Platform::kErrorSuccess;
  const std::string longPath = Platform::LongPathName(Platform::Utf16ToUtf8(modulePath.Str()), &lastError);
  if (longPath.empty()) RaiseRootError(location, this, __LINE__, u"GetLongPathName", u"winErrorCode", lastError);
  if (!FitsPathBuffer(Platform::Utf8ToUtf16(longPath).size())) RaiseRootError(location, this, __LINE__, u"PathTooLong");

  // The culture comes from the client and becomes part of a path: only the BCP 47
  // shape is accepted, anything else counts as a satellite that is not there.
  const bool validCulture = Platform::IsCultureName(culture.Str());
  const std::string cultureText = Platform::Utf16ToUtf8(culture.Str());
  // A refused culture is left out of the file name, which then ends in "_" and the extension; the
  // error below still reports the culture as requested.
  const std::string fileName = SatelliteFileName(longPath, validCulture ? cultureText : std::string());
  MModuleHandle satellite = nullptr;
  if (validCulture) {
    satellite = Platform::FindLoadedModule(fileName);
    if (satellite == nullptr) satellite = Platform::LoadSatellite(fileName, &lastError);
  } else {
    lastError = Platform::kErrorInvalidName;
  }
  if (satellite == nullptr) {
    RaiseRootError(location, this, __LINE__, u"LoadLibrary",
                   {{u"localeName", culture},
                    {u"fileName", MString(Platform::Utf8ToUtf16(fileName))},
                    {u"winErrorCode", lastError}});
  }

  g_satelliteLoadCount.fetch_add(1, std::memory_order_acq_rel);
  // The order matters: SetDefaultResources installs the base module found here and clears the
  // culture name, so the new name is stored after it.
  SetBaseModuleHandle(modulePath);
  SetDefaultResources();
  m_cultureName = culture;
  m_satelliteModule = satellite;
  // The call answers with the instance it replaces, which must be the base module installed by
  // SetDefaultResources a moment ago.
  if (Platform::SetResourceInstance(satellite) != m_baseModule) {
    RaiseRootError(location, this, __LINE__, u"SetResourceInstance");
  }
  MResourceLocale::SetResourceModule(satellite);
}

void MLocalisationHelper::LoadSatelliteResources(const MString& culture) {
  LoadSatelliteResourcesWithFallback(culture, GetModuleFileNameW(GetCurrentModule()));
}

// Only an MException leads to the next attempt; anything else thrown passes through. Asking for
// en-US itself makes the same attempt twice before the final error is raised.
void MLocalisationHelper::LoadSatelliteResourcesWithFallback(const MString& culture, const MString& modulePath) {
  static MDiagnosticsLocation location(kClassName, "LoadSatelliteResources");
  MDiagnosticsScope scope(location);
  try {
    LoadSatelliteResources(culture, modulePath);
    return;
  } catch (const MException& failure) {
    DismissError(location, this, __LINE__, failure);
  }
  try {
    LoadSatelliteResources(MString(u"en-US"), modulePath);
    return;
  } catch (const MException& failure) {
    DismissError(location, this, __LINE__, failure);
  }
  RaiseRootError(location, this, __LINE__, u"LoadSatelliteResourcesFallbackFailed");
}
