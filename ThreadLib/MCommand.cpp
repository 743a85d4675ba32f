#include "ThreadLib/MCommand.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "BasicLib/MClassNameRegistration.h"

namespace {

// Names for the event dump; neither command base posts events of its own.
constexpr char kSynchronousClassName[] = "MCommandSynchronous";
constexpr char kAsynchronousClassName[] = "MCommandAsynchronous";
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kSynchronousClassName) && RegisterClassName(kAsynchronousClassName);

// Making and closing an event costs more than the rest of a round trip's own work, so
// each calling thread keeps its last one. It is taken again only when no command
// still holds it; a command that finished after its caller had given up may have
// left it signalled. A zero wait takes that signal, and in taking it syncs with the
// command's Set, so the event is wholly ours again.
std::shared_ptr<Platform::Event> ReusableCompletionEvent() {
  thread_local std::shared_ptr<Platform::Event> last;
  if (last && last.use_count() == 1) {
    (void)last->Wait(0);
    return last;
  }
  last = std::make_shared<Platform::Event>(Platform::Event::Mode::AutoReset);
  return last;
}

}  // namespace

std::shared_ptr<Platform::Event> MCommandSynchronous::CreateCompletionEvent() {
  try {
    m_completion = ReusableCompletionEvent();
  } catch (const std::system_error& e) {
    errno = e.code().value();
    m_completion.reset();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    m_completion.reset();
  }
  return m_completion;
}

void MCommandSynchronous::ExecuteGenericCommand() {
  if (m_holder) m_holder->SetException(MException());
  try {
    Execute();
  } catch (const MException& e) {
    if (m_holder) m_holder->SetException(e);
  }
  if (m_completion) m_completion->Set();
}

void MCommandAsynchronous::ExecuteGenericCommand() {
  try {
    Execute();
  } catch (const MException& e) {
    if (m_handler == nullptr) throw;
    m_handler->OnBenignAsynchronousError(e);
  }
}
