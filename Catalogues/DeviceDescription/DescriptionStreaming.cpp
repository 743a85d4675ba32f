/*
 * Holds the shared steps of description nodes that need no template: the check of a node's name,
 * the error for an empty list, and the diagnostics events, each working on a location record that
 * the caller passes in.
 */
#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

#include "BasicLib/MRaise.h"
#include "DeviceDriver/StreamableClassNames.h"

namespace DeviceDescription {
namespace {

// The description streams: the streaming framework's names come with it.
[[maybe_unused]] const auto g_streamNames = StreamableClassNames();

}  // namespace

void ReadInternalName(const MFilerTaggedPair& pair, MString& name, MDiagnosticsLocation& location, const void* object) {
  // The empty default lets the one test below catch a missing name as well as an empty one.
  pair.ReadString(u"InternalName", name, MString());
  if (name.IsEmpty()) RaiseRootError(location, object, __LINE__, u"EmptyInternalName");
}

void RaiseEmptyList(MDiagnosticsLocation& location, const void* object, const char16_t* category) {
  RaiseRootError(location, object, __LINE__, u"Read", u"category", MString(category));
}

void PostConstruction(MDiagnosticsLocation& location, const void* object) {
  // One location record can serve many objects, so object and line are set anew before each event;
  // the line is this function's, not the caller's.
  location.SetObject(object);
  location.SetLine(__LINE__);
  location.LogConstruction();
}

void PostDestruction(MDiagnosticsLocation& location, const void* object) {
  location.SetObject(object);
  location.SetLine(__LINE__);
  location.LogDestruction();
}

void PostTimingPoint(MDiagnosticsLocation& location, const void* object) {
  location.SetObject(object);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
}

}  // namespace DeviceDescription
