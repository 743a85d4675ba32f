/*
 * Binds each test class here to its base class and to a number of its own.
 */
#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"

namespace xml_test {

KOBJECT_IDENTITY_DEFINE(TestProbe, KAnyObject, 14101)
KOBJECT_IDENTITY_DEFINE(TestTactileProbe, TestProbe, 14102)
KOBJECT_IDENTITY_DEFINE(TestTarget, KAnyObject, 14103)
KOBJECT_IDENTITY_DEFINE(TestHolder, KAnyObject, 14104)

}  // namespace xml_test
