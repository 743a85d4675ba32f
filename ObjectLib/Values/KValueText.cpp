// The text form of measured values through the text archive.
#include <bit>
#include <initializer_list>
#include <sstream>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Values/KValue.h"

namespace {

// Class numbers of the trace events; the codes are these times 100 plus 0 to 3.
constexpr int32_t k1D = 1076;
constexpr int32_t k3D = 1077;
constexpr int32_t k6D = 1078;
constexpr int32_t kOther = 1074;  // centroid and time

// A text archive reading the caller's text, after a line break was put before the
// first occurrence of each key, so that every key can begin a line.
class TextReader {
 public:
  TextReader(std::string& text, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      const std::size_t at = text.find(key);
      if (at != std::string::npos) text.insert(at, 1, '\n');
    }
    m_stream.str(text);
    archive.SelectInputStream(&m_stream);
  }

  // A key whose absence is tolerated: 0 when it cannot be read.
  template <class T>
  T ReadOrZero(const char* key, int32_t classNumber, uint32_t line, const KValue* value) {
    T read{};
    const int result = KTolerated([&] { return archive.Read(key, &read); });
    if (result == 0) return read;
    KTraceDismissedError(result, classNumber, line, value);
    return T{};
  }

  // The status from the text and the timestamp given; the last steps of every kind.
  void Finish(KValue& value, int32_t timestamp, int32_t classNumber) {
    value.status = static_cast<uint32_t>(ReadOrZero<int32_t>("status", classNumber, __LINE__, &value));
    value.timestamp = timestamp;
  }

  KArchiveM archive;

 private:
  std::istringstream m_stream;
};

// A text archive writing on the caller's stream.
class TextWriter {
 public:
  explicit TextWriter(std::ostream& out) { archive.SelectOutputStream(&out); }

  // The last two keys of every kind; false when a write failed.
  bool Finish(const KValue& value) {
    return archive.Write("status", static_cast<int32_t>(value.status)) == 0 &&
           archive.Write("timestamp", static_cast<KLong>(value.timestamp)) == 0;
  }

  KArchiveM archive;
};

// The 8 bytes of a double in memory order (little-endian), each as a CHAR.
void ToBytes(double value, int8_t (&bytes)[8]) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<int8_t>(static_cast<uint8_t>(bits >> (8 * i)));
}

double FromBytes(const int8_t (&bytes)[8]) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(bytes[i]);
  return std::bit_cast<double>(bits);
}

// Both doubles of a time value as byte lists; false when a read failed.
bool ReadBytes(KArchiveM& archive, const char* key, double& value) {
  int8_t bytes[8];
  if (archive.ReadFixedArray(key, bytes, 8) != 0) return false;
  value = FromBytes(bytes);
  return true;
}

bool WriteBytes(KArchiveM& archive, const char* key, double value) {
  int8_t bytes[8];
  ToBytes(value, bytes);
  return archive.WriteArray(key, bytes, 8) == 0;
}

}  // namespace

int32_t KValue1D::ReadFrom(std::string& text, int32_t timestamp) {
  TextReader reader(text, {"value", "quality", "status"});
  if (reader.archive.Read("value", &value) != 0 || reader.archive.Read("quality", &quality) != 0)
    return KSetErrorTraced(107600, k1D, __LINE__, this);
  reader.Finish(*this, timestamp, k1D);
  return 0;
}

int32_t KValue1D::WriteOn(std::ostream& out) const {
  TextWriter writer(out);
  if (writer.archive.Write("value", value) != 0 || writer.archive.Write("quality", quality) != 0 ||
      !writer.Finish(*this))
    return KSetErrorTraced(107601, k1D, __LINE__, this);
  return 0;
}

int32_t KValue3D::ReadFrom(std::string& text, int32_t timestamp) {
  TextReader reader(text, {"value", "quality", "status"});
  FltMatrix read;
  if (reader.archive.ReadObject("value", &read) != 0) return KSetErrorTraced(107700, k3D, __LINE__, this);
  if (read.Cols() != 1 || (read.Rows() != 3 && read.Rows() != 4))
    return KSetRootErrorTraced(107701, k3D, __LINE__, this);
  const double w = read.Rows() == 3 ? 1.0 : read(3, 0);
  if (w == 0.0)
    point = Vector(read(0, 0), read(1, 0), read(2, 0), 0.0);
  else
    point = Vector(read(0, 0) / w, read(1, 0) / w, read(2, 0) / w, 1.0);
  if (reader.archive.Read("quality", &quality) != 0) return KSetErrorTraced(107700, k3D, __LINE__, this);
  reader.Finish(*this, timestamp, k3D);
  return 0;
}

