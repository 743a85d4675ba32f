/*
 * Implements coded errors that carry named text parameters, along with their class records, their
 * tagged reading and writing, and the packing of status words. Each error class links a
 * function-local static record to its base's record and overrides Clone and Create, so code
 * holding only a base pointer still gets the exact class. Shortages met while building a code or
 * adding a parameter go to ThrowOutOfMemory, whereas Clone and Create let std::bad_alloc through.
 * Writing and reading must keep the same order: the code first, then one element per parameter.
 */
#include "BasicLib/MError.h"

#include <iomanip>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MLocale.h"

namespace {

// Number text in the C stream locale, so that no grouping separator ever appears.
std::wostringstream NewNumberStream() {
  std::wostringstream stream;
  stream.imbue(MLocale::GetCLocale().GetStreamLocale());
  return stream;
}

MString ToMString(const std::wstring& text) {
  // Only ASCII digits, letters and signs reach here.
  std::u16string units;
  units.reserve(text.size());
  for (const wchar_t ch : text) units.push_back(static_cast<char16_t>(ch));
  return MString(std::move(units));
}

bool IsPresent(const char16_t* text) { return text != nullptr && *text != u'\0'; }

// The records exist before any thread starts.
struct RuntimeClassInitialiser {
  // Calling an accessor constructs its static record, and that construction calls the base
  // accessor first, so MDynObject's record is built here too without being listed.
  RuntimeClassInitialiser() {
    MError::StaticRuntimeClass();
    MErrorOutOfMemory::StaticRuntimeClass();
    MErrorFile::StaticRuntimeClass();
    MErrorFileRead::StaticRuntimeClass();
    MErrorFileWrite::StaticRuntimeClass();
    MErrorBadInputRuntimeClass();
    MErrorDivisionByZeroRuntimeClass();
    MErrorInternalRuntimeClass();
    MErrorUserEscapeRuntimeClass();
  }
};
const RuntimeClassInitialiser g_runtimeClassInitialiser;

}  // namespace

// ---- MError ----

MError::MError(const MString& code) try : m_code(code) {
} catch (const std::bad_alloc&) {
  // A constructor's function-try handler cannot finish normally: the members are already gone, and
  // running off its end would rethrow std::bad_alloc.
  ThrowOutOfMemory();
}

const MRuntimeClass& MError::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MError", &MDynObject::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MError::GetRuntimeClass() const { return StaticRuntimeClass(); }

MError* MError::Clone() const { return new MError(*this); }

MError* MError::Create() const { return new MError(); }

MString MError::GetDescription() const {
  // An empty code arises from default construction or from MakeCode with no parts, and gets a
  // fixed text so that a reader never sees a blank.
  return m_code.IsEmpty() ? MString(u"Unspecified error") : m_code;
}

MString MError::GetRemoteExceptionChain() const { return MString(); }

