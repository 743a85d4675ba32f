/*
 * Decides whether a device's firmware version meets the one its model requires, or names the
 * firmware file prefix for a hardware revision. CheckDeviceFirmware walks the model's XML
 * settings, tries the prefixes when a revision is given, and otherwise hands both version texts to
 * CheckVersionStrings. That turns each text into four numbers through GetNumericalVersion, by way
 * of a helper that adds to an error which of the two texts caused it. Read and Write keep the
 * record itself, a version number and the device list.
 */
#include "Catalogues/Versioning/QVVersionsInfoSettings.h"

#include <regex>
#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MTypedPtrArray.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

constexpr char kClassName[] = "QVVersionsInfoSettings";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// The parts of a text between separators, empty ones dropped.
void SplitParts(const MString& text, char16_t separator, MTypedPtrArray<MString>& parts) {
  parts.RemoveAll();
  text.Split(parts, separator, false);
}

// strtoul's reading of a part into an unsigned type of `bits` bits: blanks, an optional
// sign, the decimal digits up to the first other character (none: 0); a number that
// does not fit gives the type's maximum; a minus sign negates in the type.
uint64_t StrToUnsigned(const std::u16string& text, unsigned bits) {
  // A shift by 64 is undefined for a 64-bit type, so that width has its own case; 32 bits give
  // 4294967295.
  const uint64_t maximum = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    const uint64_t digit = text[at] - u'0';
    // Tested before multiplying, so value cannot wrap. With 32 bits and value 429496729, a digit 5
    // passes (4294967290 / 10 is 429496729) and a digit 6 overflows (4294967289 / 10 is
    // 429496728).
    if (value > (maximum - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) return maximum;
  // Negation wraps within the width: "-1" gives 4294967295 for 32 bits but 18446744073709551615
  // for 64, a difference GetNumericalVersion relies on.
  return negative ? (uint64_t{0} - value) & maximum : value;
}

// Code points for std::wregex (wchar_t holds 32 bits here); a lone surrogate stays as
// it is.
std::wstring ToWide(const MString& text) {
  const std::u16string& units = text.Str();
  std::wstring wide;
  wide.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step then skips the low
      // half.
      wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      wide += static_cast<wchar_t>(unit);
    }
  }
  return wide;
}

// Whether the whole revision matches the expression (ECMAScript, case-sensitive); an
// expression that does not compile or cannot be run matches nothing and is logged.
bool RevisionMatches(const MString& expression, const MString& revision) {
  // Matching is inside the try as well, because std::regex_match can also throw std::regex_error
  // when an expression proves too complex.
  try {
    const std::wregex pattern(ToWide(expression), std::regex_constants::ECMAScript);
    return std::regex_match(ToWide(revision), pattern);
  } catch (const std::regex_error& error) {
    WriteDebugOutput(__FILE__, u"QVVersionsInfoSettings::CheckDeviceFirmware",
                     u"HWRevision expression \"" + expression + u"\" ignored: " + MString(error.what()) + u"\n");
    return false;
  }
}

// The version text, with "Actual version" or "Required version" appended to an error
// the parser raises.
void ParseVersion(const MString& text, const char16_t* role, uint32_t (&numbers)[4], bool& bad) {
  static MDiagnosticsLocation location(kClassName, "CheckVersionStrings");
  try {
    QVVersionsInfoSettings::GetNumericalVersion(text, numbers[0], numbers[1], numbers[2], numbers[3], bad);
  } catch (const MException& caught) {
    RaiseCascadeError(location, nullptr, __LINE__, caught, role);
  }
}

}  // namespace

QVVersionsInfoSettings::QVVersionsInfoSettings(const QVVersionsInfoSettings& other)
    : MTaggedSettingsList(other), Version(other.Version), DeviceSettingsList(other.DeviceSettingsList) {}

QVVersionsInfoSettings& QVVersionsInfoSettings::operator=(const QVVersionsInfoSettings& other) {
  Version = other.Version;
  DeviceSettingsList.GetEntries() = other.DeviceSettingsList.GetEntries();
  return *this;
}

bool QVVersionsInfoSettings::Read(const MFilerTaggedPair& pair, const QVVersionsInfoSettings& /*defaults*/) {
  Version = 1;
  const bool versionRead = pair.ReadUInt(u"Version", Version, Version);
  // Read before the two results are combined, so that a failed version does not keep the list from
  // being read.
  const bool listRead = DeviceSettingsList.ReadTagged(pair, u"DeviceSettingsList");
  return versionRead && listRead;
}

