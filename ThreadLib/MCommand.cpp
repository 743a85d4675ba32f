#include "MCommand.h"

#include <cerrno>
#include <new>
#include <system_error>

std::shared_ptr<Platform::Event> MCommandSynchronous::CreateCompletionEvent() {
  try {
    m_completion = std::make_shared<Platform::Event>(Platform::Event::Mode::AutoReset);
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
