#pragma once
// The one operation of the local router service that discovery needs: a route to a
// camera hub through the interface the hub named.
#include <string>

class KRouteService {
 public:
  virtual ~KRouteService() = default;
  // 0 or an error code, its cause on the calling thread's chain.
  virtual int AddRoute(const std::string& destination, const std::string& interfaceAddress) = 0;
};