bool QVVersionsInfoSettings::Write(const MFilerTaggedPair& pair) const {
  // The number is fixed: a record read with Version 3 is written back as 1.
  const bool versionWritten = pair.WriteUInt(u"Version", 1);
  const bool listWritten = DeviceSettingsList.WriteTagged(pair, u"DeviceSettingsList");
  return versionWritten && listWritten;
}

void QVVersionsInfoSettings::GetNumericalVersion(const MString& text, uint32_t& first, uint32_t& second,
                                                 uint32_t& third, uint32_t& fourth, bool& bad) {
  static MDiagnosticsLocation location(kClassName, "GetNumericalVersion");
  MTypedPtrArray<MString> parts;
  SplitParts(text, u'.', parts);
  // "4_2_0_31" is one part at '.' and four at '_'. Empty parts are dropped, so "4..2.0.31" still
  // counts as four.
  if (parts.GetCount() != 4) SplitParts(text, u'_', parts);
  if (parts.GetCount() != 4) {
    bad = true;
    return;
  }
  MString line;
  line.Format(u"%s %s %s %s\n", parts.ElementAt(0).GetString(), parts.ElementAt(1).GetString(),
              parts.ElementAt(2).GetString(), parts.ElementAt(3).GetString());
  WriteDebugOutput(__FILE__, u"QVVersionsInfoSettings::GetNumericalVersion", line);

  uint32_t* const numbers[4] = {&first, &second, &third, &fourth};
  bool fits = true;
  for (int32_t i = 0; i < 4; ++i) {
    const std::u16string& part = parts.ElementAt(i).Str();
    const uint64_t narrow = StrToUnsigned(part, 32);
    *numbers[i] = static_cast<uint32_t>(narrow);
    // The two readings agree just for values that fit: "4294967296" gives 4294967295 and
    // 4294967296. "31b" is 31 in both and passes.
    if (narrow != StrToUnsigned(part, 64)) fits = false;
  }
  // All four outputs are already overwritten here, and bad is set first because the raise leaves
  // the function.
  if (!fits) {
    bad = true;
    RaiseRootError(location, nullptr, __LINE__, u"BadVersionStringFormat");
  }
  bad = false;
}

void QVVersionsInfoSettings::CheckVersionStrings(const MString& requiredVersion, const MString& actualVersion,
                                                 bool& ok) {
  ok = false;
  uint32_t actual[4] = {};
  uint32_t required[4] = {};
  bool bad = true;
  ParseVersion(actualVersion, u"Actual version", actual, bad);
  if (bad) return;
  ParseVersion(requiredVersion, u"Required version", required, bad);
  if (bad) return;
  // Another major version never satisfies the requirement, higher or lower.
  if (actual[0] != required[0]) return;
  for (int i = 1; i < 4; ++i) {
    if (actual[i] != required[i]) {
      ok = actual[i] > required[i];
      return;
    }
  }
  ok = true;
}

void QVVersionsInfoSettings::CheckDeviceFirmware(const MString& modelName, const MString& actualVersion,
                                                 const MString& hardwareRevision, bool& ok, MString& requiredVersion,
                                                 MString& firmwareFilePrefix) const {
  // Cleared before the model lookup, so a raise there leaves no prefix from an earlier call.
  firmwareFilePrefix = MString();
  const MDeviceModel& model = DeviceSettingsList.GetDeviceModel(modelName);
  if (model.DeviceSettings.IsEmpty()) return;
  Platform::XmlDocument settings;
  if (!settings.SetDoc(model.DeviceSettings.Str()) || !settings.FindElem() || !settings.IntoElem()) return;
  if (!settings.FindElem(u"FWVersion")) return;
  requiredVersion = MString(settings.GetData());

  if (!hardwareRevision.IsEmpty()) {
    // Only prefixes after "FWVersion" count.
    while (settings.FindElem(u"FWFilePrefix")) {
      const MString expression(settings.GetAttrib(u"HWRevision"));
      if (expression.IsEmpty() || RevisionMatches(expression, hardwareRevision)) {
        // ok is not written on this path, so it keeps whatever the caller put in.
        firmwareFilePrefix = MString(settings.GetData());
        return;
      }
    }
  }
  // Reached without a hardware revision, or when none of the prefixes matched it.
  CheckVersionStrings(requiredVersion, actualVersion, ok);
}
