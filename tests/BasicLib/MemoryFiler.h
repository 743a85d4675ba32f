/*
 * Keeps tagged values as a tree of named text nodes and reads them back through the tagged filer
 * interfaces. The writer appends to the section at the end of its path, and the reader keeps one
 * position for each open section. Both share ownership of the root, so a reader outlives its
 * writer. Values cross over only as text, so each write method and its read counterpart must agree
 * on type word and number format. IntoElem and OutOfElem must be paired on both sides.
 */
#pragma once
// A small in-memory tagged filer pair for tests. It keeps the reading rules of the
// document filers: values match only as the next element of their section, with a
// type that must agree; sections are searched forward by name.
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

namespace memory_filer {

// A value or a section, told apart only by whether type is empty. Children are held by pointer so
// that a node keeps its address when its parent's list grows; the paths of both filers rely on
// that.
struct Node {
  std::u16string name;
  std::u16string type;  // empty for a section
  std::u16string text;
  std::vector<std::unique_ptr<Node>> children;
};

// Copies unit by unit without decoding, which is enough for the digits and sign that
// std::to_string gives.
inline std::u16string Widen(const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); }

inline std::string Narrow(const std::u16string& wide) {
  std::string narrow;
  // Cutting a unit to its low byte could invent a digit: 0x0131 would become '1'. The '?' makes
  // number parsing stop there instead.
  for (const char16_t unit : wide) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return narrow;
}

// Decimal within [low, high]; leading blanks, optional sign, trailing text ignored.
inline bool ParseInteger(const std::u16string& text, long long low, long long high, long long& value) {
  const std::string narrow = Narrow(text);
  // strtoll sets errno on overflow but does not clear it on success, so a leftover value would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(narrow.c_str(), &end, 10);
  // An unmoved end means no digits were found, as for empty text or "abc", while "12abc" gives 12.
  // On failure value keeps what it had.
  if (end == narrow.c_str() || errno != 0 || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

}  // namespace memory_filer

class MemoryOutFiler : public IOutFilerTagged {
 public:
  // The root is the first path entry and OutOfElem does not remove it, so m_path.back() is valid
  // throughout.
  MemoryOutFiler() : m_root(std::make_shared<memory_filer::Node>()) { m_path.push_back(m_root.get()); }

  // Shares the live tree, not a copy: nodes written later also show up for a reader that already
  // exists.
  std::shared_ptr<const memory_filer::Node> Root() const { return m_root; }

  bool WriteChar(const MString& tag, signed char value) override {
    // Going through unsigned char keeps the sign from spreading: -1 is stored as 0x00FF, not
    // 0xFFFF, and ReadChar turns that byte back into -1.
    return Add(tag, u"char", std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(value))));
  }
  bool WriteString(const MString& tag, const MString& value) override { return Add(tag, u"string", value.Str()); }
  bool WriteDouble(const MString& tag, double value) override {
    return Add(tag, u"float", m_locale.Format(u"%.15e", value).Str());
  }
  bool WriteFloat(const MString& tag, float value) override {
    // Eight places after the point give nine significant digits, enough to recover a finite float
    // exactly.
    return Add(tag, u"float", m_locale.Format(u"%.8e", static_cast<double>(value)).Str());
  }
  bool WriteBool(const MString& tag, bool value) override { return Add(tag, u"bool", value ? u"1" : u"0"); }
  bool WriteByte(const MString& tag, uint8_t value) override { return AddNumber(tag, u"byte", value); }
  bool WriteUShort(const MString& tag, uint16_t value) override { return AddNumber(tag, u"uint", value); }
  bool WriteShort(const MString& tag, int16_t value) override { return AddNumber(tag, u"int", value); }
  bool WriteUInt(const MString& tag, uint32_t value) override { return AddNumber(tag, u"uint", value); }
  bool WriteInt(const MString& tag, int32_t value) override { return AddNumber(tag, u"int", value); }

  bool IntoElem(const MString& tag) override {
    // Adds a new section even if the name is already there; the reader then enters such sections
    // one after another.
    memory_filer::Node* section = Append(tag, u"", u"");
    m_path.push_back(section);
    return true;
  }
  bool OutOfElem() override {
    if (m_path.size() < 2) return false;
    m_path.pop_back();
    return true;
  }
  bool WriteSubDocument(const MString&, const MString&) override { return false; }

 private:
  memory_filer::Node* Append(const MString& tag, const std::u16string& type, const std::u16string& text) {
    auto node = std::make_unique<memory_filer::Node>();
    node->name = tag.Str();
    node->type = type;
    node->text = text;
    // Taken before the move empties node. The pointer stays good because the parent's list owns
    // the node from then on.
    memory_filer::Node* raw = node.get();
    m_path.back()->children.push_back(std::move(node));
    return raw;
  }
  bool Add(const MString& tag, const std::u16string& type, const std::u16string& text) {
    Append(tag, type, text);
    return true;
  }
  template <class T>
  bool AddNumber(const MString& tag, const std::u16string& type, T value) {
    // A uint8_t is promoted to int here, so 200 is stored as "200" and not as a character.
    return Add(tag, type, memory_filer::Widen(std::to_string(value)));
  }

  std::shared_ptr<memory_filer::Node> m_root;
  // Open sections from the root inwards; the pointers do not own, m_root does.
  std::vector<memory_filer::Node*> m_path;
};

