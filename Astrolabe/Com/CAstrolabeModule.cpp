#include "Astrolabe/Com/CAstrolabeModule.h"

#include "Astrolabe/Com/AstrolabeStartUp.h"
#include "Astrolabe/Com/CCoMOptotrakDriver.h"
#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "Platform/Com/ComClassTable.h"

namespace {

constexpr uint32_t kDefaultUserText = 10000;

}  // namespace

void RegisterAstrolabeClasses() {
  RegisterComClass(kClsidOptotrakDriver, kAstrolabeIdentity.progId, &CCoMOptotrakDriver::Create);
}

void RevokeAstrolabeClasses() { RevokeComClass(kClsidOptotrakDriver); }

// The class names and the mapped user texts are Astrolabe's own list; the shell adds the
// logging settings and the exit log.
CAstrolabeModule::CAstrolabeModule()
    : m_registrations(kAstrolabeIdentity.moduleName, {}, kDefaultUserText, {}),
      m_server(kAstrolabeIdentity, &CCoMOptotrakDriver::Create) {
  RegisterAstrolabeStartUp();
}

int32_t CAstrolabeModule::Main(const std::vector<std::string>& arguments, const std::u16string& programPath) {
  return m_server.Main(arguments, programPath);
}
