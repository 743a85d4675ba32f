/*
 * Reads and writes the measuring settings in two forms, driven by kKeys for the plain values and
 * kObjects for the nested objects. The member form (ReadMembers, WriteMembers) carries the values,
 * the objects with a reduced probe selection, and then their words. The full form runs the member
 * form first and then adds the whole probe selection and the toolbar; the order matters because
 * the member read resets the selection. Assignment takes plain values and words from the tables
 * but names each object itself.
 */
#include "CorvexLib/Settings/CorvexSettings.h"

#include <string>
#include <type_traits>
#include <variant>

#include "CorvexLib/CorvexLibSettings.h"
#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"

KOBJECT_IDENTITY_DEFINE(CorvexSettings, KAnyObject, 900)

namespace {

using S = CorvexSettings;
constexpr MissingKey kKept = MissingKey::kKept;
constexpr MissingKey kValueDefault = MissingKey::kValueDefault;

std::string DiagnosticText(const S& settings) {
  // The archive carries a text instead of the flag: the access word for on, "0" for off.
  return settings.DiagnosticMode ? std::string(CorvexLibSettings::kDiagnosticAccessWord) : std::string("0");
}

// Anything but the access word itself, a missing key included, leaves the mode off.
void ReadDiagnosticText(S& settings, const std::string& text) {
  settings.DiagnosticMode = text == CorvexLibSettings::kDiagnosticAccessWord;
}

constexpr SettingsKey<S> kKeys[] = {
    SETTINGS_KEY(S, NexboxIpAddress, "127.0.0.1", 16),
    SETTINGS_KEY(S, NexboxIpMask, "255.255.255.255", 16, kKept),
    {"DiagnosticMode", TextForm<S>{&DiagnosticText, &ReadDiagnosticText}, &S::DiagnosticMode_AL, 16},
    SETTINGS_KEY(S, DiagnosticLevel, 0, 16),
    SETTINGS_KEY(S, TriggerAveraging, 6, 32),
    SETTINGS_KEY(S, TriggerPointDelay_s, 0, 64),
    SETTINGS_KEY(S, MeasurementFrequency, 10, 32),
    SETTINGS_KEY(S, OptimizeNbrMarkers, 12, 32),
    SETTINGS_KEY(S, AutoStart, true, 32),
    SETTINGS_KEY(S, SendInvisiblesAsOrigin, true, 32),
    SETTINGS_KEY(S, WindowsBeepOnTrigger, false, 16),
    SETTINGS_KEY(S, ShutDownOnTCPDisconnect, false, 64, kValueDefault),
};

// The probe selection of the member form: only its reduced part travels, under the
// reduced class id.
bool WriteReducedSelection(KArchive& archive, S& settings) {
  KProbeSelectionRedux reduced;
  // Assigning to the base type copies the reduced part alone, and the object written is then of
  // the reduced class.
  reduced = settings.ProbeSelection;
  return archive.WriteObject("ProbeSelection", reduced) == 0;
}

// Whatever the read gives, the member keeps only the reduced part read; everything else
// of it, the models included, returns to its defaults.
bool ReadReducedSelection(KArchive& archive, S& settings) {
  KProbeSelectionRedux reduced;
  const bool read = archive.ReadObject("ProbeSelection", reduced) == 0;
  KProbeSelection fresh;
  // The cast limits the assignment to the base part, so the rest of the new selection keeps its
  // defaults.
  static_cast<KProbeSelectionRedux&>(fresh) = reduced;
  settings.ProbeSelection = fresh;
  return read;
}

// The member is a template argument, so each one gets a plain function of its own whose address
// fits in ObjectRow.
template <auto Member>
bool WriteMember(KArchive& archive, S& settings, const char* key) {
  return archive.WriteObject(key, settings.*Member) == 0;
}

template <auto Member>
bool ReadMember(KArchive& archive, S& settings, const char* key) {
  return archive.ReadObject(key, settings.*Member) == 0;
}

// The objects of the member form and then the words of the objects, in archive order.
// A row without an object is a word alone.
struct ObjectRow {
  const char* key;
  bool (*write)(KArchive&, S&, const char* key);
  bool (*read)(KArchive&, S&, const char* key);
  // Set in every row, also in those without functions, because the loops over the words use it
  // untested.
  int32_t S::*word;
};

// ProbeSelection has no functions here because its reduced form needs a special pair, which the
// loops choose through IsReducedSelection.
constexpr ObjectRow kObjects[] = {
    {"CameraSetup", &WriteMember<&S::CameraSetup>, &ReadMember<&S::CameraSetup>, &S::CameraSetup_AL},
    {"Stylon", &WriteMember<&S::Stylon>, &ReadMember<&S::Stylon>, &S::Stylon_AL},
    {"LumedaProbe", &WriteMember<&S::LumedaProbe>, &ReadMember<&S::LumedaProbe>, &S::LumedaProbe_AL},
    {"UserDefProbe", &WriteMember<&S::UserDefProbe>, &ReadMember<&S::UserDefProbe>, &S::UserDefProbe_AL},
    {"ProbeSelection", nullptr, nullptr, &S::ProbeSelection_AL},
    {"DynamicReference", &WriteMember<&S::DynamicReference>, &ReadMember<&S::DynamicReference>,
     &S::DynamicReference_AL},
    {"ImageMode", &WriteMember<&S::ImageMode>, &ReadMember<&S::ImageMode>, &S::ImageMode_AL},
    {"Script", &WriteMember<&S::Script>, &ReadMember<&S::Script>, &S::Script_AL},
    {"Temperatures", &WriteMember<&S::Temperatures>, &ReadMember<&S::Temperatures>, &S::Temperatures_AL},
    {"TipDatabase", nullptr, nullptr, &S::TipDatabase_AL},
    {"LanguageSelection", nullptr, nullptr, &S::LanguageSelection_AL},
};

bool IsReducedSelection(const ObjectRow& row) { return row.word == &S::ProbeSelection_AL; }

std::string WordKey(const ObjectRow& row) { return std::string(row.key) + "_AL"; }

}  // namespace

