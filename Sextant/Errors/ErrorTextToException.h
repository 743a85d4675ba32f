#pragma once
// The measuring server's error chains, as the object library's error handler writes
// them, turned into framework exceptions whose user texts come from the string table.
#include <cstdint>
#include <string_view>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MString.h"

class MDiagnosticsLocation;

// Class of the codes the server's entries become: "VelaErrorCode.<code>".
inline constexpr char16_t kVelaErrorCodeClass[] = u"VelaErrorCode";

// `chain` is narrow text in code page 1252: per entry, from the root cause on, the code,
// the byte 0xA7 and the entry's text; entries joined by 0xA7. Each entry becomes one
// error, in the same order, coded "VelaErrorCode.<code>", with the parameter
// "VelaErrorCodeText" (the entry's text with every line feed, tab, '<' and '>' made '-')
// and the parameters its text assigns (ParseErrorTextParameters). A text without 0xA7
// gives an exception with no error. Never fails for any content.
MException ErrorTextToException(std::string_view chain);

// Adds to `error` one text parameter per assignment in `text`: a dollar sign, a name, an
// equals sign and a value between double quotes ($SerialNumber="P1"). A placeholder
// (a dollar sign before a brace) and a dollar sign without an equals sign or without a
// quoted value add nothing. A name the error already has keeps its first value.
void ParseErrorTextParameters(const MString& text, MError& error);

// The calling thread's object-library error chain as an exception (ErrorTextToException);
// the chain is emptied, so that nothing of a failure that now travels as an exception
// (reported or dismissed) stays behind for a later failure to be mistaken for.
MException TakeServerErrorChain();

// TakeServerErrorChain with the location's error `codeWord` and its parameters on top,
// raised.
[[noreturn]] void RaiseServerErrorChain(MDiagnosticsLocation& location, const void* object, int32_t line,
                                        const char16_t* codeWord, MRaiseParameters parameters = {});
