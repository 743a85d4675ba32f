#pragma once
// Messages between the measuring server and its client: their identities in the
// class registry.
#include "CorvexLib/Messages/KMessage.h"

class KMessageCorvexServer2CorvexClient_disconnect : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_disconnect)
};

class KMessageCorvexServer2CorvexClient_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_acknowledgement)
};

class KMessageCorvexServer2CorvexClient_error : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_error)
};

class KMessageCorvexServer2CorvexClient_resultSuccess : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_resultSuccess)
};

class KMessageCorvexServer2CorvexClient_resultFailure : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_resultFailure)
};

class KMessageCorvexServer2CorvexClient_cycle : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_cycle)
};

class KMessageCorvexServer2CorvexClient_stateChange : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_stateChange)
};

class KMessageCorvexServer2CorvexClient_spontaneousError : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_spontaneousError)
};

class KMessageCorvexServer2CorvexClient_sendSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_sendSettings)
};

class KMessageCorvexServer2CorvexClient_buttonEvent : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_buttonEvent)
};

class KMessageCorvexServer2CorvexClient_HardwareConfigChanged : public KMessageString {
  KOBJECT_IDENTITY(KMessageCorvexServer2CorvexClient_HardwareConfigChanged)
};

class KMessageCorvexClient2CorvexServer_disconnect : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_disconnect)
};

class KMessageCorvexClient2CorvexServer_acknowledgement : public KMessageAcknowledgement {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_acknowledgement)
};

class KMessageCorvexClient2CorvexServer_queueStart : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueStart)
};

class KMessageCorvexClient2CorvexServer_queueTrigger : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueTrigger)
};

class KMessageCorvexClient2CorvexServer_queueStop : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueStop)
};

class KMessageCorvexClient2CorvexServer_queueResume : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_queueResume)
};

class KMessageCorvexClient2CorvexServer_getSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_getSettings)
};

class KMessageCorvexClient2CorvexServer_setSettings : public KMessageUnsignedShort {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_setSettings)
};

class KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup)
};
