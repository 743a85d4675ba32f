/*
 * Pairs a C++ stream locale with a C runtime locale made from one name, so that stream extraction
 * and ParseDouble follow the same number rules. The constructor builds the stream locale first,
 * takes the name for the runtime handle from it, and then swaps in a facet without digit grouping.
 * A name that either half refuses raises an MException carrying the name as it was given. Copies
 * share the stream locale but open a runtime handle of their own.
 */
#include "BasicLib/MLocale.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"

namespace {

constexpr char kClassName[] = "MLocale";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// Names some platforms report that cannot be fed back into a locale constructor.
std::string ApplyNameFixUps(std::string name) {
  static const std::pair<const char*, const char*> kFixUps[] = {
      {"Hong Kong S.A.R.", "HKG"},
      {"U.A.E.", "ARE"},
      {"Chinese (Traditional)_Macau S.A.R..950", "ZHM"},
      {"Chinese_Macau S.A.R..950", "ZHM"},
      {"Chinese (Traditional)_Macao S.A.R..950", "ZHM"},
      {"Chinese_Macao S.A.R..950", "ZHM"},
  };
  // Only the first occurrence of an entry is replaced and the rest of the name is kept:
  // "Chinese_Hong Kong S.A.R..950" becomes "Chinese_HKG.950".
  for (const auto& [found, replacement] : kFixUps) {
    const std::string::size_type at = name.find(found);
    if (at != std::string::npos) {
      name.replace(at, std::char_traits<char>::length(found), replacement);
    }
  }
  return name;
}

[[noreturn]] void RaiseLocaleError(const char16_t* codeWord, const std::string& name,
                                   const char* errorMessage) {
  MError error(MError::MakeCode(kClassName, kClassName, codeWord));
  if (errorMessage != nullptr) {
    error.AddParameter(u"errorMessage", MString(errorMessage));
  }
  error.AddParameter(u"name", MString(name));
  throw MException(error);
}

// Made before any thread starts.
[[maybe_unused]] const MLocale& g_cLocaleAtStartUp = MLocale::GetCLocale();

}  // namespace

// A reference count of zero hands ownership to the std::locale that installs the facet, which
// deletes it with its last user.
MLocale::DecimalSeparatorOnly::DecimalSeparatorOnly(wchar_t decimalPoint)
    : std::numpunct<wchar_t>(std::size_t{0}), m_decimalPoint(decimalPoint) {}

MLocale::DecimalSeparatorOnly::~DecimalSeparatorOnly() = default;

wchar_t MLocale::DecimalSeparatorOnly::do_decimal_point() const { return m_decimalPoint; }

wchar_t MLocale::DecimalSeparatorOnly::do_thousands_sep() const { return L'\0'; }

std::string MLocale::DecimalSeparatorOnly::do_grouping() const { return std::string(); }

MLocale::MLocale(const char* name) {
  const std::string given = name != nullptr ? name : "";
  std::locale streamLocale;
  try {
    streamLocale = std::locale(ApplyNameFixUps(given).c_str());
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so without this clause running out of memory would be
    // reported as a bad locale name.
    throw;
  } catch (const std::exception& e) {
    RaiseLocaleError(u"BadCppLocale", given, e.what());
  }
  // The name comes from the stream locale rather than the argument, so that both halves are opened
  // for the same locale.
  m_name = ApplyNameFixUps(streamLocale.name());

  m_runtimeLocale = newlocale(LC_ALL_MASK, m_name.c_str(), static_cast<locale_t>(nullptr));
  if (m_runtimeLocale == static_cast<locale_t>(nullptr)) {
    RaiseLocaleError(u"BadCLocale", given, nullptr);
  }

  try {
    const wchar_t decimalPoint = std::use_facet<std::numpunct<wchar_t>>(streamLocale).decimal_point();
    m_streamLocale = std::locale(streamLocale, new DecimalSeparatorOnly(decimalPoint));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle is
    // released here.
    freelocale(m_runtimeLocale);
    throw;
  }
}

MLocale::MLocale(const MLocale& other)
    : m_name(other.m_name),
      m_runtimeLocale(newlocale(LC_ALL_MASK, other.m_name.c_str(), static_cast<locale_t>(nullptr))),
      m_streamLocale(other.m_streamLocale) {}

MLocale::~MLocale() {
  if (m_runtimeLocale != static_cast<locale_t>(nullptr)) {
    freelocale(m_runtimeLocale);
  }
}

const MLocale& MLocale::GetCLocale() {
  static const MLocale* const cLocale = new MLocale("C");
  return *cLocale;
}

MString MLocale::Format(const char16_t* format, ...) const {
  va_list args;
  va_start(args, format);
  MString text = FormatV(format, args);
  va_end(args);
  return text;
}

MString MLocale::FormatV(const char16_t* format, va_list args) const {
  // MString's formatter writes numbers with '.' and no grouping, which is what
  // every locale built by the framework ("C") asks for.
  MString text;
  text.FormatV(format, args);
  return text;
}

bool MLocale::ParseDouble(const MString& text, double* out) const {
  if (out == nullptr) {
    return false;
  }
  // The conversion reports errors through errno and a success need not reset it, so an older value
  // would be mistaken for this call's.
  errno = 0;
  const char16_t* begin = text.GetString();
  const char16_t* end = begin;
  const double value = StringToDouble(begin, &end, m_runtimeLocale);
  const int error = errno;
  *out = value;
  return end != begin && (error == 0 || error == ERANGE);
}
