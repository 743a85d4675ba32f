#pragma once
// A small owner of a client connector, standing in for the Corvex client: it configures
// the server address and identity, keeps what it is handed, and counts what it is told.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CorvexLib/Connector/CorvexConnectorOwner.h"
#include "CorvexLib/Router/OstrelHelperBase.h"
#include "ObjectLib/KErrorSite.h"

namespace test_support {

class TestOwner : public CorvexConnectorOwner {
 public:
  std::string serverAddress = "127.0.0.1";
  ClientIdentity identity{0x80000001u, 21000, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  int acceptResult = 0;  // non-zero: AcceptDoubleConnection fails with it as first error

  std::unique_ptr<KNetObjectEthernetTCP> primary;
  std::unique_ptr<KNetObjectEthernetTCP> secondary;
  int accepted = 0;
  int denied = 0;
  DenialDetails denial;

  std::string GetServerAddress() const override { return serverAddress; }
  const ClientIdentity* GetClientIdentity() const override { return &identity; }
  int AcceptDoubleConnection(std::unique_ptr<KNetObjectEthernetTCP> p,
                             std::unique_ptr<KNetObjectEthernetTCP> s) override {
    ++accepted;
    if (acceptResult != 0) return KSetRootError(acceptResult);
    primary = std::move(p);
    secondary = std::move(s);
    return 0;
  }
  void SetDenied(const DenialDetails& details) override {
    ++denied;
    denial = details;
  }
};

// A router service that records each route it is asked for.
class RecordingRouteService : public OstrelHelperBase {
 public:
  explicit RecordingRouteService(std::vector<std::pair<std::string, std::string>>& routes) : m_routes(routes) {}
  int AddRoute(const std::string& destination, const std::string& interfaceAddress) override {
    m_routes.emplace_back(destination, interfaceAddress);
    return 0;
  }
  int UpdateLANnetworkGateway(uint32_t) override { return 0; }
  int TestNetworkConnection() override { return 0; }
  int AddRoute(const std::string&) override { return 0; }
  int DeleteRoute(const std::string&) override { return 0; }
  int DeleteRoutes() override { return 0; }

 private:
  std::vector<std::pair<std::string, std::string>>& m_routes;
};

}  // namespace test_support
