#pragma once
// Reads a tagged XML document in writing order: a value matches only as the next
// element of its section, with its tag and type; a missing value yields its default
// and leaves the position where it was. Sections and sub-documents are searched
// forward by name. Nothing here raises for document content.
#include <memory>
#include <string>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MLocale.h"
#include "BasicLib/MString.h"

namespace Platform {
class XmlDocument;
}

class MInFilerTaggedXml : public IInFilerTagged {
 public:
  // Without a parsable document, a root element of `rootTag` or (when `xmlnsText` is
  // not empty) a root "xmlns" equal to it, every read answers false.
  MInFilerTaggedXml(const MString& document, const MString& rootTag, const char16_t* xmlnsText);
  ~MInFilerTaggedXml() override;

  bool ReadString(const MString& tag, MString& out, const MString& defaultValue) override;
  bool ReadChar(const MString& tag, signed char& out, signed char defaultValue) override;
  bool ReadDouble(const MString& tag, double& out, double defaultValue) override;
  bool ReadFloat(const MString& tag, float& out, float defaultValue) override;
  bool ReadBool(const MString& tag, bool& out, bool defaultValue) override;
  bool ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) override;
  bool ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) override;
  bool ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) override;
  bool ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) override;
  bool ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) override;
  // Skips other elements to the next section of that name.
  bool IntoElem(const MString& tag) override;
  bool OutOfElem() override;
  // The content of the next section of that name, as a document with the root
  // "MFilerTaggedXml"; empty and false when there is none.
  bool ReadSubDocument(const MString& tag, MString& out) override;

 private:
  // Puts the text of the next element into m_text when its tag and type match;
  // otherwise the position is kept and the answer is false.
  bool NextValue(const MString& tag, const char16_t* type);
  // Moves to the next section of that name, skipping any other elements.
  bool FindSection(const MString& tag);

  std::unique_ptr<Platform::XmlDocument> m_document;
  // The process-wide one: a copy would open a runtime locale for every filer.
  const MLocale& m_numberLocale;
  // The text of the value last read, kept so that its storage serves every read.
  std::u16string m_text;
};
