/*
 * Hands the message, settings and probe model classes of this library to the class registry, so
 * that objects can be made from a class id, such as the one in a received frame header. The one
 * public function first lets the object library register its classes, then passes four type lists
 * to a file-local template that registers the entries one by one. The includes exist for those
 * lists: a class named in one has to be declared by a header above.
 */
#include "CorvexLib/CorvexLibClasses.h"

#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "CorvexLib/Messages/KMessageHandshake.h"
#include "CorvexLib/Messages/KMessageRouter.h"
#include "CorvexLib/ProbeModels/KCalibrationRecord.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModelArchive.h"
#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "CorvexLib/Settings/CToolbarConfig.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/KDynRefSettings.h"
#include "CorvexLib/Settings/KImageModeSettings.h"
#include "CorvexLib/Settings/KProbeSelection.h"
#include "CorvexLib/Settings/KProbeSettings.h"
#include "CorvexLib/Settings/KScriptSettings.h"
#include "CorvexLib/Settings/KTemperatureSettings.h"
#include "CorvexLib/Settings/KUserProbeSettings.h"
#include "CorvexLib/Settings/LumedaProbeSettings.h"
#include "CorvexLib/Settings/ZEzavidSetup.h"
#include "CorvexLib/Settings/ZEzavidSpecificSettings.h"
#include "ObjectLib/Model/KClassRegistry.h"
#include "ObjectLib/ObjectLibClasses.h"

namespace {

// The fold over the comma operator expands to one Register call per class, run strictly from left
// to right, so the order of a list is its order of registration: RegisterAll<KMessage,
// KMessageEmpty>() registers KMessage and then KMessageEmpty. Whatever Register may answer is
// dropped here.
template <class... Classes>
void RegisterAll() {
  (KClassRegistry::Register<Classes>(), ...);
}

}  // namespace

// A new class that is to be made from its class id needs an entry in one of the lists below. The
// compiler does not notice a missing one, since nothing here ties the lists to the headers.
void RegisterCorvexLibClasses() {
  // The object library goes first because the classes below build on its types: KMessage, for one,
  // derives from KAnyObject.
  RegisterObjectLibClasses();
  // The generic messages keep a base ahead of what derives from it: KMessage comes first, and
  // KMessageEmpty stands before KMessageAcknowledgement. The last three entries are settings
  // classes, not messages, so this list is not a catalogue of what can arrive in a frame.
  RegisterAll<KMessage,
              KMessageEmpty,
              KMessageAcknowledgement,
              KMessageString,
              KMessageUnsignedShort,
              KMessageByte,
              KMessageNBytes,
              KMessageUnsignedLong,
              KMessage2RouterGetNetworkStatus,
              KMessageFromRouter_NetworkStatus,
              KMessageFromRouter_acknowledgement,
              KMessage2RouterAddIPAddress,
              KMessage2RouterDeleteIPAddress,
              KMessage2RouterSetLANname,
              KMessageFromRouter_gatewayIPaddress,
              KMessage2RouterUpdateLANnetworkGateway,
              KMessage2RouterDeleteRoutes,
              KMessageFromRouter_Error,
              KMessage2RouterAddIPAddressWithInterface,
              KMessageRemote2NexboxConfig_echoRequest,
              KMessageNexboxConfig2Remote_echoReply,
              KMessageRemote2NexboxConfig_echoRoute,
              KMessageConnector2Acceptor_manifest,
              KMessageAcceptor2Connector_accept,
              KMessageConnector2Acceptor_token,
              KMessageCorvexServer2CorvexClient_disconnect,
              KMessageCorvexServer2CorvexClient_acknowledgement,
              KMessageCorvexServer2CorvexClient_error,
              KMessageCorvexServer2CorvexClient_resultSuccess,
              KMessageCorvexServer2CorvexClient_resultFailure,
              KMessageCorvexServer2CorvexClient_cycle,
              KMessageCorvexServer2CorvexClient_stateChange,
              KMessageCorvexServer2CorvexClient_spontaneousError,
              KMessageCorvexServer2CorvexClient_sendSettings,
              KMessageCorvexServer2CorvexClient_buttonEvent,
              KMessageCorvexServer2CorvexClient_HardwareConfigChanged,
              KMessageCorvexClient2CorvexServer_disconnect,
              KMessageCorvexClient2CorvexServer_acknowledgement,
              KMessageCorvexClient2CorvexServer_queueStart,
              KMessageCorvexClient2CorvexServer_queueTrigger,
              KMessageCorvexClient2CorvexServer_queueStop,
              KMessageCorvexClient2CorvexServer_queueResume,
              KMessageCorvexClient2CorvexServer_getSettings,
              KMessageCorvexClient2CorvexServer_setSettings,
              KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup,
              CorvexHardwareConfiguration,
              ZEzavidSpecificSettings,
              ZEzavidSetup>();
  // The flat groups of the settings tree and the exposure calculator settings.
  RegisterAll<KProbeSettings,
              LumedaProbeSettings,
              KUserProbeSettings,
              KDynRefSettings,
              KImageModeSettings,
              KTemperatureSettings,
              KScriptSettings,
              CToolbarConfig,
              VelaExposureCalculatorSettings>();
  // Probe models, their archive and the probe selection that can hold them.
  RegisterAll<KCalibrationRecord,
              KUnifiedProbeModel,
              KUnifiedStylonModel,
              KUnifiedLumedaProbeModel,
              KUnifiedRoamerProbeModel,
              KUnifiedUserProbeModel,
              KUnifiedProbeModelArchive,
              KUnifiedAKBModel,
              KProbeSelectionRedux,
              KProbeSelection>();
  // The root of the settings tree.
  RegisterAll<CorvexSettings>();
}
