/*
 * Keeps named and unnamed values, objects and object arrays as elements of one XML document in
 * memory, which Open loads from a file and Close writes back, enciphered if the archive's cipher
 * is on. Values are placed or found among the children of the cursor's current element. For
 * objects the archive steps into their element and lets the object call back into the archive for
 * its members, so reading and writing recurse. The cursor position, m_depth, m_refCounter and
 * m_lastRefByTag are shared by all these calls, and unnamed elements are told apart by their tag
 * and rising ref number.
 */
#include "ObjectLib/Archive/Xml/KArchiveXML.h"

#include <cstddef>
#include <string>

#include "BasicLib/MXmlFileWarning.h"
#include "ObjectLib/Archive/Cipher/BlowfishCipher.h"
#include "ObjectLib/Archive/Xml/KXmlCursor.h"
#include "ObjectLib/Archive/Xml/KXmlValueText.h"
#include "ObjectLib/Files/KFileHandler.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlFileText.h"

namespace {

constexpr char kRootTag[] = "KArchiveXML";
constexpr char kObjectTag[] = "SETTINGS";
constexpr char kArrayTag[] = "ARRAY";
constexpr char kCellPrefix[] = "cell";

int32_t RefOf(const std::string& text) { return KXmlValueText::ToInt32(text); }

// Hands the code back, so a caller can record the details and return the error in one statement.
int32_t RootErrorWithContext(int32_t code, const std::string& context) {
  KErrorHandler::GetInstance()->SetRootError(code, KErrorMap::GetInstance().GetErrorTextWithContext(code, context));
  return code;
}

// Builds one detail for an error text, such as $filepath="a.xml"; several are simply joined one
// after another.
std::string ContextItem(const char* name, const std::string& value) {
  return std::string("$") + name + "=\"" + value + "\"";
}

}  // namespace

KArchiveXML::KArchiveXML(std::string filePath, std::string keyText)
    : KArchive(std::move(keyText)), m_filePath(std::move(filePath)), m_document(std::make_unique<KXmlCursor>()) {}

KArchiveXML::~KArchiveXML() = default;

const std::string& KArchiveXML::GetTypeName() const {
  static const std::string name("XML");
  return name;
}

// ---- document and file ----

void KArchiveXML::NewDocument() {
  m_document->Clear();
  m_document->AddRoot(kRootTag);
  m_document->SetRootAttribute("version", "2.0");
  m_document->ResetPos();
}

int32_t KArchiveXML::SetContents(const std::string& text, bool readOnly) {
  if (text.empty()) {
    NewDocument();
  } else if (!m_document->SetDoc(text)) {
    // Leaves before any flag or counter changes, so a refused text does not alter the read-only
    // state or the numbering.
    return KSetRootError(1147);
  }
  m_readOnly = readOnly;
  m_refCounter = 0;
  // A new text starts its unnamed elements from ref 1 again.
  m_lastRefByTag.clear();
  // From here on Close writes this document to m_filePath, provided there is a path and the
  // archive is not read-only.
  m_loaded = true;
  return 0;
}

std::string KArchiveXML::GetContents() { return m_document->GetDoc(); }

