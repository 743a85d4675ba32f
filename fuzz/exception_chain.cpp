// The ExceptionChain document a remote error arrives in: a framework callee leaves it as
// the description of its error information, the caller's MErrorCom takes it, and the
// exception made from that error unfolds it; the error formatter matches its rule. The
// chain, written again as a document, reads back as the same codes and parameters.
#include <cstdint>

#include "BasicLib/MErrorCom.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "Platform/Com/Com.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

constexpr IID kCalleeInterface{0x6A1D5E2B, 0x33C4, 0x4F0E, {0x9B, 0x21, 0x5C, 0x7E, 0x10, 0x42, 0xA8, 0x3D}};

void LeaveErrorInfo(const MString& description) {
  ComPtr<ICreateErrorInfo> create;
  Check(CreateErrorInfo(create.ReleaseAndGetAddressOf()) == S_OK, "error information can be made");
  create->SetGUID(kCalleeInterface);
  create->SetDescription(description.GetString());
  ComPtr<IErrorInfo> info;
  Check(create.As(info) == S_OK, "error information answers for IErrorInfo");
  Check(SetErrorInfo(0, info.Get()) == S_OK, "error information can be left");
}

bool SameEntries(const MException& a, const MException& b) {
  if (a.GetErrorCount() != b.GetErrorCount()) return false;
  for (int32_t i = 0; i < a.GetErrorCount(); ++i) {
    if (a.GetError(i)->GetCode() != b.GetError(i)->GetCode() ||
        a.GetError(i)->GetParameters() != b.GetError(i)->GetParameters()) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A description is a COM string: it ends at its first NUL.
  const MString document(fuzz_support::Text(fuzz_support::Bytes(data, size)).GetString());
  LeaveErrorInfo(document);
  const MErrorCom error(E_FAIL, nullptr, kCalleeInterface);
  Check(error.GetRemoteExceptionChain() == document, "the caller takes the callee's description");

  const MException exception(error);
  Check(exception.GetErrorCount() >= 1 &&
            &exception.GetError(exception.GetErrorCount() - 1)->GetRuntimeClass() == &MErrorCom::StaticRuntimeClass(),
        "the error itself ends the chain, after what it unfolds");

  MString codes;
  MString written;
  MErrorFormatter::GetInstance().Format(exception, &codes, &written);
  Check(!written.IsEmpty(), "the chain can be written as a document");
  MException reread;
  Check(ReadExceptionChainDocument(written, reread), "the written document reads");
  Check(SameEntries(exception, reread), "the written chain reads back as the same codes and parameters");
  return 0;
}
