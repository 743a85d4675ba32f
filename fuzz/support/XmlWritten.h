#pragma once
// The text an archived object writes into a new XML document, for the targets that
// check a value read back writes the same text again.
#include <string>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"

namespace fuzz_support {

// `what` names the write in the property that fails when it does not succeed.
template <class Object>
std::string WrittenXml(Object& object, const char* what) {
  KArchiveXML archive("", "");
  Check(archive.SetContents("", false) == 0, "a new document is made");
  Check(object.WriteObject(&archive) == 0, what);
  return archive.GetContents();
}

}  // namespace fuzz_support
