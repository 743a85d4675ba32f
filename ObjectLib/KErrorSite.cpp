#include "ObjectLib/KErrorSite.h"

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"

// The map's texts last as long as the process, so the chain refers to them.
int32_t KSetRootError(int32_t code) {
  KErrorHandler::GetInstance()->SetRootErrorLasting(code, KErrorMap::GetInstance().GetErrorText(code));
  return code;
}

int32_t KSetError(int32_t code) {
  KErrorHandler::GetInstance()->SetErrorLasting(code, KErrorMap::GetInstance().GetErrorText(code));
  return code;
}

void KTraceError(KLogger::Kind kind, int32_t code, int32_t classNumber, uint32_t line,
                 const void* object) {
  // The values are unsigned 32-bit words in the ring; the class number times 100 wraps
  // like the logger's other keys.
  const auto classWord = static_cast<int32_t>(static_cast<uint32_t>(classNumber) * 100u);
  KLogger::Log(KLogger::Instance(), static_cast<int32_t>(kind), code, 0, classWord,
               static_cast<int32_t>(line), object);
}

int32_t KSetRootErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object) {
  KSetRootError(code);
  KTraceError(KLogger::kRootError, code, classNumber, line, object);
  return code;
}

int32_t KSetErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object) {
  KSetError(code);
  KTraceError(KLogger::kCascadeError, code, classNumber, line, object);
  return code;
}

void KTraceDismissedError(int32_t code, int32_t classNumber, uint32_t line, const void* object) {
  KTraceError(KLogger::kDismissedError, code, classNumber, line, object);
}
