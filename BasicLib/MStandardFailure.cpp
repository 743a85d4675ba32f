/*
 * Recodes the exception being handled by throwing it again and sorting it by type. A system error
 * is first reduced to an errno value, which selects the code word; one without such a value is
 * reported as unexpected, with its text. Each path ends in a throw, so control does not come back
 * to the caller.
 */
#include "BasicLib/MStandardFailure.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "BasicLib/MRaise.h"
#include "BasicLib/MString.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Text/Utf.h"

namespace {

// The errno value a system error carries; 0 for one of another category, whose value
// means nothing to the system.
int ErrnoOf(const std::system_error& failed) {
  const std::error_category& category = failed.code().category();
  if (category != std::generic_category() && category != std::system_category()) return 0;
  return failed.code().value();
}

[[noreturn]] void RaiseSystemError(MDiagnosticsLocation& location, const void* object, int32_t line, int error) {
  if (error == ENOMEM) ThrowOutOfMemory();
  const char16_t* const word = error == EMFILE || error == ENFILE ? u"TooManyOpenFiles" : u"SystemError";
  // kErrorSuccess serves as the "no match" answer, in which case "winErrorCode" is left out
  // instead of being reported as 0.
  const Platform::WinError windows = Platform::WinErrorOfErrno(error, Platform::kErrorSuccess);
  if (windows == Platform::kErrorSuccess) RaiseRootError(location, object, line, word, u"errno", error);
  RaiseRootError(location, object, line, word, {{u"errno", error}, {u"winErrorCode", windows}});
}

[[noreturn]] void RaiseUnexpected(MDiagnosticsLocation& location, const void* object, int32_t line,
                                  const std::exception& caught) {
  RaiseRootError(location, object, line, u"UnexpectedException", u"what",
                 MString(Platform::Utf8ToUtf16(caught.what())));
}

}  // namespace

void RaiseStandardFailure(MDiagnosticsLocation& location, const void* object, int32_t line) {
  try {
    // With no exception being handled, this statement would call std::terminate. The derived types
    // must be caught before std::exception, which would otherwise take them first.
    throw;
  } catch (const MException&) {
    throw;
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::system_error& failed) {
    const int error = ErrnoOf(failed);
    // Zero means a foreign category or an error without a value; neither gives an errno to report.
    if (error != 0) RaiseSystemError(location, object, line, error);
    RaiseUnexpected(location, object, line, failed);
  } catch (const std::exception& other) {
    RaiseUnexpected(location, object, line, other);
  } catch (...) {
    RaiseRootError(location, object, line, u"UnexpectedException");
  }
}