class MemoryInFiler : public IInFilerTagged {
 public:
  explicit MemoryInFiler(std::shared_ptr<const memory_filer::Node> root) : m_root(std::move(root)) {
    // Uses the member because the parameter has been moved from. The root must not be null, since
    // the first read follows this pointer.
    m_path.push_back({m_root.get(), 0});
  }

  bool ReadString(const MString& tag, MString& out, const MString& defaultValue) override {
    out = defaultValue;
    const std::u16string* text = Next(tag, u"string");
    if (text == nullptr) return false;
    out = MString(*text);
    return true;
  }
  bool ReadChar(const MString& tag, signed char& out, signed char defaultValue) override {
    out = defaultValue;
    const std::u16string* text = Next(tag, u"char");
    if (text == nullptr || text->empty()) return false;
    out = static_cast<signed char>((*text)[0] & 0xFF);
    return true;
  }
  bool ReadDouble(const MString& tag, double& out, double defaultValue) override {
    out = defaultValue;
    const std::u16string* text = Next(tag, u"float");
    double value = 0.0;
    if (text == nullptr || !m_locale.ParseDouble(MString(*text), &value)) return false;
    out = value;
    return true;
  }
  bool ReadFloat(const MString& tag, float& out, float defaultValue) override {
    double value = 0.0;
    // Both widths are written with the type "float", so the double reader serves here too.
    const bool read = ReadDouble(tag, value, static_cast<double>(defaultValue));
    out = read ? static_cast<float>(value) : defaultValue;
    return read;
  }
  bool ReadBool(const MString& tag, bool& out, bool defaultValue) override {
    out = defaultValue;
    long long value = 0;
    if (!ReadNumber(tag, u"bool", 0, 65535, value)) return false;
    out = value != 0;
    return true;
  }
  bool ReadByte(const MString& tag, uint8_t& out, uint8_t defaultValue) override {
    return ReadInto(tag, u"byte", 0, 65535, out, defaultValue);
  }
  bool ReadUShort(const MString& tag, uint16_t& out, uint16_t defaultValue) override {
    return ReadInto(tag, u"uint", 0, 65535, out, defaultValue);
  }
  bool ReadShort(const MString& tag, int16_t& out, int16_t defaultValue) override {
    return ReadInto(tag, u"int", -32768, 32767, out, defaultValue);
  }
  bool ReadUInt(const MString& tag, uint32_t& out, uint32_t defaultValue) override {
    // Shares the type "uint" with ReadUShort, so a small value written by either method can be
    // read by both.
    return ReadInto(tag, u"uint", 0, std::numeric_limits<uint32_t>::max(), out, defaultValue);
  }
  bool ReadInt(const MString& tag, int32_t& out, int32_t defaultValue) override {
    return ReadInto(tag, u"int", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), out,
                    defaultValue);
  }

  bool IntoElem(const MString& tag) override {
    Frame& frame = m_path.back();
    const auto& children = frame.node->children;
    // Starts at the current position and passes over values and other sections, which cannot be
    // read afterwards. If nothing matches, the position stays put.
    for (size_t i = frame.next; i < children.size(); ++i) {
      if (children[i]->type.empty() && children[i]->name == tag.Str()) {
        // Must come before push_back, which may move the frames and leave this reference dangling.
        // It also makes OutOfElem resume behind the section, however much of it was read.
        frame.next = i + 1;
        m_path.push_back({children[i].get(), 0});
        return true;
      }
    }
    return false;
  }
  bool OutOfElem() override {
    if (m_path.size() < 2) return false;
    m_path.pop_back();
    return true;
  }
  bool ReadSubDocument(const MString&, MString& out) override {
    out = MString();
    return false;
  }

 private:
  struct Frame {
    const memory_filer::Node* node;
    size_t next;
  };

  const std::u16string* Next(const MString& tag, const std::u16string& type) {
    Frame& frame = m_path.back();
    if (frame.next >= frame.node->children.size()) return nullptr;
    const memory_filer::Node& child = *frame.node->children[frame.next];
    // A mismatch leaves the position alone, so the caller may try the same element with another
    // tag or type.
    if (child.name != tag.Str() || child.type.empty() || child.type != type) return nullptr;
    ++frame.next;
    return &child.text;
  }
  bool ReadNumber(const MString& tag, const std::u16string& type, long long low, long long high, long long& value) {
    const std::u16string* text = Next(tag, type);
    // Next has already moved on when parsing fails: 70000 read by ReadUShort gives false and the
    // default, and the element is used up.
    return text != nullptr && memory_filer::ParseInteger(*text, low, high, value);
  }
  template <class T>
  bool ReadInto(const MString& tag, const std::u16string& type, long long low, long long high, T& out,
                T defaultValue) {
    out = defaultValue;
    long long value = 0;
    if (!ReadNumber(tag, type, low, high, value)) return false;
    out = static_cast<T>(value);
    return true;
  }

  // Keeps alive the nodes that m_path points to.
  std::shared_ptr<const memory_filer::Node> m_root;
  std::vector<Frame> m_path;
};

// The filer factory of the shared tagged suites (TaggedSuites.h).
struct MemoryFilerFactory {
  static std::unique_ptr<IOutFilerTagged> NewWriter() { return std::make_unique<MemoryOutFiler>(); }
  static std::unique_ptr<IInFilerTagged> NewReader(IOutFilerTagged& written) {
    // The cast is unchecked, so written must come from NewWriter. Reading starts at the root even
    // if the writer still has sections open.
    return std::make_unique<MemoryInFiler>(static_cast<MemoryOutFiler&>(written).Root());
  }
};
