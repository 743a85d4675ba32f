#include "ObjectLib/Text/ClassicNumbers.h"

#include <ios>
#include <iterator>
#include <locale>

namespace {

// The number facets take their decimal point and grouping from the formatting object
// they are handed, so they are handed this one: the caller's formatting in the
// "C" locale. One per thread, so that no call pays for a locale copy.
class ClassicFormat : public std::ios {
 public:
  ClassicFormat() {
    init(nullptr);
    imbue(std::locale::classic());
  }
  std::ios_base& Like(const std::ios_base& stream) {
    flags(stream.flags());
    precision(stream.precision());
    width(stream.width());
    return *this;
  }
};

ClassicFormat& Format() {
  thread_local ClassicFormat format;
  return format;
}

}  // namespace

std::istream& ReadClassicDouble(std::istream& in, double& value) {
  const std::istream::sentry sentry(in);
  if (!sentry) return in;
  std::ios_base::iostate state = std::ios_base::goodbit;
  const auto& facet = std::use_facet<std::num_get<char>>(std::locale::classic());
  facet.get(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), Format().Like(in), state, value);
  in.setstate(state);
  return in;
}

std::ostream& WriteClassicDouble(std::ostream& out, double value) {
  const std::ostream::sentry sentry(out);
  if (sentry) {
    const auto& facet = std::use_facet<std::num_put<char>>(std::locale::classic());
    if (facet.put(std::ostreambuf_iterator<char>(out), Format().Like(out), out.fill(), value).failed())
      out.setstate(std::ios_base::badbit);
  }
  out.width(0);
  return out;
}
