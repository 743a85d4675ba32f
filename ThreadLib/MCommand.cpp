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
// each calling thread keeps its last one.
struct CompletionSlot {
  std::shared_ptr<Platform::Event> event;
  // The caller's wait took the signal of the command that had it.
  bool taken = false;
};
thread_local CompletionSlot t_completion;

// The event is handed out again when its last command's signal was taken, or when no
// command holds it any more. In the second case the command may have signalled it
// after its caller had given up: a zero wait takes that signal, and in taking it
// syncs with the command's Set, so the event is wholly ours again.
std::shared_ptr<Platform::Event> ReusableCompletionEvent() {
  CompletionSlot& slot = t_completion;
  if (slot.event && (slot.taken || slot.event.use_count() == 1)) {
    if (!slot.taken) (void)slot.event->Wait(0);
  } else {
    slot.event = std::make_shared<Platform::Event>(Platform::Event::Mode::AutoReset);
  }
  slot.taken = false;
  return slot.event;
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

void MCommandSynchronous::CompletionTaken(const Platform::Event* event) {
  CompletionSlot& slot = t_completion;
  if (event != nullptr && slot.event.get() == event) slot.taken = true;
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
