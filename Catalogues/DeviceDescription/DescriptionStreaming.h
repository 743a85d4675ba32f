#pragma once
// The reading and writing steps that every node and list of the supported-device
// description shares. Private to this folder.
#include <cstdint>
#include <utility>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

namespace DeviceDescription {

// The "Version" every element starts with: present and 0 or 1. It is not kept.
inline bool ReadLayoutVersion(const MFilerTaggedPair& pair) {
  uint32_t version = 0;
  return pair.ReadUInt(u"Version", version, 0) && version <= 1;
}

// The "InternalName" that directly follows "Version"; a missing or empty name raises
// "EmptyInternalName" from the node's ReadImpTagged.
void ReadInternalName(const MFilerTaggedPair& pair, MString& name, MDiagnosticsLocation& location, const void* object);

// Raises "Read" with the parameter "category" from a list's ReadImpTagged.
[[noreturn]] void RaiseEmptyList(MDiagnosticsLocation& location, const void* object, const char16_t* category);

// Construction and destruction events at a class's location records.
void PostConstruction(MDiagnosticsLocation& location, const void* object);
void PostDestruction(MDiagnosticsLocation& location, const void* object);
void PostTimingPoint(MDiagnosticsLocation& location, const void* object);

// A list's content: "Version", then child elements for as long as they read. A child
// that fails ends the list; when it is the first, the list raises "Read" (category).
// Children of the same name: the later one wins.
template <class Node, class Map>
bool ReadChildren(Map& entries, const MFilerTaggedPair& pair, const char16_t* childTag, MDiagnosticsLocation& location,
                  const void* object, const char16_t* category) {
  entries.clear();
  if (!ReadLayoutVersion(pair)) return false;
  int32_t counted = 0;
  for (;;) {
    Node node;
    if (!node.ReadTagged(pair, childTag)) break;
    MString name = node.InternalName;
    entries.insert_or_assign(std::move(name), std::move(node));
    ++counted;
  }
  if (counted == 0) RaiseEmptyList(location, object, category);
  return true;
}

// "Version" 1, then one child element per entry, in map order.
template <class Map>
bool WriteChildren(const Map& entries, const MFilerTaggedPair& pair, const char16_t* childTag) {
  bool ok = pair.WriteUInt(u"Version", 1);
  for (const auto& [name, node] : entries) ok = node.WriteTagged(pair, childTag) && ok;
  return ok;
}

}  // namespace DeviceDescription
