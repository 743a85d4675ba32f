#pragma once
// Messages of the router service: their identities in the class registry.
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
