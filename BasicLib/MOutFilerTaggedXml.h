#pragma once
// Builds a tagged XML document in memory: one typed element per value, one element
// per section, all below a root element.
#include <memory>
#include <string_view>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

namespace Platform {
class XmlDocument;
}

class MOutFilerTaggedXml : public IOutFilerTagged {
 public:
  // The root carries `xmlnsText` as "xmlns" when it is not empty. Should any step
  // fail, the filer has no document and every call answers false.
  MOutFilerTaggedXml(const MString& rootTag, const char16_t* xmlnsText);
  ~MOutFilerTaggedXml() override;

  bool WriteChar(const MString& tag, signed char value) override;
  bool WriteString(const MString& tag, const MString& value) override;
  // "%.15e", type "float".
  bool WriteDouble(const MString& tag, double value) override;
  // "%.8e" of the float widened to double, type "float".
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, uint8_t value) override;
  bool WriteUShort(const MString& tag, uint16_t value) override;
  bool WriteShort(const MString& tag, int16_t value) override;
  bool WriteUInt(const MString& tag, uint32_t value) override;
  bool WriteInt(const MString& tag, int32_t value) override;
  bool IntoElem(const MString& tag) override;
  bool OutOfElem() override;
  // Embeds the content of the document's root element (not the root itself).
  bool WriteSubDocument(const MString& tag, const MString& document) override;

  // The whole document text; false for a null `out` or without a document.
  bool GetDocument(MString* out) const;

 private:
  bool AddValue(const MString& tag, const char16_t* type, std::u16string_view text);

  std::unique_ptr<Platform::XmlDocument> m_document;
};
