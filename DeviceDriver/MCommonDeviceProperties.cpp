/*
 * Stores a device's names and identity, its button list and its named configurations as nested
 * elements of a tagged document, and reads them back. The tagged entry points wrap the
 * CommonDeviceProperties element in a tag chosen by the caller. Each element that is entered is
 * left again, on failure paths too, because the pair keeps the current position that later reads
 * and writes depend on. Reading and writing must agree on element names and nesting.
 */
#include "DeviceDriver/MCommonDeviceProperties.h"

namespace {

constexpr uint32_t kCommonDeviceVersion = 1;

}  // namespace

// ---- MButtonProperties ----

bool MButtonProperties::WriteTagged(const MFilerTaggedPair& pair) const {
  // The id travels as a signed number and is cast back on reading, so 4294967295 is stored as -1
  // and returns as 4294967295.
  bool ok = pair.WriteInt(u"ButtonID", static_cast<int32_t>(ButtonID));
  ok = pair.WriteString(u"ButtonDisplayName", DisplayName) && ok;
  ok = pair.WriteString(u"ButtonColour", Colour) && ok;
  return ok;
}

// Only the id decides the result; a display name or colour that cannot be read does not make the
// button fail.
bool MButtonProperties::ReadTagged(const MFilerTaggedPair& pair, const MButtonProperties& defaults) {
  const MButtonProperties fallback = defaults;  // may be this object
  int32_t id = static_cast<int32_t>(fallback.ButtonID);
  const bool idRead = pair.ReadInt(u"ButtonID", id, static_cast<int32_t>(fallback.ButtonID));
  ButtonID = static_cast<uint32_t>(id);
  pair.ReadString(u"ButtonDisplayName", DisplayName, fallback.DisplayName);
  pair.ReadString(u"ButtonColour", Colour, fallback.Colour);
  return idRead;
}

// ---- MCommonDeviceProperties ----

MCommonDeviceProperties& MCommonDeviceProperties::operator=(const MCommonDeviceProperties& other) {
  if (this == &other) {
    if (!Buttons) Buttons = std::make_unique<ButtonList>();
    return *this;
  }
  // The list is copied before any member changes, so running out of memory here leaves the
  // target's list and names as they were.
  auto buttons = other.Buttons ? std::make_unique<ButtonList>(*other.Buttons) : std::make_unique<ButtonList>();
  ConfigurationIdentity = other.ConfigurationIdentity;
  InternalName = other.InternalName;
  DisplayName = other.DisplayName;
  ToolStatus = other.ToolStatus;
  Buttons = std::move(buttons);
  return *this;
}

bool MCommonDeviceProperties::ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                                            const MCommonDeviceProperties& defaults) {
  return InElement(pair, tag, [&] { return ReadCommonDeviceProperties(pair, defaults); });
}

bool MCommonDeviceProperties::WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteCommonDeviceProperties(pair); });
}

void MCommonDeviceProperties::AddButton(uint32_t buttonId, const MString& colour, const MString& displayName) {
  if (!Buttons) Buttons = std::make_unique<ButtonList>();
  // The constructor takes the display name before the colour, the reverse of this method's
  // parameters. Duplicate ids are not checked.
  Buttons->emplace_back(buttonId, displayName, colour);
}

