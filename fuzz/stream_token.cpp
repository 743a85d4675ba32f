// A sequence of KStreamToken operations on any input, as the text readers use them.
// The input starts with the operations: a count byte (bits 0-3 the number of
// operations, bit 7 set to go on from a cleared stream after a failure), then per
// operation a byte (bits
// 0-1 the operation: Match, Find, Peek, extraction; bit 2 case-sensitive; bits 3-7 the
// keyword's length) and the keyword. The rest is the text.
// Checks: the stream never stands outside the text; Peek on a good stream takes
// nothing and leaves it good; a Find that fails leaves failbit alone at its start; a
// failed Match adds failbit and takes nothing beyond white space and comments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLib/Text/KStreamToken.h"

namespace {

struct Step {
  int op;
  int32_t caseSensitive;
  std::string keyword;
};

std::streamoff Where(std::istream& in) { return in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in); }

bool OnlyBlanksAndComments(const std::string& taken) {
  std::istringstream in(taken);
  SkipWhiteSpaceAndComments(in);
  return in.eof() || in.peek() == std::char_traits<char>::eof();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::size_t at = 0;
  if (size == 0) return 0;
  const int count = data[at] & 0x0f;
  const bool clearAfterFailure = (data[at++] & 0x80) != 0;
  std::vector<Step> steps;
  for (int i = 0; i < count && at < size; ++i) {
    const uint8_t head = data[at++];
    const std::size_t length = std::min<std::size_t>(head >> 3, size - at);
    steps.push_back({head & 3, (head & 4) != 0 ? 1 : 0, std::string(reinterpret_cast<const char*>(data) + at, length)});
    at += length;
  }
  const std::string text(reinterpret_cast<const char*>(data) + at, size - at);
  std::istringstream in(text);

  for (const Step& step : steps) {
    const KStreamToken token(step.keyword.c_str(), step.caseSensitive);
    const bool wasGood = in.good();
    const std::streamoff before = Where(in);
    switch (step.op) {
      case 0:
        token.Match(in);
        if (wasGood && in.fail()) {
          const std::streamoff after = Where(in);
          if (after < before || !OnlyBlanksAndComments(text.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(after - before))))
            std::abort();
        }
        break;
      case 1:
        token.Find(in);
        if (wasGood && !in.good() && (in.rdstate() != std::ios_base::failbit || Where(in) != before)) std::abort();
        break;
      case 2: {
        const bool present = token.Peek(in);
        if (wasGood && (!in.good() || Where(in) != before)) std::abort();
        if (!wasGood && (present || !in.fail())) std::abort();
        break;
      }
      default:
        in >> token;
        break;
    }
    const std::streamoff now = Where(in);
    if (now < 0 || static_cast<std::size_t>(now) > text.size()) std::abort();
    if (!wasGood && in.rdstate() == std::ios_base::goodbit) std::abort();
    // Later steps work on from a cleared stream, as a reader does after a failed try.
    if (clearAfterFailure && in.fail() && !in.bad()) in.clear();
  }
  return 0;
}
