#include "Sextant/Com/CSextantModule.h"

#include "Platform/Com/ComClassTable.h"
#include "Sextant/Com/CCoMOcmmDriver.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "Sextant/Com/SextantStartUp.h"

namespace {

constexpr uint32_t kDefaultUserText = 10000;

}  // namespace

void RegisterSextantClasses() {
  RegisterComClass(kClsidOcmmDriver, kSextantIdentity.progId, &CCoMOcmmDriver::Create);
}

void RevokeSextantClasses() { RevokeComClass(kClsidOcmmDriver); }

// The class names and the mapped user texts are Sextant's own list; the shell adds the
// logging settings and the exit log.
CSextantModule::CSextantModule()
    : m_registrations(kSextantIdentity.moduleName, {}, kDefaultUserText, {}),
      m_server(kSextantIdentity, &CCoMOcmmDriver::Create) {
  RegisterSextantStartUp();
}

int32_t CSextantModule::Main(const std::vector<std::string>& arguments, const std::u16string& programPath) {
  return m_server.Main(arguments, programPath);
}