bool MCommonDeviceProperties::WriteCommonDeviceProperties(const MFilerTaggedPair& pair) const {
  if (!pair.IntoElem(u"CommonDeviceProperties")) return false;
  if (!pair.WriteUInt(u"Version", kCommonDeviceVersion)) {
    pair.OutOfElem();
    return false;
  }
  // Each call stands before "&& ok", so a failed write does not stop the later ones but still
  // makes the result false.
  bool ok = pair.WriteString(u"InternalName", InternalName);
  ok = pair.WriteString(u"ConfigurationIdentity", ConfigurationIdentity) && ok;
  ok = pair.WriteString(u"DisplayName", DisplayName) && ok;

  // A null list writes no element, and a reader then keeps the buttons it has; an empty list
  // writes a count of 0, which replaces them with none.
  if (Buttons) {
    // Only the buttons themselves count toward the answer.
    pair.IntoElem(u"Buttons");
    pair.WriteInt(u"NumberOfButtons", static_cast<int32_t>(Buttons->size()));
    for (const MButtonProperties& button : *Buttons) {
      const bool entered = pair.IntoElem(u"Button");
      ok = entered && ok;
      if (entered) {
        ok = button.WriteTagged(pair) && ok;
        ok = pair.OutOfElem() && ok;
      }
    }
    pair.OutOfElem();
  }

  // Skipped once an earlier write has failed. Inside, the first failing entry ends the loop, yet
  // the list element is still closed.
  if (!Configurations.empty() && ok) {
    ok = pair.IntoElem(u"ConfigurationList");
    if (ok) {
      for (const auto& [name, configuration] : Configurations) {
        if (!(ok = pair.IntoElem(u"Capability"))) break;
        ok = pair.WriteString(u"InternalName", name) && pair.WriteString(u"Configuration", configuration);
        ok = pair.OutOfElem() && ok;
        if (!ok) break;
      }
      ok = pair.OutOfElem() && ok;
    }
  }
  return pair.OutOfElem() && ok;
}

bool MCommonDeviceProperties::ReadCommonDeviceProperties(const MFilerTaggedPair& pair,
                                                         const MCommonDeviceProperties& defaults) {
  // Cleared before anything is checked, so even a refused document leaves no old configurations
  // behind.
  Configurations.clear();
  if (!pair.IntoElem(u"CommonDeviceProperties")) return false;
  uint32_t version = 0;
  // A version above 1 is refused before any name or button is touched.
  if (!pair.ReadUInt(u"Version", version, 0) || version > kCommonDeviceVersion) {
    pair.OutOfElem();
    return false;
  }
  // `defaults` may be this very object.
  const MString defaultInternalName = defaults.InternalName;
  const MString defaultIdentity = defaults.ConfigurationIdentity;
  const MString defaultDisplayName = defaults.DisplayName;
  bool ok = pair.ReadString(u"InternalName", InternalName, defaultInternalName);
  ok = pair.ReadString(u"ConfigurationIdentity", ConfigurationIdentity, defaultIdentity) && ok;
  ok = pair.ReadString(u"DisplayName", DisplayName, defaultDisplayName) && ok;

  if (pair.IntoElem(u"Buttons")) {
    auto buttons = std::make_unique<ButtonList>();
    // Stays -1 when no count can be read, so the loop does not run and the list becomes empty.
    int32_t count = -1;
    pair.ReadInt(u"NumberOfButtons", count, -1);
    // The count is only an upper limit: with a count of 3 and two Button elements, the third entry
    // attempt fails and two buttons remain.
    for (int32_t i = 0; i < count; ++i) {
      // Entering searches forward: once no "Button" is left, none of the rest can be read.
      if (!pair.IntoElem(u"Button")) break;
      MButtonProperties button;
      int32_t id = 0;
      const bool idRead = pair.ReadInt(u"ButtonID", id, 0);
      pair.ReadString(u"ButtonDisplayName", button.DisplayName, MString());
      pair.ReadString(u"ButtonColour", button.Colour, MString());
      button.ButtonID = static_cast<uint32_t>(id);
      // A button without a readable id is dropped, while the ones after it are still read.
      if (pair.OutOfElem() && idRead) buttons->push_back(button);
    }
    pair.OutOfElem();
    Buttons = std::move(buttons);
  }

  if (pair.IntoElem(u"ConfigurationList")) {
    while (pair.IntoElem(u"Capability")) {
      MString name;
      MString configuration;
      const bool nameRead = pair.ReadString(u"InternalName", name, MString());
      const bool configurationRead = pair.ReadString(u"Configuration", configuration, MString());
      const bool take = nameRead && configurationRead && !name.IsEmpty() && !configuration.IsEmpty();
      // A repeated name keeps the configuration read last.
      if (take) Configurations[name] = configuration;
      pair.OutOfElem();
      // The first incomplete or empty entry ends the reading; entries taken before it stay, and
      // the result is not affected.
      if (!take) break;
    }
    pair.OutOfElem();
  }
  return pair.OutOfElem() && ok;
}
