/*
 * Builds an error from an HRESULT and, on request, from the error information the callee left on
 * the thread. The three-argument constructor traces the result, lets TakeErrorInfo fill the
 * callee's data for a failure, and then adds the HRESULT and its text as parameters.
 * MException::Add later asks for the stored description and unfolds it into the chain.
 */
#include "BasicLib/MErrorCom.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"

namespace {

const char kClassName[] = "MErrorCom";
const char16_t kCode[] = u"MErrorCom.MErrorCom:";

struct StartupRegistration {
  StartupRegistration() {
    MErrorCom::StaticRuntimeClass();
    RegisterClassName(kClassName);
  }
};
const StartupRegistration g_startupRegistration;

void TraceResult(const void* object, HRESULT hr) {
  static MDiagnosticsLocation location(kClassName, "MErrorCom");
  location.SetObject(object);
  location.SetLine(__LINE__);
  location.LogTimingPoint(hr, 0);
}

}  // namespace

const MRuntimeClass& MErrorCom::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MErrorCom", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorCom::GetRuntimeClass() const { return StaticRuntimeClass(); }
MErrorCom* MErrorCom::Clone() const { return new MErrorCom(*this); }
MErrorCom* MErrorCom::Create() const { return new MErrorCom(); }

MErrorCom::MErrorCom() : MError(MString(kCode)) {}

MErrorCom::MErrorCom(HRESULT hr) : MError(MString(kCode)), m_hr(hr) {
  TraceResult(this, hr);
  AddResultParameters();
}

MErrorCom::MErrorCom(HRESULT hr, IUnknown* object, const IID& iid) : MError(MString(kCode)), m_hr(hr) {
  TraceResult(this, hr);
  if (FAILED(hr)) TakeErrorInfo(object, iid);
  AddResultParameters();
}

void MErrorCom::TakeErrorInfo(IUnknown* object, const IID& iid) {
  ComPtr<ISupportErrorInfo> support;
  if (object != nullptr) {
    // An object without ISupportErrorInfo ends the search here, before GetErrorInfo, so the
    // thread's error information stays where it is.
    if (FAILED(object->QueryInterface(IidOf<ISupportErrorInfo>(),
                                      reinterpret_cast<void**>(support.ReleaseAndGetAddressOf())))) {
      return;
    }
  }
  ComPtr<IErrorInfo> info;
  // GetErrorInfo removes the object from the thread and answers S_FALSE when there is none, which
  // FAILED would let through; hence the comparison with S_OK.
  if (::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return;
  GUID guid = GUID_NULL;
  if (FAILED(info->GetGUID(&guid))) return;
  // With an object, that object must confirm the GUID; with a null object, support is null and the
  // GUID must equal iid.
  if (support ? support->InterfaceSupportsErrorInfo(guid) != S_OK : guid != iid) return;

  ComBstr description;
  info->GetDescription(description.ReleaseAndGetAddressOf());
  m_remoteChain = MString(std::u16string(description.View()));
  m_errorInfo = std::move(info);
}

void MErrorCom::AddResultParameters() {
  AddParameter(u"hresult", static_cast<uint32_t>(m_hr), true);
  AddParameter(u"message", ErrorMessage());
}

MString MErrorCom::GetRemoteExceptionChain() const { return m_remoteChain; }

MString MErrorCom::ErrorMessage() const { return MString(ComErrorMessage(m_hr)); }
