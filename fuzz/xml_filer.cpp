// The tagged XML filers on a document from outside, read with a fixed schema holding
// every value type, a nested section and an embedded document. Reading follows the
// filer's contract (a value not read leaves the default); what was read, written again,
// reads back as the same values, and that second document writes out unchanged.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

constexpr const char16_t* kRoot = u"MFilerTaggedXml";
constexpr int kMaxDepth = 3;

struct Level {
  std::optional<MString> text;
  std::optional<signed char> character;
  std::optional<double> real;
  std::optional<float> single;
  std::optional<bool> flag;
  std::optional<uint8_t> byte;
  std::optional<uint16_t> ushort;
  std::optional<int16_t> sshort;
  std::optional<uint32_t> uint;
  std::optional<int32_t> sint;
  std::unique_ptr<Level> section;   // "Sec", when it could be entered
  bool sectionLeft = false;
  std::optional<MString> sub;       // "Sub" as its own document
  std::unique_ptr<Level> subLevel;  // what that document holds
};

// One read through the filer: on failure the out value must hold the default.
template <class V, class Read>
std::optional<V> Take(const V& fallback, Read read) {
  V value{};
  if (read(value, fallback)) return value;
  Check(value == fallback || (value != value && fallback != fallback), "a value not read is the default");
  return std::nullopt;
}

std::unique_ptr<Level> Read(const MString& document, int depth);

void ReadLevel(IInFilerTagged& in, Level& level, int depth) {
  level.text = Take<MString>(u"default", [&](MString& v, const MString& d) { return in.ReadString(u"S", v, d); });
  level.character = Take<signed char>(-3, [&](signed char& v, signed char d) { return in.ReadChar(u"C", v, d); });
  level.real = Take<double>(-1.5, [&](double& v, double d) { return in.ReadDouble(u"D", v, d); });
  level.single = Take<float>(2.5f, [&](float& v, float d) { return in.ReadFloat(u"F", v, d); });
  level.flag = Take<bool>(true, [&](bool& v, bool d) { return in.ReadBool(u"B", v, d); });
  level.byte = Take<uint8_t>(9, [&](uint8_t& v, uint8_t d) { return in.ReadByte(u"Y", v, d); });
  level.ushort = Take<uint16_t>(11, [&](uint16_t& v, uint16_t d) { return in.ReadUShort(u"W", v, d); });
  level.sshort = Take<int16_t>(-11, [&](int16_t& v, int16_t d) { return in.ReadShort(u"H", v, d); });
  level.uint = Take<uint32_t>(13, [&](uint32_t& v, uint32_t d) { return in.ReadUInt(u"U", v, d); });
  level.sint = Take<int32_t>(-13, [&](int32_t& v, int32_t d) { return in.ReadInt(u"I", v, d); });
  if (depth < kMaxDepth && in.IntoElem(u"Sec")) {
    level.section = std::make_unique<Level>();
    ReadLevel(in, *level.section, depth + 1);
    level.sectionLeft = in.OutOfElem();
    Check(level.sectionLeft, "an entered section can be left");
  }
  MString sub;
  if (in.ReadSubDocument(u"Sub", sub)) {
    level.sub = sub;
    if (depth < kMaxDepth) level.subLevel = Read(sub, depth + 1);
  } else {
    Check(sub.IsEmpty(), "a sub-document not read is empty");
  }
}

std::unique_ptr<Level> Read(const MString& document, int depth) {
  MInFilerTaggedXml in(document, kRoot, nullptr);
  auto level = std::make_unique<Level>();
  ReadLevel(in, *level, depth);
  return level;
}

// A char read from a unit whose low byte is blank (or NUL) is written as that byte, which
// the reader skips: only the others can come back.
bool CharComesBack(signed char c) {
  const auto unit = static_cast<unsigned char>(c);
  return unit != 0 && unit != ' ' && !(unit >= '\t' && unit <= '\r');
}

void WriteLevel(IOutFilerTagged& out, const Level& level) {
  bool ok = true;
  if (level.text) ok = out.WriteString(u"S", *level.text) && ok;
  if (level.character && CharComesBack(*level.character)) ok = out.WriteChar(u"C", *level.character) && ok;
  if (level.real) ok = out.WriteDouble(u"D", *level.real) && ok;
  if (level.single) ok = out.WriteFloat(u"F", *level.single) && ok;
  if (level.flag) ok = out.WriteBool(u"B", *level.flag) && ok;
  if (level.byte) ok = out.WriteByte(u"Y", *level.byte) && ok;
  if (level.ushort) ok = out.WriteUShort(u"W", *level.ushort) && ok;
  if (level.sshort) ok = out.WriteShort(u"H", *level.sshort) && ok;
  if (level.uint) ok = out.WriteUInt(u"U", *level.uint) && ok;
  if (level.sint) ok = out.WriteInt(u"I", *level.sint) && ok;
  if (level.section) {
    ok = out.IntoElem(u"Sec") && ok;
    WriteLevel(out, *level.section);
    ok = out.OutOfElem() && ok;
  }
  if (level.sub) ok = out.WriteSubDocument(u"Sub", *level.sub) && ok;
  Check(ok, "every value read can be written");
}

MString Write(const Level& level) {
  MOutFilerTaggedXml out(kRoot, nullptr);
  WriteLevel(out, level);
  MString document;
  Check(out.GetDocument(&document), "the written document can be had");
  return document;
}

// Doubles are written with 16 significant digits, so they come back to within half a
// unit of the 16th digit; all else exactly.
bool SameValues(const Level& a, const Level& b) {
  auto closeEnough = [](double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    if (std::isinf(x) || std::isinf(y)) return x == y;
    return std::fabs(x - y) <= 1e-15 * std::fabs(x) || std::fabs(x - y) <= 1e-300;
  };
  auto sameFloat = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
  if (a.character && CharComesBack(*a.character) && a.character != b.character) return false;
  if (a.real.has_value() != b.real.has_value() || (a.real && !closeEnough(*a.real, *b.real))) return false;
  if (a.single.has_value() != b.single.has_value() || (a.single && !sameFloat(*a.single, *b.single))) return false;
  if (a.text != b.text || a.flag != b.flag || a.byte != b.byte || a.ushort != b.ushort || a.sshort != b.sshort ||
      a.uint != b.uint || a.sint != b.sint || a.sub.has_value() != b.sub.has_value()) {
    return false;
  }
  if ((a.section == nullptr) != (b.section == nullptr) || (a.section && !SameValues(*a.section, *b.section))) {
    return false;
  }
  if ((a.subLevel == nullptr) != (b.subLevel == nullptr) || (a.subLevel && !SameValues(*a.subLevel, *b.subLevel))) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString input = fuzz_support::Text(fuzz_support::Bytes(data, size));
  const std::unique_ptr<Level> first = Read(input, 0);
  const std::unique_ptr<Level> second = Read(Write(*first), 0);
  Check(SameValues(*first, *second), "values written read back the same");
  // A double may move by its last written digit once; from then on the text is fixed.
  const MString written = Write(*second);
  Check(Write(*Read(written, 0)) == written, "a written document writes out unchanged");
  return 0;
}
