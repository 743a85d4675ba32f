#pragma once
// What the client connector needs of the Corvex client that owns it: where the server
// is, who this client is, and where the finished connections and a refusal go.
#include <memory>
#include <string>

#include "CorvexLib/Connector/ClientIdentity.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"

class CorvexConnectorOwner {
 public:
  virtual ~CorvexConnectorOwner() = default;

  // The configured server address: "127.0.0.1" means this computer, whichever of its
  // addresses the server answers from.
  virtual std::string GetServerAddress() const = 0;
  // Null when the owner has none yet.
  virtual const ClientIdentity* GetClientIdentity() const = 0;
  // Takes the command and the data connection, whatever it answers; 0 or an error code.
  virtual int AcceptDoubleConnection(std::unique_ptr<KNetObjectEthernetTCP> primary,
                                     std::unique_ptr<KNetObjectEthernetTCP> secondary) = 0;
  // The server refused this client: the owner's connection state becomes denied and it
  // keeps who holds the server and why.
  virtual void SetDenied(const DenialDetails& details) = 0;
};
