// Container elements of the XML archive: the element rules the member templates share.
#include <string>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Archive/Xml/KXmlCursor.h"

namespace {

constexpr char kContainerTag[] = "STLCONTAINER";

std::string ContainerTag(const std::string& name) { return name.empty() ? std::string(kContainerTag) : name; }

}  // namespace

std::string KArchiveXML::ItemTag(int32_t index) { return "value" + std::to_string(index); }

int32_t KArchiveXML::PlaceContainer(const std::string& name) {
  const std::string tag = ContainerTag(name);
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  // A container rewritten in place starts empty and, unnamed, takes the new counter as
  // its `ref`, so that a re-saved archive reads back in the order it was written.
  PlaceElement(tag, std::string(), name.empty());
  return 0;
}

bool KArchiveXML::FindContainer(const std::string& name) {
  StartSearch();
  return FindElement(name, ContainerTag(name));
}

bool KArchiveXML::FindNextItem(int32_t index) { return m_document->FindChild(ItemTag(index)); }
