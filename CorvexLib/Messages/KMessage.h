#pragma once
// The message base and the generic messages that the protocol messages build on.
// Here their identities only: class id, name and base in the class registry.
#include "ObjectLib/Model/KAnyObject.h"

// Base of every message of the measuring-server, router and discovery protocols.
class KMessage : public KAnyObject {
  KOBJECT_IDENTITY(KMessage)
};

// A message without body.
class KMessageEmpty : public KMessage {
  KOBJECT_IDENTITY(KMessageEmpty)
};

// An acknowledgement.
class KMessageAcknowledgement : public KMessageEmpty {
  KOBJECT_IDENTITY(KMessageAcknowledgement)
};

// A body of one text.
class KMessageString : public KMessage {
  KOBJECT_IDENTITY(KMessageString)
};

// A body of one unsigned 16-bit value.
class KMessageUnsignedShort : public KMessage {
  KOBJECT_IDENTITY(KMessageUnsignedShort)
};

// A body of one byte.
class KMessageByte : public KMessage {
  KOBJECT_IDENTITY(KMessageByte)
};

// A body of a byte array.
class KMessageNBytes : public KMessage {
  KOBJECT_IDENTITY(KMessageNBytes)
};

// A body of one unsigned 32-bit value.
class KMessageUnsignedLong : public KMessage {
  KOBJECT_IDENTITY(KMessageUnsignedLong)
};