void MError::AddParameter(const char16_t* name, const MString& value) {
  try {
    // The first value wins: adding "Line" as 10 and then as 20 leaves 10, because try_emplace does
    // not overwrite an existing key.
    m_parameters.try_emplace(MString(name), value);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

void MError::AddParameter(const char16_t* name, int32_t value) {
  MString text;
  try {
    std::wostringstream stream = NewNumberStream();
    stream << value;
    text = ToMString(stream.str());
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  AddParameter(name, text);
}

void MError::AddParameter(const char16_t* name, uint32_t value, bool hexadecimal) {
  MString text;
  try {
    std::wostringstream stream = NewNumberStream();
    if (hexadecimal) {
      // The width of 8 applies only to the next item, so the trailing h is not padded: 255 gives
      // "000000ffh" and 0 gives "00000000h".
      stream << std::hex << std::nouppercase << std::setfill(L'0') << std::setw(8) << value << L'h';
    } else {
      stream << value;
    }
    text = ToMString(stream.str());
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  AddParameter(name, text);
}

MString MError::MakeCode(const char16_t* className, const char16_t* functionName,
                         const char16_t* codeWord) {
  // Null and empty parts are skipped, and a separator is added only when text precedes it. "A",
  // "Run", "Bad" give "A.Run:Bad"; without the function the result is "A:Bad"; the word alone is
  // "Bad", with no leading colon.
  try {
    MString code;
    if (IsPresent(className)) {
      code += className;
    }
    if (IsPresent(functionName)) {
      if (!code.IsEmpty()) code += u'.';
      code += functionName;
    }
    if (IsPresent(codeWord)) {
      if (!code.IsEmpty()) code += u':';
      code += codeWord;
    }
    return code;
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

MString MError::MakeCode(const char* className, const char* functionName, const char16_t* codeWord) {
  MString wideClass;
  MString wideFunction;
  try {
    // A null name leaves its wide string empty, which the wide overload treats as absent, so null
    // and "" yield the same code.
    if (className != nullptr) wideClass = MString(className);
    if (functionName != nullptr) wideFunction = MString(functionName);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  return MakeCode(wideClass.GetString(), wideFunction.GetString(), codeWord);
}

bool MError::WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
  return InElement(pair, tag, [&] { return WriteImpTagged(pair); });
}

bool MError::WriteImpTagged(const MFilerTaggedPair& pair) const {
  if (!pair.WriteString(u"Code", m_code)) {
    return false;
  }
  for (const auto& [name, value] : m_parameters) {
    if (!pair.IntoElem(u"Parameter")) {
      return false;
    }
    // A failed name skips the value, but the result is only kept here, not returned, because the
    // element entered above has yet to be closed.
    const bool written = pair.WriteString(u"Name", name) && pair.WriteString(u"Value", value);
    // Leave the element even after a failed value, so the caller's nesting stays right.
    const bool left = pair.OutOfElem();
    if (!written || !left) {
      return false;
    }
  }
  return true;
}

bool MError::ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
  return InElement(pair, tag, [&] { return ReadImpTagged(pair); });
}

bool MError::ReadImpTagged(const MFilerTaggedPair& pair) {
  // Old content goes first. Since AddParameter keeps the first value for a name, a leftover
  // parameter would otherwise win over the one being read.
  m_code = MString();
  m_parameters.clear();
  if (!pair.ReadString(u"Code", m_code, MString())) {
    return false;
  }
  for (;;) {
    // No count is stored, so failing to enter another element is the normal end of the list: with
    // two parameters, the third attempt breaks out and the read succeeds. Only an unreadable code
    // makes this method return false.
    if (!pair.IntoElem(u"Parameter")) {
      break;
    }
    MString name;
    MString value;
    const bool read = pair.ReadString(u"Name", name, MString()) &&
                      pair.ReadString(u"Value", value, MString());
    // Leave an entered element even when its content was unreadable.
    const bool left = pair.OutOfElem();
    if (!read || !left) {
      break;
    }
    // Goes through the text overload, so a name repeated in the input keeps its first value.
    AddParameter(name.GetString(), value);
  }
  return true;
}

// ---- MErrorOutOfMemory ----

const MRuntimeClass& MErrorOutOfMemory::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MErrorOutOfMemory", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorOutOfMemory::GetRuntimeClass() const { return StaticRuntimeClass(); }

MErrorOutOfMemory* MErrorOutOfMemory::Clone() const { return new MErrorOutOfMemory(*this); }

MErrorOutOfMemory* MErrorOutOfMemory::Create() const { return new MErrorOutOfMemory(); }

// Uses a fixed text in place of the code, so the description does not depend on whether a code was
// set.
MString MErrorOutOfMemory::GetDescription() const { return MString(u"Out of memory"); }

// ---- File errors ----

const MRuntimeClass& MErrorFile::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MErrorFile", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorFile::GetRuntimeClass() const { return StaticRuntimeClass(); }

MErrorFile* MErrorFile::Clone() const { return new MErrorFile(*this); }

MErrorFile* MErrorFile::Create() const { return new MErrorFile(); }

const MRuntimeClass& MErrorFileRead::StaticRuntimeClass() {
  // The parent is MErrorFile rather than MError, so a walk up the base records recognises a read
  // failure as a file error too.
  static const MRuntimeClass record(u"MErrorFileRead", &MErrorFile::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorFileRead::GetRuntimeClass() const { return StaticRuntimeClass(); }

MErrorFileRead* MErrorFileRead::Clone() const { return new MErrorFileRead(*this); }

MErrorFileRead* MErrorFileRead::Create() const { return new MErrorFileRead(); }

const MRuntimeClass& MErrorFileWrite::StaticRuntimeClass() {
  static const MRuntimeClass record(u"MErrorFileWrite", &MErrorFile::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorFileWrite::GetRuntimeClass() const { return StaticRuntimeClass(); }

MErrorFileWrite* MErrorFileWrite::Clone() const { return new MErrorFileWrite(*this); }

MErrorFileWrite* MErrorFileWrite::Create() const { return new MErrorFileWrite(); }

// ---- Record-only error kinds ----

const MRuntimeClass& MErrorBadInputRuntimeClass() {
  // This kind and the three below have a record but no C++ class here; each names MError as its
  // base, so a walk up the records still reaches MError.
  static const MRuntimeClass record(u"MErrorBadInput", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorDivisionByZeroRuntimeClass() {
  static const MRuntimeClass record(u"MErrorDivisionByZero", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorInternalRuntimeClass() {
  static const MRuntimeClass record(u"MErrorInternal", &MError::StaticRuntimeClass());
  return record;
}

const MRuntimeClass& MErrorUserEscapeRuntimeClass() {
  static const MRuntimeClass record(u"MErrorUserEscape", &MError::StaticRuntimeClass());
  return record;
}

// ---- Status words ----

uint32_t MakeStatusCode(uint32_t severity, uint32_t source, uint32_t detail) {
  // The arguments must already sit in their bit positions, as nothing is shifted. The masks do not
  // overlap and cut off stray bits: 0x80000000, 0x00300000 and 0x00012345 give 0x80312345, while a
  // detail of 0x00123456 keeps only 0x23456.
  return (severity & 0xF0000000u) | (source & 0x0FF00000u) | (detail & 0x000FFFFFu);
}

bool IsStatusCodeValid(uint32_t statusWord) {
  // Only a word with all four top bits set is rejected: 0xF0000001 is invalid, while 0xE0000001
  // and 0 are valid.
  return (statusWord & 0xF0000000u) != 0xF0000000u;
}
