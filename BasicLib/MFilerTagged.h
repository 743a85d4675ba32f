#pragma once
// Typed values, each under a tag, inside nested sections: the one interface pair
// through which the framework persists errors, documents and settings.
#include <cstdint>

#include "BasicLib/MLocale.h"
#include "BasicLib/MString.h"

// Every read stores the default into the out value first and overwrites it only when
// the value was found and converted, answering true.
class IInFilerTagged {
 public:
  IInFilerTagged() : m_locale(MLocale::GetCLocale()) {}
  IInFilerTagged(const IInFilerTagged&) = delete;
  IInFilerTagged& operator=(const IInFilerTagged&) = delete;
  virtual ~IInFilerTagged() = default;

  virtual bool ReadString(const MString& tag, MString& out, const MString& defaultValue) = 0;
  virtual bool ReadChar(const MString& tag, signed char& out, signed char defaultValue) = 0;
  virtual bool ReadDouble(const MString& tag, double& out, double defaultValue) = 0;
  virtual bool ReadFloat(const MString& tag, float& out, float defaultValue) = 0;
  virtual bool ReadBool(const MString& tag, bool& out, bool defaultValue) = 0;
  virtual bool ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) = 0;
  virtual bool ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) = 0;
  virtual bool ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) = 0;
  virtual bool ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) = 0;
  virtual bool ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) = 0;
  // Enters the section of that name.
  virtual bool IntoElem(const MString& tag) = 0;
  // Leaves the current section.
  virtual bool OutOfElem() = 0;
  // A whole embedded document (XML filers only).
  virtual bool ReadSubDocument(const MString& tag, MString& out) = 0;

 protected:
  // Own copy of the process-wide C locale for number text.
  MLocale m_locale;
};

class IOutFilerTagged {
 public:
  IOutFilerTagged() : m_locale(MLocale::GetCLocale()) {}
  IOutFilerTagged(const IOutFilerTagged&) = delete;
  IOutFilerTagged& operator=(const IOutFilerTagged&) = delete;
  virtual ~IOutFilerTagged() = default;

  virtual bool WriteChar(const MString& tag, signed char value) = 0;
  virtual bool WriteString(const MString& tag, const MString& value) = 0;
  virtual bool WriteDouble(const MString& tag, double value) = 0;
  virtual bool WriteFloat(const MString& tag, float value) = 0;
  virtual bool WriteBool(const MString& tag, bool value) = 0;
  virtual bool WriteByte(const MString& tag, uint8_t value) = 0;
  virtual bool WriteUShort(const MString& tag, uint16_t value) = 0;
  virtual bool WriteShort(const MString& tag, int16_t value) = 0;
  virtual bool WriteUInt(const MString& tag, uint32_t value) = 0;
  virtual bool WriteInt(const MString& tag, int32_t value) = 0;
  // Opens a section of that name and enters it.
  virtual bool IntoElem(const MString& tag) = 0;
  virtual bool OutOfElem() = 0;
  // Embeds a whole document (XML filers only).
  virtual bool WriteSubDocument(const MString& tag, const MString& document) = 0;

 protected:
  MLocale m_locale;
};

// An optional reader and an optional writer (owned by neither), so that one routine
// reads when only a reader is present and writes when only a writer is.
class MFilerTaggedPair {
 public:
  MFilerTaggedPair(IInFilerTagged* reader, IOutFilerTagged* writer)
      : m_reader(reader), m_writer(writer) {}

  IInFilerTagged* GetReader() const { return m_reader; }
  IOutFilerTagged* GetWriter() const { return m_writer; }

  // Both present sides are called; true when each of them answered true.
  bool IntoElem(const MString& tag) const {
    bool ok = true;
    if (m_reader != nullptr) ok = m_reader->IntoElem(tag) && ok;
    if (m_writer != nullptr) ok = m_writer->IntoElem(tag) && ok;
    return ok;
  }
  bool OutOfElem() const {
    bool ok = true;
    if (m_reader != nullptr) ok = m_reader->OutOfElem() && ok;
    if (m_writer != nullptr) ok = m_writer->OutOfElem() && ok;
    return ok;
  }

  // Without a reader: false, the out value untouched.
  bool ReadString(const MString& tag, MString& out, const MString& defaultValue) const {
    return m_reader != nullptr && m_reader->ReadString(tag, out, defaultValue);
  }
  bool ReadBool(const MString& tag, bool& out, bool defaultValue) const {
    return m_reader != nullptr && m_reader->ReadBool(tag, out, defaultValue);
  }
  bool ReadDouble(const MString& tag, double& out, double defaultValue) const {
    return m_reader != nullptr && m_reader->ReadDouble(tag, out, defaultValue);
  }
  bool ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) const {
    return m_reader != nullptr && m_reader->ReadUInt(tag, out, defaultValue);
  }
  bool ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) const {
    return m_reader != nullptr && m_reader->ReadInt(tag, out, defaultValue);
  }
  bool ReadSubDocument(const MString& tag, MString& out) const {
    return m_reader != nullptr && m_reader->ReadSubDocument(tag, out);
  }

  // Without a writer: false.
  bool WriteString(const MString& tag, const MString& value) const {
    return m_writer != nullptr && m_writer->WriteString(tag, value);
  }
  bool WriteBool(const MString& tag, bool value) const {
    return m_writer != nullptr && m_writer->WriteBool(tag, value);
  }
  bool WriteDouble(const MString& tag, double value) const {
    return m_writer != nullptr && m_writer->WriteDouble(tag, value);
  }
  bool WriteUInt(const MString& tag, uint32_t value) const {
    return m_writer != nullptr && m_writer->WriteUInt(tag, value);
  }
  bool WriteInt(const MString& tag, int32_t value) const {
    return m_writer != nullptr && m_writer->WriteInt(tag, value);
  }
  bool WriteSubDocument(const MString& tag, const MString& document) const {
    return m_writer != nullptr && m_writer->WriteSubDocument(tag, document);
  }

 private:
  IInFilerTagged* m_reader;
  IOutFilerTagged* m_writer;
};

// Runs `body` inside the element `tag`: false when the element cannot be entered, else
// whether both the body and leaving the element succeeded (leaving is tried either way).
template <class Body>
bool InElement(const MFilerTaggedPair& pair, const MString& tag, Body&& body) {
  if (!pair.IntoElem(tag)) return false;
  const bool done = body();
  const bool left = pair.OutOfElem();
  return done && left;
}
