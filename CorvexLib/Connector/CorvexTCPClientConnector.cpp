/*
 * Supplies the client-specific answers to the questions the discovery machine asks while Go()
 * runs. BuildManifest decides for an answering host whether it is the configured server; later
 * either TransferDoubleConnection passes the two connections on, or NotifyDenial passes on the
 * holder's details. The class keeps no progress of its own: address, identity and results live
 * with the owner, which is asked again each time.
 */
#include "CorvexLib/Connector/CorvexTCPClientConnector.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocket.h"
#include "ObjectLib/KErrorSite.h"

CorvexTCPClientConnector::CorvexTCPClientConnector(CorvexConnectorOwner* owner,
                                                   std::unique_ptr<OstrelHelperBase> routeService)
    : KDoubleConnectionConnector(echoRequest, std::move(routeService)), m_owner(owner) {
  static const bool registered = [] {
    KLogger::RegisterName(KLogger::Instance(), kClassNumber * 100, "CorvexTCPClientConnector");
    return true;
  }();
  (void)registered;
}

int CorvexTCPClientConnector::BuildManifest(const std::string& host, bool* accepted, uint32_t* manifestNumber,
                                            std::string* versionText, std::string* identityXml) {
  *manifestNumber = kManifestNumber;
  *versionText = kVersionText;
  const std::string configured = m_owner != nullptr ? m_owner->GetServerAddress() : std::string("127.0.0.1");
  *accepted = KSocket::AddressMatches(configured, host);
  const ClientIdentity* identity = m_owner != nullptr ? m_owner->GetClientIdentity() : nullptr;
  *identityXml = *accepted ? BuildClientIdentityXml(identity != nullptr ? *identity : ClientIdentity{}) : std::string();
  // A foreign host is no error: the result is 0 with *accepted false, and the machine goes on
  // listening for other replies.
  return 0;
}

int CorvexTCPClientConnector::TransferDoubleConnection(const std::string&, const std::string&,
                                                       std::unique_ptr<KNetObjectEthernetTCP> primary,
                                                       std::unique_ptr<KNetObjectEthernetTCP> secondary) {
  if (m_owner == nullptr) return KSetRootErrorTraced(kErrorNoHandler, kClassNumber, __LINE__, this);
  // Ownership leaves with this call even if it fails, so the caller cannot try again with the same
  // connections and has to go back to listening.
  if (m_owner->AcceptDoubleConnection(std::move(primary), std::move(secondary)) != 0)
    return KSetErrorTraced(kErrorTransfer, kClassNumber, __LINE__, this);
  return 0;
}

int CorvexTCPClientConnector::NotifyDenial(int code, const std::string& contextText) {
  KLogger::Log(KLogger::Instance(), KLogger::kTimingPoint, kClassNumber * 100, code, 0, 0, this);
  DenialDetails details;
  if (!ReadDenialContext(contextText, details)) return KSetRootErrorTraced(kErrorBadContextXml, kClassNumber, __LINE__, this);
  if (m_owner != nullptr) m_owner->SetDenied(details);
  return 0;
}