// A missing file is first created with the bare root element and then read back like any other, so
// new and old files pass through the same deciphering, decoding and parsing.
int32_t KArchiveXML::Open(bool readOnly) {
  m_readOnly = readOnly;
  m_depth = 0;
  m_refCounter = 0;
  m_lastRefByTag.clear();
  // Until the file is loaded, Close must not write the empty document over it.
  m_loaded = false;
  std::string context = ContextItem("filepath", m_filePath);
  if (m_filePath.empty()) return KSetRootError(1124);

  if (!Platform::CanOpenFileForReading(m_filePath)) {
    // Only a missing file is created; an existing one that cannot be read is left alone.
    if (readOnly || Platform::PathExists(m_filePath)) return RootErrorWithContext(1125, context);
    NewDocument();
    // Close returns without writing while this flag is false, so it is raised for the new document
    // and taken back if the save fails.
    m_loaded = true;
    if (Close() != 0) {
      m_loaded = false;
      return KSetError(1122);
    }
  }
  // Done at opening, so that missing permissions show up before the caller changes settings that
  // could not be saved.
  if (!readOnly && KFileHandler::CheckPermissions(m_filePath) != 0) return KSetError(1148);

  std::string bytes;
  const bool read = Platform::ReadWholeFile(m_filePath, bytes) == 0;
  // The bytes are deciphered in place before decoding, because the XML declaration lies inside the
  // enciphered text. A failed read counts as deciphered, so the complaint below names the read and
  // not the cipher.
  const bool deciphered = !read || !cipherEnabled || BlowfishCipher(key).DecryptFromHex(bytes);
  // The file's declaration says how its bytes are to be read. A mislabel or a stray byte
  // is read as windows-1252 characters, and the log says so; only UTF-16 or UTF-32 that
  // is not well-formed is damaged.
  std::string text;
  const Platform::XmlFileDecoding decoded =
      read && deciphered ? Platform::DecodeXmlFile(bytes, text) : Platform::XmlFileDecoding{};
  WarnOfSubstitutedBytes(__FILE__, __LINE__, u"KArchiveXML::Open", MString(Platform::Utf8ToUtf16(m_filePath)), decoded);
  // The tests stop at the first failure, so the document is parsed only from fully decoded text,
  // and its own error message is asked for only when parsing was what failed.
  if (!read || !deciphered || decoded.result != Platform::XmlFileText::kDecoded || !m_document->SetDoc(text)) {
    const std::string complaint =
        !read         ? std::string("The file could not be read")
        : !deciphered ? std::string("The file holds no whole enciphered block")
        : decoded.result == Platform::XmlFileText::kInvalidBytes
            ? "The file holds bytes that are not " + decoded.encoding
            : m_document->GetError();
    m_document->Clear();
    context += ContextItem("xmlError", complaint);
    // The root error carries the path and the complaint; the caller receives the more general code
    // set after it.
    RootErrorWithContext(1126, context);
    return KSetError(1121);
  }
  m_loaded = true;
  return 0;
}

// Reports success without writing when there is no path, the archive is read-only or nothing is
// loaded. The document stays in memory and can be saved again, but later writes count their refs
// from 1 once more.
int32_t KArchiveXML::Close() {
  if (m_filePath.empty() || m_readOnly || !m_loaded) return 0;
  m_refCounter = 0;
  // This is a copy, so enciphering it leaves the document in memory as plain XML.
  std::string text = m_document->GetDoc();
  const bool enciphered = !cipherEnabled || BlowfishCipher(key).EncryptToHex(text);
  if (!enciphered) {
    KSetRootError(1134);
    return KSetError(1120);
  }
  // The file is replaced as a whole, so a failed save leaves the old settings in place;
  // the failure names the file and the system's reason (a read-only folder, a full disk),
  // and through a link also the file it leads to, which is the one that failed.
  const Platform::ReplaceFileResult replaced = Platform::ReplaceFileContents(m_filePath, text);
  if (!replaced.Ok()) {
    std::string context = ContextItem("filepath", m_filePath);
    if (!replaced.target.empty() && replaced.target != m_filePath)
      context += ContextItem("targetFileName", replaced.target);
    RootErrorWithContext(1134, context + ContextItem("winErrorCode",
                                                     std::to_string(Platform::WinErrorOfErrno(
                                                         replaced.error, Platform::kErrorWriteFault))));
    return KSetError(1120);
  }
  return 0;
}

// ---- element rules ----

