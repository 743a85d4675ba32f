/*
 * Converts a driver's common properties to and from a tagged document in a fixed order: version,
 * three texts, the models and then the facets. The two ImpTagged methods wrap the content methods
 * in an outer element, while the content methods enter and leave their own. An element once
 * entered is left again on failure too, since the caller goes on with the same filer. Writer and
 * reader must change together, as the reader takes the entries in the writer's order.
 */
#include "DeviceDriver/MCommonDriverProperties.h"

namespace {

constexpr uint32_t kCommonDriverVersion = 2;

// Reads `tag` entries one after another until a read fails.
void ReadList(const MFilerTaggedPair& pair, const char16_t* tag, std::vector<MString>& out) {
  out.clear();
  MString value;
  while (pair.ReadString(tag, value, MString())) out.push_back(value);
}

}  // namespace

bool MCommonDriverProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                            const MCommonDriverProperties& defaults) {
  return InElement(pair, tag, [&] { return ReadCommonDriverProperties(pair, defaults); });
}

bool MCommonDriverProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteCommonDriverProperties(pair); });
}

bool MCommonDriverProperties::WriteCommonDriverProperties(const MFilerTaggedPair& pair) const {
  if (!pair.IntoElem(u"CommonDriverProperties")) return false;
  bool ok = pair.WriteUInt(u"Version", kCommonDriverVersion) && pair.WriteString(u"InternalName", InternalName) &&
            pair.WriteString(u"DisplayName", DisplayName) && pair.WriteString(u"DriverVersion", DriverVersion) &&
            pair.IntoElem(u"SupportedDevices");
  // The models element is written even for an empty list, because the reader fails without it.
  if (ok) {
    for (const MString& model : SupportedDevices) {
      if (!(ok = pair.WriteString(u"Model", model))) break;
    }
    // OutOfElem stands first so that it runs even after a failed model; `ok && pair.OutOfElem()`
    // would skip it.
    ok = pair.OutOfElem() && ok;
  }
  if (ok && !SupportedFacets.empty()) {
    ok = pair.IntoElem(u"SupportedFacets");
    if (ok) {
      for (const MString& facet : SupportedFacets) {
        if (!(ok = pair.WriteString(u"Facet", facet))) break;
      }
      ok = pair.OutOfElem() && ok;
    }
  }
  // The element entered above is left in any case, so that a caller stays in place.
  return pair.OutOfElem() && ok;
}

bool MCommonDriverProperties::ReadCommonDriverProperties(const MFilerTaggedPair& pair,
                                                         const MCommonDriverProperties& defaults) {
  if (!pair.IntoElem(u"CommonDriverProperties")) return false;
  // `defaults` may be this very object.
  const MString defaultInternalName = defaults.InternalName;
  const MString defaultDisplayName = defaults.DisplayName;
  const MString defaultDriverVersion = defaults.DriverVersion;
  uint32_t version = 0;
  // A version above 2 is refused before any field changes; a later failure leaves the texts read
  // so far in place and both lists as they were.
  const bool header = pair.ReadUInt(u"Version", version, 0) && version <= kCommonDriverVersion &&
                      pair.ReadString(u"InternalName", InternalName, defaultInternalName) &&
                      pair.ReadString(u"DisplayName", DisplayName, defaultDisplayName) &&
                      pair.ReadString(u"DriverVersion", DriverVersion, defaultDriverVersion) &&
                      pair.IntoElem(u"SupportedDevices");
  if (!header) {
    pair.OutOfElem();
    return false;
  }
  ReadList(pair, u"Model", SupportedDevices);
  bool ok = pair.OutOfElem();
  // The writer omits the facets element when there are none, so its absence is no failure and
  // gives an empty list, not that of `defaults`.
  SupportedFacets.clear();
  if (pair.IntoElem(u"SupportedFacets")) {
    ReadList(pair, u"Facet", SupportedFacets);
    ok = pair.OutOfElem() && ok;
  }
  return pair.OutOfElem() && ok;
}
