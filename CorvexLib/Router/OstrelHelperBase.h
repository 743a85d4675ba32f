#pragma once
// OstrelHelperBase: what a client of the local Ostrel router service offers, the
// service that keeps the routes and the gateway of the camera network. Every
// operation answers 0 or an error code, the cause on the calling thread's chain.
#include <cstdint>
#include <string>

class OstrelHelperBase {
 public:
  virtual ~OstrelHelperBase() = default;

  // The last gateway address the service reported; "0.0.0.0" until then.
  virtual std::string GetIPAddress() const { return m_address; }
  // Asks the service to update the camera network's gateway, waiting that long for it.
  virtual int UpdateLANnetworkGateway(uint32_t replyWaitMs) = 0;
  // Whether the camera network is up.
  virtual int TestNetworkConnection() = 0;
  // A route to the destination through the interface of that local address.
  virtual int AddRoute(const std::string& destination, const std::string& interfaceAddress) = 0;
  virtual int AddRoute(const std::string& destination) = 0;
  virtual int DeleteRoute(const std::string& destination) = 0;
  virtual int DeleteRoutes() = 0;

 protected:
  OstrelHelperBase() = default;

  std::string m_address = "0.0.0.0";
};
