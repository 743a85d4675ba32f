/*
 * Writes and reads a document made of a version, a "Driver" element and a "DeviceList" holding at
 * most one "Device". Success is carried along in one flag and turned into a raise at the end.
 */
#include "DeviceDriver/MPropertiesHelper.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kClassName[] = "MPropertiesHelper";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

constexpr uint32_t kDocumentVersion = 2;

}  // namespace

MString MPropertiesHelper::WriteXML() {
  static MDiagnosticsLocation location(kClassName, "WriteXML");
  MDiagnosticsScope scope(location);
  MOutFilerTaggedXml writer(u"Properties", kDriverPropertiesNamespace);
  const MFilerTaggedPair pair(nullptr, &writer);

  bool ok = pair.WriteUInt(u"Version", kDocumentVersion);
  if (ok && m_driver != nullptr) ok = m_driver->WriteImpTagged(pair, u"Driver") && ok;
  // A null device leaves out "DeviceList" altogether, while a QRX device still produces the
  // element, but empty.
  if (ok && m_device != nullptr) {
    ok = pair.IntoElem(u"DeviceList");
    if (ok) {
      // Devices of the QRX family stay out of the document.
      if (m_device->InternalName.Left(3) != MString(u"QRX")) ok = m_device->WriteImpTagged(pair, u"Device") && ok;
      ok = pair.OutOfElem() && ok;
    }
  }
  if (!ok) RaiseRootError(location, this, __LINE__, u"WriteImpTagged");
  MString text;
  if (!writer.GetDocument(&text)) RaiseRootError(location, this, __LINE__, u"GetDocument");
  return text;
}

void MPropertiesHelper::ReadXML(const MString& text) {
  static MDiagnosticsLocation location(kClassName, "ReadXML");
  MDiagnosticsScope scope(location);
  MInFilerTaggedXml reader(text, u"Properties", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);

  // Unlike writing, reading needs both documents; a null one raises before the text is used to
  // fill either.
  bool ok = m_device != nullptr && m_driver != nullptr;
  uint32_t version = 0;
  // Versions 0 to 2 are accepted, a missing one counting as 0; version 3 raises before the driver
  // document is touched.
  ok = ok && pair.ReadUInt(u"Version", version, 0) && version <= kDocumentVersion;
  ok = ok && m_driver->ReadImpTagged(pair, u"Driver", *m_driver);
  // The list is optional: without it the device keeps its values and the read still succeeds. The
  // result of reading the device itself does not decide success either.
  if (ok && pair.IntoElem(u"DeviceList")) {
    m_device->ReadImpTagged(pair, u"Device", *m_device);
    ok = pair.OutOfElem();
  }
  if (!ok) RaiseRootError(location, this, __LINE__, u"ReadImpTagged");
}
