// The measuring server's error-chain text (code page 1252) as Sextant turns it into an
// exception: one error per entry, each coded in the "VelaErrorCode" class, none of whose
// text parameter holds a line break, a tab or markup; the user text can always be had.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BasicLib/MErrorFormatter.h"
#include "Sextant/Errors/ErrorTextToException.h"
#include "Sextant/Errors/SextantUserTexts.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

// Each entry takes a separator before its text and one more before the next code.
size_t ExpectedEntries(std::string_view chain) {
  size_t separators = 0;
  for (char c : chain) separators += c == '\xA7' ? 1 : 0;
  return (separators + 1) / 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterSextantUserTexts(), true);
  (void)registered;
  const std::string_view chain = fuzz_support::Bytes(data, size);
  MException exception;
  fuzz_support::MustNotRaise([&] { exception = ErrorTextToException(chain); }, "any chain text converts");
  Check(static_cast<size_t>(exception.GetErrorCount()) == ExpectedEntries(chain), "one error per entry");
  for (int32_t i = 0; i < exception.GetErrorCount(); ++i) {
    const MError& error = *exception.GetError(i);
    Check(error.GetCode().Str().rfind(kVelaErrorCodeClass, 0) == 0, "every code is of the server's class");
    const auto text = error.GetParameters().find(MString(u"VelaErrorCodeText"));
    Check(text != error.GetParameters().end(), "every error carries the server's text");
    for (char16_t c : text->second.Str()) {
      Check(c != u'\n' && c != u'\t' && c != u'<' && c != u'>', "the server's text holds no break or markup");
    }
  }
  MString codes;
  const MString user = MErrorFormatter::GetInstance().Format(exception, &codes);
  Check(!user.IsEmpty(), "a user text is always found");
  return 0;
}
