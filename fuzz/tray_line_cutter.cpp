// The transport's line cutter over arbitrary bytes delivered in arbitrary chunks: the
// lines it gives, each followed by a carriage return, are the input up to its last
// carriage return, and what it keeps pending is the rest. With a small line limit the
// lines are those of the input no longer than the limit, and every longer one counts
// as dropped once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Tooltray/TCPCommunication/TCPLineCutter.h"

namespace {

// Cuts `input` fed in chunks whose sizes follow from `seed`.
std::vector<std::string> CutInChunks(CTCPLineCutter& cutter, std::string_view input, uint32_t seed) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < input.size()) {
    seed = seed * 1103515245u + 12345u;
    const size_t size = std::min<size_t>(input.size() - at, 1 + (seed >> 16) % 300);
    cutter.Append(input.data() + at, size);
    at += size;
    std::string_view line;
    while (cutter.NextLine(line)) lines.emplace_back(line);
  }
  return lines;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = data[0] | (static_cast<uint32_t>(data[1]) << 8);
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t lastCr = input.rfind('\r');
  const std::string_view complete = lastCr == std::string_view::npos ? std::string_view() : input.substr(0, lastCr + 1);
  const size_t tail = input.size() - complete.size();

  CTCPLineCutter whole;
  std::string joined;
  for (const std::string& line : CutInChunks(whole, input, seed)) joined += line + '\r';
  Check(joined == complete);
  Check(whole.PendingSize() == tail);
  Check(whole.DroppedLines() == 0);

  constexpr size_t kLimit = 16;
  std::vector<std::string> expected;
  uint64_t dropped = tail > kLimit ? 1 : 0;
  for (size_t start = 0, end; start < complete.size(); start = end + 1) {
    end = complete.find('\r', start);
    if (end - start > kLimit)
      ++dropped;
    else
      expected.emplace_back(complete.substr(start, end - start));
  }
  CTCPLineCutter limited(kLimit);
  Check(CutInChunks(limited, input, seed) == expected);
  Check(limited.DroppedLines() == dropped);
  Check(limited.PendingSize() == (tail > kLimit ? 0 : tail));
  return 0;
}
