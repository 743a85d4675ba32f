#include "CorvexLib/Messages/KMessage.h"

KOBJECT_IDENTITY_DEFINE(KMessage, KAnyObject, 150)
KOBJECT_IDENTITY_DEFINE(KMessageEmpty, KMessage, 151)
KOBJECT_IDENTITY_DEFINE(KMessageAcknowledgement, KMessageEmpty, 152)
KOBJECT_IDENTITY_DEFINE(KMessageString, KMessage, 153)
KOBJECT_IDENTITY_DEFINE(KMessageUnsignedShort, KMessage, 155)
KOBJECT_IDENTITY_DEFINE(KMessageByte, KMessage, 157)
KOBJECT_IDENTITY_DEFINE(KMessageNBytes, KMessage, 158)
KOBJECT_IDENTITY_DEFINE(KMessageUnsignedLong, KMessage, 159)