int32_t KValue3D::WriteOn(std::ostream& out) const {
  TextWriter writer(out);
  if (writer.archive.WriteObject("value", &point) != 0 || writer.archive.Write("quality", quality) != 0 ||
      !writer.Finish(*this))
    return KSetErrorTraced(107702, k3D, __LINE__, this);
  return 0;
}

int32_t KValue6D::ReadFrom(std::string& text, int32_t timestamp) {
  TextReader reader(text, {"value", "quality", "status"});
  // Read aside: a text that is no frame leaves the frame as it was, never a matrix of
  // another shape.
  Frame read;
  if (reader.archive.ReadObject("value", &read) != 0) return KSetErrorTraced(107800, k6D, __LINE__, this);
  if (read.Rows() != 4 || read.Cols() != 4) return KSetRootErrorTraced(107801, k6D, __LINE__, this);
  if (read(3, 0) != 0.0 || read(3, 1) != 0.0 || read(3, 2) != 0.0 || !read.IsFrame(0.1))
    return KSetRootErrorTraced(107802, k6D, __LINE__, this);
  frame = std::move(read);
  // A rotation that cannot be repaired stays as read.
  (void)frame.Orthonormalize();
  if (reader.archive.Read("quality", &quality) != 0) return KSetErrorTraced(107800, k6D, __LINE__, this);
  reader.Finish(*this, timestamp, k6D);
  return 0;
}

int32_t KValue6D::WriteOn(std::ostream& out) const {
  TextWriter writer(out);
  if (writer.archive.WriteObject("value", &frame) != 0 || writer.archive.Write("quality", quality) != 0 ||
      !writer.Finish(*this))
    return KSetErrorTraced(107803, k6D, __LINE__, this);
  return 0;
}

int32_t KValueTime::ReadFrom(std::string& text, int32_t timestamp) {
  TextReader reader(text, {"value", "quality", "status"});
  if (!ReadBytes(reader.archive, "value", value) || !ReadBytes(reader.archive, "quality", quality))
    return KSetErrorTraced(107400, kOther, __LINE__, this);
  reader.Finish(*this, timestamp, kOther);
  return 0;
}

int32_t KValueTime::WriteOn(std::ostream& out) const {
  TextWriter writer(out);
  if (!WriteBytes(writer.archive, "value", value) || !WriteBytes(writer.archive, "quality", quality) ||
      !writer.Finish(*this))
    return KSetErrorTraced(107401, kOther, __LINE__, this);
  return 0;
}

int32_t KValueCentroid::ReadFrom(std::string& text, int32_t timestamp) {
  TextReader reader(text, {"value", "quality", "minIntensity", "maxIntensity", "status"});
  if (reader.archive.Read("value", &value) != 0 || reader.archive.Read("quality", &quality) != 0)
    return KSetErrorTraced(107400, kOther, __LINE__, this);
  minIntensity = reader.ReadOrZero<uint16_t>("minIntensity", kOther, __LINE__, this);
  maxIntensity = reader.ReadOrZero<uint16_t>("maxIntensity", kOther, __LINE__, this);
  reader.Finish(*this, timestamp, kOther);
  return 0;
}

int32_t KValueCentroid::WriteOn(std::ostream& out) const {
  TextWriter writer(out);
  if (writer.archive.Write("value", value) != 0 || writer.archive.Write("quality", quality) != 0 ||
      writer.archive.Write("minIntensity", static_cast<uint32_t>(minIntensity)) != 0 ||
      writer.archive.Write("maxIntensity", static_cast<uint32_t>(maxIntensity)) != 0 || !writer.Finish(*this))
    return KSetErrorTraced(107401, kOther, __LINE__, this);
  return 0;
}
