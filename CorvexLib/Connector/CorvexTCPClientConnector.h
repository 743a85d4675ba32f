#pragma once
// CorvexTCPClientConnector: the discovery machine of the Corvex client. It accepts
// only the configured server (with the default "127.0.0.1", any of this computer's own
// addresses), introduces the client by its identity document, hands both finished
// connections to the owner, and tells the owner who holds the server when it refuses.
//
// Called only from the thread that drives the owner's connection attempt; no locks.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Connector/CorvexConnectorOwner.h"
#include "CorvexLib/Connector/KDoubleConnectionConnector.h"
#include "CorvexLib/Messages/KMessageHandshake.h"

// Holds the echo request ahead of the machine that sends it, so that it is made first
// and goes last.
struct CorvexEchoRequestHolder {
  KMessageRemote2NexboxConfig_echoRequest echoRequest;
};

class CorvexTCPClientConnector : private CorvexEchoRequestHolder, public KDoubleConnectionConnector {
 public:
  static constexpr int32_t kClassNumber = 1540;
  static constexpr int32_t kErrorTransfer = 154001;
  static constexpr int32_t kErrorNoHandler = 154002;
  static constexpr int32_t kErrorBadContextXml = 154004;
  static constexpr uint32_t kManifestNumber = 0xFFFFFFFFu;
  static constexpr const char* kVersionText = "2.0";

  // The owner may be null (nothing then takes the connections) and must outlive the
  // connector. The router-service client: as KDoubleConnectionConnector's.
  explicit CorvexTCPClientConnector(CorvexConnectorOwner* owner,
                                    std::unique_ptr<OstrelHelperBase> routeService = nullptr);

  // Manifest number 0xFFFFFFFF, version "2.0"; accepted only the configured server,
  // which alone gets the identity document.
  int BuildManifest(const std::string& host, bool* accepted, uint32_t* manifestNumber, std::string* versionText,
                    std::string* identityXml) override;
  // To the owner's AcceptDoubleConnection (154001 appended on its failure); without
  // owner both connections go and 154002 is the first error.
  int TransferDoubleConnection(const std::string& host, const std::string& contextText,
                               std::unique_ptr<KNetObjectEthernetTCP> primary,
                               std::unique_ptr<KNetObjectEthernetTCP> secondary) override;
  // Reads the holder from the context (ReadDenialContext) into the owner; an
  // incomplete context is 154004 and leaves the owner untouched.
  int NotifyDenial(int code, const std::string& contextText) override;

  const KMessageRemote2NexboxConfig_echoRequest& GetEchoRequest() const { return echoRequest; }

 private:
  CorvexConnectorOwner* m_owner;
};
