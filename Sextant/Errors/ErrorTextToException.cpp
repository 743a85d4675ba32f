/*
 * Converts the object library's narrow error chain into an MException that the user-text tables
 * can match by code. Raising takes the chain, converts it, clears it and puts the caller's own
 * error on top.
 */
#include "Sextant/Errors/ErrorTextToException.h"

#include <string>

#include "BasicLib/MRaise.h"
#include "ObjectLib/KErrorHandler.h"
#include "Platform/Text/CodePage1252.h"

namespace {

constexpr char16_t kSeparator = u'\u00A7';  // 0xA7 in code page 1252

// The server's text as a parameter value: nothing in it may break a line or a document.
std::u16string Sanitised(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == u'\n' || c == u'\t' || c == u'<' || c == u'>') c = u'-';
  }
  return out;
}

}  // namespace

void ParseErrorTextParameters(const MString& text, MError& error) {
  const std::u16string& s = text.Str();
  const size_t length = s.size();
  size_t dollar = s.find(u'$');
  while (dollar != std::u16string::npos) {
    const size_t k = dollar + 1;
    if (k >= length) return;
    if (s[k] != u'{') {
      // A name never holds '$': stopping there gives each '$' at most one name and keeps
      // a long run of '$' from multiplying into overlapping names.
      const size_t e = s.find_first_of(u"=$", k);
      // In $SerialNumber="P1" the name starts at k = 1, '=' is at e = 13 and the closing quote at
      // c = 17, so the value is the two characters from 15. An empty name is refused, an empty
      // value accepted.
      if (e != std::u16string::npos && s[e] == u'=' && e > k && e + 2 < length && s[e + 1] == u'"') {
        const size_t c = s.find(u'"', e + 2);
        if (c != std::u16string::npos) {
          const std::u16string name = s.substr(k, e - k);
          error.AddParameter(name.c_str(), MString(s.substr(e + 2, c - (e + 2))));
        }
      }
    }
    dollar = s.find(u'$', k);
  }
}

MException ErrorTextToException(std::string_view chain) {
  const std::u16string text = Platform::Windows1252ToUtf16(chain);
  const size_t length = text.size();
  MException exception;
  size_t p = 0;
  while (true) {
    // "96924§Tip§2111§Link" gives code 96924 with "Tip" (i = 5, j = 9), then 2111 with "Link" (i =
    // 14, j = 19, the end). A trailing code without a separator is dropped.
    const size_t i = text.find(kSeparator, p);
    if (i == std::u16string::npos) break;
    size_t j = text.find(kSeparator, i + 1);
    if (j == std::u16string::npos) j = length;

    const std::u16string code = text.substr(p, i - p);
    const MString entryText(Sanitised(std::u16string_view(text).substr(i + 1, j - i - 1)));
    MError error(MError::MakeCode(kVelaErrorCodeClass, code.c_str(), u""));
    // Added before the parsed parameters, so an assignment of the same name in the text cannot
    // replace it.
    error.AddParameter(u"VelaErrorCodeText", entryText);
    ParseErrorTextParameters(entryText, error);
    exception.Add(error);

    if (j >= length) break;
    p = j + 1;
  }
  return exception;
}

MException TakeServerErrorChain() {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  // Converted before Clear, which empties the chain being read.
  MException taken = ErrorTextToException(chain->GetErrorChainString());
  chain->Clear();
  return taken;
}

void RaiseServerErrorChain(MDiagnosticsLocation& location, const void* object, int32_t line,
                           const char16_t* codeWord, MRaiseParameters parameters) {
  const MException chain = TakeServerErrorChain();
  RaiseCascadeError(location, object, line, chain, codeWord, parameters);
}
