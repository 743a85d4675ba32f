#pragma once
// An error made from a failed COM call: the HRESULT, its system text and, when the
// callee left acceptable error information, the callee's description, which for a
// framework callee is its ExceptionChain document.
#include "Platform/Com/Com.h"
#include "BasicLib/MError.h"

class MErrorCom : public MError {
 public:
  // HRESULT 0, no parameters.
  MErrorCom();
  // Takes no error information.
  explicit MErrorCom(HRESULT hr);
  // For a failure, takes the thread's error information: with an object, when it
  // supports error information for the information's GUID; without one, when the
  // GUID equals `iid`.
  MErrorCom(HRESULT hr, IUnknown* object, const IID& iid);
  MErrorCom(const MErrorCom& other) = default;
  MErrorCom& operator=(const MErrorCom& other) = default;
  ~MErrorCom() override = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MErrorCom* Clone() const override;
  MErrorCom* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();

  // The callee's description; empty when no error information was taken.
  MString GetRemoteExceptionChain() const override;

  HRESULT GetHResult() const { return m_hr; }
  // Null when none was taken; the error keeps its reference.
  IErrorInfo* GetErrorInfo() const { return m_errorInfo.Get(); }
  // The system text of the HRESULT, as put into the "message" parameter.
  MString ErrorMessage() const;

 private:
  void TakeErrorInfo(IUnknown* object, const IID& iid);
  void AddResultParameters();

  HRESULT m_hr = S_OK;
  ComPtr<IErrorInfo> m_errorInfo;
  MString m_remoteChain;
};
