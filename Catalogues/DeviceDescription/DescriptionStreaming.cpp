#include "Catalogues/DeviceDescription/DescriptionStreaming.h"

#include "BasicLib/MRaise.h"
#include "DeviceDriver/StreamableClassNames.h"

namespace DeviceDescription {
namespace {

// The description streams: the streaming framework's names come with it.
[[maybe_unused]] const auto g_streamNames = StreamableClassNames();

}  // namespace

void ReadInternalName(const MFilerTaggedPair& pair, MString& name, MDiagnosticsLocation& loc, const void* object) {
  pair.ReadString(u"InternalName", name, MString());
  if (name.IsEmpty()) RaiseRootError(loc, object, __LINE__, u"EmptyInternalName");
}

void RaiseEmptyList(MDiagnosticsLocation& loc, const void* object, const char16_t* category) {
  loc.SetObject(object);
  loc.SetLine(__LINE__);
  MError error;
  loc.MakeRootError(error, u"Read");
  error.AddParameter(u"category", MString(category));
  loc.Raise(error);
}

void PostConstruction(MDiagnosticsLocation& loc, const void* object) {
  loc.SetObject(object);
  loc.SetLine(__LINE__);
  loc.LogConstruction();
}

void PostDestruction(MDiagnosticsLocation& loc, const void* object) {
  loc.SetObject(object);
  loc.SetLine(__LINE__);
  loc.LogDestruction();
}

void PostTimingPoint(MDiagnosticsLocation& loc, const void* object) {
  loc.SetObject(object);
  loc.SetLine(__LINE__);
  loc.LogTimingPoint(0, 0);
}

}  // namespace DeviceDescription