bool KArchiveXML::CreateXmlTag(const std::string& tag) {
  // Only tests the tag and creates nothing. Plain ASCII ranges keep the answer independent of the
  // locale: "pos.1" and "_a" pass, while "1pos", "a b" and an empty tag fail.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (tag.empty() || !(letter(tag[0]) || tag[0] == '_')) return false;
  for (const char c : tag)
    if (!(letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

// Works on the cursor's current child, so it has to follow directly after the element was placed.
void KArchiveXML::SetRefAttribute(int32_t ref) { m_document->SetChildAttrib("ref", std::to_string(ref)); }

// Decides whether the child just found is the wanted one. A named child matches by its tag alone,
// except under the object tag, where its name attribute must agree too. An unnamed one needs a ref
// above the last one matched for that tag: with INT children of ref 1 and 3, the first read takes
// 1, the second takes 3 and a third finds nothing.
bool KArchiveXML::MatchCurrentElement(const std::string& name, const std::string& tag) {
  const int32_t ref = RefOf(m_document->GetChildAttrib("ref"));
  if (!name.empty()) {
    if (tag == kObjectTag && m_document->GetChildAttrib("name") != name) return false;
  } else {
    const auto last = m_lastRefByTag.find(tag);
    if (ref <= (last == m_lastRefByTag.end() ? 0 : last->second)) return false;
  }
  m_lastRefByTag[tag] = ref;
  return true;
}

// Compares refs with m_refCounter, so the caller must already have advanced it for this element.
// When no child fits, the cursor is left at the last child, ready for the caller to add a new one.
bool KArchiveXML::ReplaceExistingElement(const std::string& tag, const std::string& text) {
  m_document->ResetChildPos();
  while (m_document->FindChild(tag)) {
    const int32_t ref = RefOf(m_document->GetChildAttrib("ref"));
    if (ref == 0 || ref == m_refCounter) return m_document->ReplaceChild(tag, text);
  }
  MoveToLastChild();
  return false;
}

void KArchiveXML::MoveToLastChild() { m_document->MoveToLastChild(); }

int32_t KArchiveXML::CountChildElements() const { return m_document->CountChildElements(); }

// Steps into the current child for the lifetime of this guard. The destructor undoes both steps,
// so cursor and depth stay paired on every way out, an exception included.
KArchiveXML::Inside::Inside(KArchiveXML& archive) : m_archive(archive) {
  m_archive.m_document->IntoElem();
  ++m_archive.m_depth;
}

KArchiveXML::Inside::~Inside() {
  --m_archive.m_depth;
  m_archive.m_document->OutOfElem();
}

// Adds an empty element that the object's own WriteObject fills afterwards. Reading in this class
// goes by classID; the type attribute is not consulted.
void KArchiveXML::AddObjectElement(const std::string& tag, const KAnyObject& object) {
  MoveToLastChild();
  m_document->AddChild(tag, std::string());
  m_document->SetChildAttrib("type", object.GetClassName());
  m_document->SetChildAttrib("classID", std::to_string(object.GetClassID()));
}

// Refreshes the attributes but keeps the children, unlike ReplaceExistingElement, because the
// object then writes its members over them one at a time.
bool KArchiveXML::UpdateExistingObjectElement(const std::string& tag, const KAnyObject& object) {
  m_document->ResetChildPos();
  while (m_document->FindChild(tag)) {
    const int32_t ref = RefOf(m_document->GetChildAttrib("ref"));
    if (ref == 0 || ref == m_refCounter) {
      m_document->SetChildAttrib("classID", std::to_string(object.GetClassID()));
      m_document->SetChildAttrib("type", object.GetClassName());
      return true;
    }
  }
  MoveToLastChild();
  return false;
}

// Starts from the first child each time, so named elements can be read in any order. Unnamed ones
// still advance, because their progress is kept in m_lastRefByTag and not in the cursor.
bool KArchiveXML::FindElement(const std::string& name, const std::string& tag) {
  m_document->ResetChildPos();
  while (m_document->FindChild(tag))
    if (MatchCurrentElement(name, tag)) return true;
  return false;
}

// Inside an object or array only the child position may go back; resetting the whole position
// there would lead the search out of the element being read.
void KArchiveXML::StartSearch() {
  if (m_depth == 0)
    m_document->ResetPos();
  else
    m_document->ResetChildPos();
}

// ---- values ----

int32_t KArchiveXML::WriteValue(const std::string& name, const char* typeWord, const std::string& text) {
  if (m_readOnly) return KSetRootError(1115);
  // An unnamed value takes its type word as the tag, so an unnamed int32_t becomes an INT element
  // with a ref.
  const std::string tag = name.empty() ? std::string(typeWord) : name;
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  PlaceElement(tag, text, name.empty());
  return 0;
}

// The counter goes up first because the search for an existing child compares with it. Named
// elements use up a number without carrying it: after a named value, an unnamed INT written second
// in a new document gets ref 2.
void KArchiveXML::PlaceElement(const std::string& tag, const std::string& text, bool unnamed) {
  ++m_refCounter;
  if (!ReplaceExistingElement(tag, text)) m_document->AddChild(tag, text);
  if (unnamed) SetRefAttribute(m_refCounter);
}

int32_t KArchiveXML::FindValue(const std::string& name, const char* typeWord, const void* target,
                               std::string& text) {
  // The element is looked up before the target is checked, so an unnamed element counts as read
  // even when the call then fails for a null target.
  if (!FindElement(name, name.empty() ? std::string(typeWord) : name)) return KSetRootError(1113);
  if (target == nullptr) return KSetRootError(1112);
  text = m_document->GetChildData();
  return 0;
}

// Reading assigns the target only on success, so a caller's default survives a missing element.
// The word is also the stored tag of unnamed values; changing it would stop existing ones from
// being found.
#define KARCHIVEXML_VALUE(T, Word)                                                   \
  int32_t KArchiveXML::Write(std::string name, T value) {                            \
    return WriteValue(name, Word, KXmlValueText::Format(value));                     \
  }                                                                                  \
  int32_t KArchiveXML::Read(std::string name, T* value) {                            \
    std::string text;                                                                \
    const int32_t result = FindValue(name, Word, value, text);                       \
    if (result == 0) *value = KXmlValueText::Parse<T>(text);                         \
    return result;                                                                   \
  }
KARCHIVEXML_VALUE(KULong, "ULONG")
KARCHIVEXML_VALUE(uint32_t, "UINT")
KARCHIVEXML_VALUE(uint16_t, "USHORT")
KARCHIVEXML_VALUE(uint8_t, "UCHAR")
KARCHIVEXML_VALUE(std::string, "TEXT")
KARCHIVEXML_VALUE(bool, "BOOL")
KARCHIVEXML_VALUE(double, "DOUBLE")
KARCHIVEXML_VALUE(float, "FLOAT")
KARCHIVEXML_VALUE(KLong, "LONG")
KARCHIVEXML_VALUE(int32_t, "INT")
KARCHIVEXML_VALUE(int16_t, "SHORT")
KARCHIVEXML_VALUE(int8_t, "CHAR")
#undef KARCHIVEXML_VALUE

// ---- objects ----

void KArchiveXML::TakeArchiveReference(KAnyObject& object) const {
  // Gives the object the number of the element written before it, as the counter has not yet
  // advanced. With the counter at 5, a reference of 3 is kept, while 0 or 7 becomes 5; at 0 the
  // object is left alone.
  if (m_refCounter == 0) return;
  const auto current = static_cast<int32_t>(object.GetArchiveReference());
  if (current == 0 || current >= m_refCounter) object.SetArchiveReference(static_cast<uint32_t>(m_refCounter));
}

// The object's method runs while the guard holds the cursor inside its element, and the cursor
// steps out only after the result is known.
int32_t KArchiveXML::RunInside(KAnyObject& object, bool write) {
  const Inside inside(*this);
  return write ? object.WriteObject(this) : object.ReadObject(this);
}

int32_t KArchiveXML::WriteObject(std::string name, KAnyObject** object) { return WriteObject(name, *object); }

int32_t KArchiveXML::WriteObject(std::string name, KAnyObject& object) { return WriteObject(name, &object); }

// The element is found or added first, then filled by the object itself. If that fails, the error
// is returned but the partly written element stays in the document.
int32_t KArchiveXML::WriteObject(std::string name, KAnyObject* object) {
  if (m_readOnly) return KSetRootError(1115);
  const std::string tag = name.empty() ? std::string(kObjectTag) : name;
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  TakeArchiveReference(*object);
  ++m_refCounter;
  if (!UpdateExistingObjectElement(tag, *object)) {
    AddObjectElement(tag, *object);
    if (name.empty()) SetRefAttribute(m_refCounter);
  }
  if (RunInside(*object, true) != 0) return KSetError(1114);
  return 0;
}

int32_t KArchiveXML::ReadObject(std::string name, KAnyObject** object) { return ReadObject(name, *object); }

// Fills an existing object, so the stored classID must equal its own exactly; even a derived class
// is refused.
int32_t KArchiveXML::ReadObject(std::string name, KAnyObject& object) {
  KAnyObject* const address = &object;
  if (address == nullptr) return KSetRootError(1103);
  StartSearch();
  if (!FindElement(name, name.empty() ? std::string(kObjectTag) : name)) return KSetRootError(1104);
  if (KXmlValueText::ToInt32(m_document->GetChildAttrib("classID")) != address->GetClassID())
    return KSetRootError(1101);
  if (RunInside(*address, false) != 0) return KSetError(1100);
  return 0;
}

int32_t KArchiveXML::ReadObject(std::string name, KAnyObject*& object) {
  return ReadObjectOfKind(name, object, KAnyObject::kClassId);
}

int32_t KArchiveXML::ReadObjectOfKind(std::string name, KAnyObject*& object, int32_t baseClassId) {
  StartSearch();
  if (!FindElement(name, name.empty() ? std::string(kObjectTag) : name)) return KSetRootError(1104);
  return ReadFoundObject(object, baseClassId);
}

KAnyObject* KArchiveXML::CreateFromChild(int32_t baseClassId) const {
  // Objects created from the document may create further ones while reading themselves, so this
  // limit bounds how deep a nested document can drive the recursion.
  if (m_depth >= kMaxCreatedDepth) return nullptr;
  const int32_t classId = KXmlValueText::ToInt32(m_document->GetChildAttrib("classID"));
  // Only a class of the holder's kind may be made: the holder keeps the object as one.
  if (!KAnyObject::IsKindOf(classId, baseClassId)) return nullptr;
  return KAnyObject::CreateInstance(classId);
}

// A null pointer asks for a new object of the stored class, and any other pointer must match that
// class exactly. If reading the members fails, a newly created object stays in the caller's
// pointer, partly read, for the caller to dispose of.
int32_t KArchiveXML::ReadFoundObject(KAnyObject*& object, int32_t baseClassId) {
  const int32_t classId = KXmlValueText::ToInt32(m_document->GetChildAttrib("classID"));
  if (object == nullptr) {
    object = CreateFromChild(baseClassId);
    if (object == nullptr) return KSetRootError(1102);
  } else if (classId != object->GetClassID()) {
    return KSetRootError(1101);
  }
  if (RunInside(*object, false) != 0) return KSetError(1100);
  return 0;
}

// Chooses a child by its class and ignores names and refs. Each call starts from the first child
// again. The caller's object must come from new, because it may be deleted here and replaced,
// which leaves other pointers to it dangling.
int32_t KArchiveXML::ReadPolymorfObject(KAnyObject*& object, int32_t classId) {
  StartSearch();
  while (m_document->FindChild(std::string())) {
    const std::string stored = m_document->GetChildAttrib("classID");
    if (stored.empty()) continue;
    const int32_t storedId = KXmlValueText::ToInt32(stored);
    if (object != nullptr) {
      if (storedId != object->GetClassID()) {
        if (!KAnyObject::IsKindOf(storedId, object->GetClassID())) continue;
        // A more derived object is stored: the caller's gives way to it.
        delete object;
        // Cleared at once, so that if no later child fits, the caller gets 1104 with a null
        // pointer and not the address of a deleted object.
        object = nullptr;
      }
    }
    if (object == nullptr) {
      // The search goes on when the child that displaced the caller's object is not of
      // the requested kind, so the caller never gets success with no object.
      if (storedId > 14999 || !KAnyObject::IsKindOf(storedId, classId)) continue;
      if (m_depth >= kMaxCreatedDepth) return KSetRootError(1102);
      object = KAnyObject::CreateInstance(storedId);
      if (object == nullptr) return KSetRootError(1140);
    }
    if (RunInside(*object, false) != 0) return KSetError(1139);
    return 0;
  }
  return KSetRootError(1104);
}

// ---- object arrays ----

namespace {

// Serves both array layouts. Objects stored in a row are stepped by bytes, since their real class
// may be larger than KAnyObject: index 2 with an element size of 48 lies 96 bytes after the first.
KAnyObject* Cell(KAnyObject* first, KAnyObject** objects, int32_t index, int32_t elementSize) {
  if (objects != nullptr) return objects[index];
  return reinterpret_cast<KAnyObject*>(reinterpret_cast<std::byte*>(first) +
                                       static_cast<std::ptrdiff_t>(index) * elementSize);
}

}  // namespace

// Writes one array element holding a numbered child per object: an unnamed array gives ARRAY with
// cell0 and cell1, one named "pt" gives pt with pt0 and pt1. For objects stored in a row the new
// array element takes its class from the first, which must exist even when count is 0.
int32_t KArchiveXML::WriteCells(const std::string& name, KAnyObject* first, KAnyObject** objects,
                                int32_t count, int32_t elementSize) {
  if (m_readOnly) return KSetRootError(1115);
  const std::string tag = name.empty() ? std::string(kArrayTag) : name;
  const std::string prefix = name.empty() ? std::string(kCellPrefix) : name;
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  // The array element itself does not advance the counter; it repeats the number of
  // the element written before it.
  if (!ReplaceExistingElement(tag, std::string())) {
    if (objects == nullptr)
      AddObjectElement(tag, *first);
    else
      m_document->AddChild(tag, std::string());
  }
  if (name.empty()) SetRefAttribute(m_refCounter);

  m_document->IntoElem();
  // Raised once for the whole array, although the cursor goes two elements deep inside a cell;
  // array and cell thus count as one level towards the limit on created objects.
  ++m_depth;
  bool failed = false;
  for (int32_t i = 0; i < count; ++i) {
    KAnyObject& object = *Cell(first, objects, i, elementSize);
    TakeArchiveReference(object);
    ++m_refCounter;
    const std::string cell = prefix + std::to_string(i);
    if (!ReplaceExistingElement(cell, std::string())) m_document->AddChild(cell, std::string());
    m_document->IntoElem();
    // A failing object does not stop the loop; the remaining cells are still written before the
    // error is returned.
    failed |= object.WriteObject(this) != 0;
    m_document->OutOfElem();
  }
  --m_depth;
  m_document->OutOfElem();
  return failed ? KSetError(1117) : 0;
}

// Fills objects the caller already has and creates none, so each pointer in a pointer array must
// be set. No class is compared here; the caller has to pass objects of the kind that was stored.
int32_t KArchiveXML::ReadCells(const std::string& name, KAnyObject* first, KAnyObject** objects,
                               int32_t count, int32_t elementSize) {
  StartSearch();
  const std::string tag = name.empty() ? std::string(kArrayTag) : name;
  const std::string prefix = name.empty() ? std::string(kCellPrefix) : name;
  if (!FindElement(name, tag)) return KSetRootError(1108);
  if (first == nullptr && objects == nullptr) return KSetRootError(1106);

  m_document->IntoElem();
  ++m_depth;
  bool failed = false;
  for (int32_t i = 0; i < count; ++i) {
    // Cells are searched forward from the last one found; a missing cell is skipped.
    const KXmlCursor::Position lastFound = m_document->SavePos();
    // With cell0 and cell2 stored and a count of 3, the search for cell1 fails, the position
    // returns to cell0 and cell2 is still found. The second object keeps its values, and the gap
    // is not an error.
    if (!m_document->FindChild(prefix + std::to_string(i))) {
      m_document->RestorePos(lastFound);
      continue;
    }
    m_document->IntoElem();
    failed |= Cell(first, objects, i, elementSize)->ReadObject(this) != 0;
    m_document->OutOfElem();
  }
  --m_depth;
  m_document->OutOfElem();
  return failed ? KSetError(1105) : 0;
}

// The four overloads below choose the layout by which pointer they leave null; for arrays of
// pointers the element size is not used and passed as 0.
int32_t KArchiveXML::WriteObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) {
  return WriteCells(name, first, nullptr, count, elementSize);
}

int32_t KArchiveXML::WriteObject(std::string name, KAnyObject** objects, int32_t size) {
  return WriteCells(name, nullptr, objects, size, 0);
}

int32_t KArchiveXML::ReadObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) {
  return ReadCells(name, first, nullptr, count, elementSize);
}

int32_t KArchiveXML::ReadObject(std::string name, KAnyObject** objects, int32_t size) {
  return ReadCells(name, nullptr, objects, size, 0);
}
