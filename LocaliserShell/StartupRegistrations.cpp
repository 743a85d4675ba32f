#include "LocaliserShell/StartupRegistrations.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MErrorFormatter.h"
#include "Platform/Text/StringTable.h"

namespace {

constexpr char16_t kLoggingSubPath[] = u"Plenar4\\Logging";

}  // namespace

ShellStartupRegistrations::ShellStartupRegistrations(const char16_t* moduleName,
                                                     std::initializer_list<const char*> classNames,
                                                     uint32_t defaultMessageId,
                                                     std::initializer_list<ShellMappedMessage> mappedMessages)
    : m_exitLog(moduleName) {
  for (const char* name : classNames) RegisterClassName(name);
  try {
    MErrorFormatterResource::SetDefaultMessage(defaultMessageId);
    for (const ShellMappedMessage& message : mappedMessages) {
      RegisterMappedMessage(message.className, message.methodName, message.keyWord, message.stringId);
    }
  } catch (...) {
    // A text that cannot be registered shows as the default text.
  }
  try {
    m_logging = std::make_unique<MLoggingSettings>(Platform::ProgramModule(), MString(moduleName), MString(kLoggingSubPath));
    SetProgramLoggingSettings(m_logging.get());
  } catch (...) {
    m_logging.reset();
  }
}

ShellStartupRegistrations::~ShellStartupRegistrations() {
  if (GetProgramLoggingSettings() == m_logging.get()) SetProgramLoggingSettings(nullptr);
}