CorvexSettings::CorvexSettings() { SetKeyDefaults(*this); }

// Delegating first gives a complete default object. The KAnyObject part stays newly built, as
// operator= does not assign it.
CorvexSettings::CorvexSettings(const CorvexSettings& source) : CorvexSettings() { *this = source; }

CorvexSettings::~CorvexSettings() = default;

CorvexSettings& CorvexSettings::operator=(const CorvexSettings& source) {
  if (this == &source) return *this;
  Stylon = source.Stylon;
  LumedaProbe = source.LumedaProbe;
  Temperatures = source.Temperatures;
  DynamicReference = source.DynamicReference;
  ImageMode = source.ImageMode;
  Script = source.Script;
  ToolbarConfiguration = source.ToolbarConfiguration;
  ProbeSelection = source.ProbeSelection;
  UserDefProbe = source.UserDefProbe;
  CameraSetup = source.CameraSetup;
  // Copied by name because neither table has a row for it.
  ToolbarConfiguration_AL = source.ToolbarConfiguration_AL;
  // Its row in kKeys is a TextForm without a member pointer, which the loop below skips.
  DiagnosticMode = source.DiagnosticMode;
  for (const SettingsKey<S>& row : Keys()) {
    std::visit(
        [&](const auto& value) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, TextForm<S>>)
            this->*value.member = source.*value.member;
        },
        row.value);
    // Every row of this table needs a word member, since the pointer is used without a test; a row
    // with a null word, like "EnableToolbar" in CToolbarConfig, would not fit here.
    this->*row.word = source.*row.word;
  }
  // Only the words come from kObjects; a new object also needs its own assignment above.
  for (const ObjectRow& row : kObjects) this->*row.word = source.*row.word;
  return *this;
}

std::span<const SettingsKey<CorvexSettings>> CorvexSettings::Keys() { return kKeys; }

int32_t CorvexSettings::WriteMembers(KArchive* archive) {
  bool written = true;
  // Four passes set the archive order: plain values, objects, words of the values, words of the
  // objects. The &= operator evaluates its right side each time, so a failure does not stop the
  // rest.
  for (const SettingsKey<S>& row : Keys()) written &= settings_key_table::WriteRow(*archive, *this, row, false);
  for (const ObjectRow& row : kObjects) {
    if (IsReducedSelection(row))
      written &= WriteReducedSelection(*archive, *this);
    else if (row.write != nullptr)
      written &= row.write(*archive, *this, row.key);
  }
  for (const SettingsKey<S>& row : Keys()) written &= settings_key_table::WriteRow(*archive, *this, row, true);
  for (const ObjectRow& row : kObjects) written &= archive->Write(WordKey(row), this->*row.word) == 0;
  return written ? 0 : KSetError(kErrorWriteMembers);
}

int32_t CorvexSettings::ReadMembers(KArchive* archive) {
  bool read = true;
  for (const SettingsKey<S>& row : Keys()) read &= settings_key_table::ReadRow(*archive, *this, row, false);
  for (const ObjectRow& row : kObjects) {
    if (IsReducedSelection(row)) {
      // Inside the full read the element holds the whole selection, which the reduced
      // read refuses as designed: that refusal counts for nothing and leaves nothing.
      const KStepEnd reduced = KToleratedIf([&] { return ReadReducedSelection(*archive, *this) ? 0 : 1; },
                                            [this] { return m_reading; });
      // With m_reading set the refusal does not count as kFailed, while in a direct call of
      // ReadMembers it does and leads to kErrorReadMembers.
      read &= reduced != KStepEnd::kFailed;
    } else if (row.read != nullptr) {
      read &= row.read(*archive, *this, row.key);
    }
  }
  for (const SettingsKey<S>& row : Keys()) read &= settings_key_table::ReadRow(*archive, *this, row, true);
  for (const ObjectRow& row : kObjects) read &= archive->Read(WordKey(row), &(this->*row.word)) == 0;
  return read ? 0 : KSetError(kErrorReadMembers);
}

int32_t CorvexSettings::ReadObject(KArchive* archive) {
  // Tells ReadMembers that the selection element may hold the full form. It is cleared right
  // afterwards so that later direct calls are strict again.
  m_reading = true;
  bool read = ReadMembers(archive) == 0;
  m_reading = false;
  // Has to follow ReadMembers, which has just reset everything in the selection beyond the reduced
  // part.
  read &= archive->ReadObject("ProbeSelection", ProbeSelection) == 0;
  read &= archive->ReadObject("ToolbarConfiguration", ToolbarConfiguration) == 0;
  read &= archive->Read("ToolbarConfiguration_AL", &ToolbarConfiguration_AL) == 0;
  return read ? 0 : KSetError(kErrorRead);
}

int32_t CorvexSettings::WriteObject(KArchive* archive) {
  bool written = WriteMembers(archive) == 0;
  // Uses the same key as the reduced selection in WriteMembers, but now with the full object, the
  // form that ReadObject expects to find.
  written &= archive->WriteObject("ProbeSelection", ProbeSelection) == 0;
  written &= archive->WriteObject("ToolbarConfiguration", ToolbarConfiguration) == 0;
  written &= archive->Write("ToolbarConfiguration_AL", ToolbarConfiguration_AL) == 0;
  // A failure inside WriteMembers leaves kErrorWriteMembers and then kErrorWrite on the chain;
  // when only the toolbar fails, the first of these is absent.
  return written ? 0 : KSetError(kErrorWrite);
}
