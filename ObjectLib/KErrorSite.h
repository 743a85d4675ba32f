#pragma once
// Where the object library records a failure: the code and its registered text go onto
// the calling thread's chain (KErrorHandler) and the code is returned, so that a site
// reads `return KSetRootError(code);`. Sites that are traced also post one event to the
// event logger, always through KTraceError, so every trace has the same shape.
#include <cstdint>

#include "BasicLib/KLogger.h"

// Restarts the chain with (code, registered text). Posts nothing.
int32_t KSetRootError(int32_t code);
// Appends (code, registered text) behind the entries of the step that failed. Posts nothing.
int32_t KSetError(int32_t code);

// Posts one event of kind kRootError (the chain was restarted here), kCascadeError (a
// step called here failed and its chain was extended) or kDismissedError (a failure was
// tolerated, the chain is unchanged): values code, 0, classNumber * 100 and the site's
// line, with the failing object. Never fails; does nothing while logging is off.
void KTraceError(KLogger::Kind kind, int32_t code, int32_t classNumber, uint32_t line,
                 const void* object);

// KSetRootError and KSetError followed by their trace; `line` is the site's __LINE__.
int32_t KSetRootErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object);
int32_t KSetErrorTraced(int32_t code, int32_t classNumber, uint32_t line, const void* object);
// A tolerated failure: only the trace is posted, the chain stays as it is. To leave
// nothing of the failure on the chain, run its step through KTolerated (or dismiss it
// through a KErrorChainMark), KErrorChainMark.h.
void KTraceDismissedError(int32_t code, int32_t classNumber, uint32_t line, const void* object);
