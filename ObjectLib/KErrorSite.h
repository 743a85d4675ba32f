#pragma once
// Where the object library records a failure: the code and its registered text go onto
// the calling thread's chain (KErrorHandler) and the code is returned, so that a site
// reads `return KSetRootError(code);`. Sites that are traced also post one event to the
// event logger, always through KTraceError, so every trace has the same shape.
#include <cstdint>

// Kinds of the events that traced error sites post.
enum class KErrorTraceKind : int32_t {
  Root = -105,       // the failure was detected here: the chain was restarted
  Appended = -104,   // a step called here failed: its chain was extended
  Dismissed = -103,  // a failure was tolerated here: the chain is unchanged
};

// Restarts the chain with (code, registered text). Posts nothing.
int32_t KSetRootError(int32_t code);
// Appends (code, registered text) behind the entries of the step that failed. Posts nothing.
int32_t KSetError(int32_t code);

// Posts one event: values code, 0, classNumber * 100 and the site's line, with the
// failing object. Never fails; does nothing while logging is off.
void KTraceError(KErrorTraceKind kind, int32_t code, int32_t classNumber, uint32_t line,
                 const void* object);

// KSetRootError and KSetError followed by their trace; `line` is the site's __LINE__.
int32_t KSetRootErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object);
int32_t KSetErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object);
// A tolerated failure: the chain stays as it is; only the trace is posted.
void KTraceDismissedError(int32_t code, int32_t classNumber, uint32_t line, const void* object);
