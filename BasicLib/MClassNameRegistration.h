#pragma once
// Start-up registration of a traced class's name: a unit defines the class text once,
// uses that same text in its location records, and registers it at static
// initialisation so that a dump prints the name for the text's identifier.
#include "BasicLib/MDiagnostics.h"

// Usable as the initialiser of a namespace-scope constant; never throws.
inline bool RegisterClassName(const char* classText) noexcept {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    try {
      registry->RegisterModuleName(DiagnosticsIdOf(classText), classText);
    } catch (...) {
      // A name that cannot be registered prints as unknown.
    }
  }
  return true;
}
