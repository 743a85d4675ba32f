// Any text read by the text archive as every kind of measured value reads its text
// form, and the archive's matrix reads of the key "value" set beside each other.
// Checks: a value that was read writes and reads back (the time kind bit for bit, the
// others to the 4 decimals written); a 6D value that refuses a text keeps its frame
// and never holds anything but a frame; a bracketed "value" read as a FltMatrix and by
// ReadMatrix gives the same values.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Values/KValue.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

// Read back from the written text: 4 decimals, or the double nearest to them.
bool Near(double first, double again) {
  if (std::isnan(first) || std::isnan(again)) return std::isnan(first) && std::isnan(again);
  if (std::isinf(first) || std::isinf(again)) return first == again;
  return std::fabs(first - again) <= 1e-4 + std::fabs(first) * 1e-15;
}

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool Matches(const KValue& first, const KValue& again) {
  if (first.status != again.status || again.timestamp != 7) return false;
  switch (first.GetType()) {
    case 1: {
      const auto& a = static_cast<const KValue1D&>(first);
      const auto& b = static_cast<const KValue1D&>(again);
      return Near(a.value, b.value) && Near(a.quality, b.quality);
    }
    case 2: {
      const auto& a = static_cast<const KValue3D&>(first);
      const auto& b = static_cast<const KValue3D&>(again);
      for (int32_t r = 0; r < 4; ++r)
        if (!Near(a.point(r, 0), b.point(r, 0))) return false;
      return Near(a.quality, b.quality);
    }
    case 4: {
      const auto& a = static_cast<const KValueTime&>(first);
      const auto& b = static_cast<const KValueTime&>(again);
      return SameBits(a.value, b.value) && SameBits(a.quality, b.quality);
    }
    case 5: {
      const auto& a = static_cast<const KValueCentroid&>(first);
      const auto& b = static_cast<const KValueCentroid&>(again);
      return Near(a.value, b.value) && Near(a.quality, b.quality) && a.minIntensity == b.minIntensity &&
             a.maxIntensity == b.maxIntensity;
    }
    default:
      return true;
  }
}

std::unique_ptr<KValue> Make(int32_t type) {
  switch (type) {
    case 1: return std::make_unique<KValue1D>();
    case 2: return std::make_unique<KValue3D>();
    case 3: return std::make_unique<KValue6D>();
    case 4: return std::make_unique<KValueTime>();
    default: return std::make_unique<KValueCentroid>();
  }
}

void ReadAsValues(const std::string& input) {
  for (int32_t type = 1; type <= 5; ++type) {
    std::unique_ptr<KValue> value = Make(type);
    std::string text = input;
    const int32_t result = value->ReadFrom(text, 7);
    if (type == 3) {
      // The frame read is kept only when it is one; a 6D text written with 4 decimals
      // need not pass the frame test again, so it is not read back.
      // Whatever the outcome, the frame is the one it had or one that passed the test.
      const Frame& frame = static_cast<const KValue6D&>(*value).frame;
      Check(frame.Rows() == 4 && frame.Cols() == 4, "a 6D value keeps a 4 x 4 frame");
      if (result == 107801 || result == 107802)
        Check(value->GetScalar() == 0.0 && frame(0, 0) == 1.0, "a refused frame text keeps the frame");
      Check(frame(3, 0) == 0.0 && frame(3, 1) == 0.0 && frame(3, 2) == 0.0 && frame.IsFrame(0.1),
            "a 6D value holds a frame");
      continue;
    }
    if (result != 0) continue;
    std::ostringstream out;
    Check(value->WriteOn(out) == 0, "a value that was read writes");
    std::unique_ptr<KValue> again = Make(type);
    std::string written = out.str();
    Check(again->ReadFrom(written, 7) == 0, "a written value reads back");
    Check(Matches(*value, *again), "a written value reads back to the same value");
  }
}

void ReadAsMatrix(const std::string& input) {
  std::istringstream in(input);
  KArchiveM archive;
  archive.SelectInputStream(&in);
  std::string valueText;
  int32_t kind = 0;
  if (archive.GetValueString("value", valueText, kind) != 0 || kind != KArchiveM::kBracketed) return;
  FltMatrix matrix;
  if (archive.ReadObject("value", &matrix) != 0 || matrix.Rows() == 0) return;
  const int32_t size = matrix.Rows() * matrix.Cols();
  std::vector<double> buffer(static_cast<std::size_t>(size));
  Check(archive.ReadMatrix("value", buffer.data(), matrix.Cols(), size) == 0, "a matrix reads by both reads");
  for (int32_t i = 0; i < size; ++i)
    Check(SameBits(buffer[static_cast<std::size_t>(i)], matrix(i / matrix.Cols(), i % matrix.Cols())),
          "both matrix reads give the same values");
  std::vector<int8_t> bytes(static_cast<std::size_t>(size));
  archive.ReadFixedArray("value", bytes.data(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(fuzz_support::Bytes(data, size));
  ReadAsValues(input);
  ReadAsMatrix(input);
  return 0;
}
