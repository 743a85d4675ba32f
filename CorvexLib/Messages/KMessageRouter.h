#pragma once
// Messages of the router service, of the camera-hub discovery and of the connection
// handshake: their identities in the class registry.
#include "CorvexLib/Messages/KMessage.h"

class KMessage2RouterGetNetworkStatus : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterGetNetworkStatus)
};

class KMessageFromRouter_NetworkStatus : public KMessageByte {
  KOBJECT_IDENTITY(KMessageFromRouter_NetworkStatus)
};

class KMessageFromRouter_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageFromRouter_acknowledgement)
};

class KMessage2RouterAddIPAddress : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterAddIPAddress)
};

class KMessage2RouterDeleteIPAddress : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterDeleteIPAddress)
};

class KMessage2RouterSetLANname : public KMessageString {
  KOBJECT_IDENTITY(KMessage2RouterSetLANname)
};

class KMessageFromRouter_gatewayIPaddress : public KMessageString {
  KOBJECT_IDENTITY(KMessageFromRouter_gatewayIPaddress)
};

class KMessage2RouterUpdateLANnetworkGateway : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterUpdateLANnetworkGateway)
};

class KMessage2RouterDeleteRoutes : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterDeleteRoutes)
};

class KMessageFromRouter_Error : public KMessageString {
  KOBJECT_IDENTITY(KMessageFromRouter_Error)
};

class KMessage2RouterAddIPAddressWithInterface : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessage2RouterAddIPAddressWithInterface)
};

class KMessageRemote2NexboxConfig_echoRequest : public KMessageString {
  KOBJECT_IDENTITY(KMessageRemote2NexboxConfig_echoRequest)
};

class KMessageNexboxConfig2Remote_echoReply : public KMessageString {
  KOBJECT_IDENTITY(KMessageNexboxConfig2Remote_echoReply)
};

class KMessageRemote2NexboxConfig_echoRoute : public KMessageString {
  KOBJECT_IDENTITY(KMessageRemote2NexboxConfig_echoRoute)
};

class KMessageConnector2Acceptor_manifest : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageConnector2Acceptor_manifest)
};

class KMessageAcceptor2Connector_accept : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageAcceptor2Connector_accept)
};

class KMessageConnector2Acceptor_token : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageConnector2Acceptor_token)
};
