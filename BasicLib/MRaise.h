#pragma once
// Raising and dismissing at a function's static location in one call. Each helper first
// makes `object` and `line` the location's own, so the event it posts carries them.
#include <cstdint>
#include <initializer_list>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "Platform/Errors/WinError.h"

// One named parameter of a raised error, in the form its type chooses: a text as it is,
// an int32_t in signed decimal, a uint32_t in unsigned decimal. A text is referred to,
// not copied: a parameter lives only as long as the raise call it is written for.
class MRaiseParameter {
 public:
  MRaiseParameter(const char16_t* name, const MString& text) : m_name(name), m_form(Form::kText), m_text(&text) {}
  MRaiseParameter(const char16_t* name, int32_t value) : m_name(name), m_form(Form::kSigned), m_signed(value) {}
  MRaiseParameter(const char16_t* name, uint32_t value) : m_name(name), m_form(Form::kUnsigned), m_unsigned(value) {}

  void AddTo(MError& error) const {
    switch (m_form) {
      case Form::kText:
        error.AddParameter(m_name, *m_text);
        break;
      case Form::kSigned:
        error.AddParameter(m_name, m_signed);
        break;
      case Form::kUnsigned:
        error.AddParameter(m_name, m_unsigned);
        break;
    }
  }

 private:
  enum class Form { kText, kSigned, kUnsigned };

  const char16_t* m_name;
  Form m_form;
  const MString* m_text = nullptr;
  int32_t m_signed = 0;
  uint32_t m_unsigned = 0;
};

using MRaiseParameters = std::initializer_list<MRaiseParameter>;

// Makes the location's root error `codeWord` (posting Root_error), adds the parameters and
// throws the error as a chain of its own.
[[noreturn]] inline void RaiseRootError(MDiagnosticsLocation& location, const void* object, int32_t line,
                                        const char16_t* codeWord, MRaiseParameters parameters = {}) {
  location.SetObject(object);
  location.SetLine(line);
  MError error;
  location.MakeRootError(error, codeWord);
  for (const MRaiseParameter& parameter : parameters) parameter.AddTo(error);
  location.Raise(error);
}

// The same with one parameter.
template <class Value>
[[noreturn]] void RaiseRootError(MDiagnosticsLocation& location, const void* object, int32_t line,
                                 const char16_t* codeWord, const char16_t* name, const Value& value) {
  RaiseRootError(location, object, line, codeWord, {MRaiseParameter(name, value)});
}

// The root error `codeWord` of a file or folder that failed, naming it and the system's
// reason: "fileName" and "winErrorCode", the Windows number of `error` (an errno value),
// or `otherwise` when Windows has none closer.
[[noreturn]] inline void RaiseFileError(MDiagnosticsLocation& location, const void* object, int32_t line,
                                        const char16_t* codeWord, const MString& path, int error,
                                        Platform::WinError otherwise) {
  RaiseRootError(location, object, line, codeWord,
                 {{u"fileName", path}, {u"winErrorCode", Platform::WinErrorOfErrno(error, otherwise)}});
}

// The same for a file reached through a symbolic link: the file that failed is `target`,
// the one the link leads to, named as "targetFileName" beside "fileName" when it is not
// `path` itself (an empty `target`, one that could not be found, names none).
[[noreturn]] inline void RaiseFileError(MDiagnosticsLocation& location, const void* object, int32_t line,
                                        const char16_t* codeWord, const MString& path, const MString& target,
                                        int error, Platform::WinError otherwise) {
  if (target.IsEmpty() || target == path) RaiseFileError(location, object, line, codeWord, path, error, otherwise);
  RaiseRootError(location, object, line, codeWord,
                 {{u"fileName", path},
                  {u"targetFileName", target},
                  {u"winErrorCode", Platform::WinErrorOfErrno(error, otherwise)}});
}

// Makes the location's cascade error `codeWord` (null for none; posting Cascade_error)
// with the parameters and throws a copy of `caught` with that error on top.
[[noreturn]] inline void RaiseCascadeError(MDiagnosticsLocation& location, const void* object, int32_t line,
                                           const MException& caught, const char16_t* codeWord,
                                           MRaiseParameters parameters = {}) {
  location.SetObject(object);
  location.SetLine(line);
  MError error;
  location.MakeCascadeError(error, codeWord);
  for (const MRaiseParameter& parameter : parameters) parameter.AddTo(error);
  location.RaiseCascade(caught, error);
}

// The body of a command's Execute: runs `body` in the command's diagnostics scope, and a
// failure leaves with the location's cascade (no code word) on top, so every command of
// a processor reports where it failed the same way.
template <class Body>
void RunCommandBody(MDiagnosticsLocation& location, const void* command, Body&& body) {
  MDiagnosticsObjectScope scope(location, command);
  try {
    body();
  } catch (const MException& caught) {
    RaiseCascadeError(location, command, __LINE__, caught, nullptr);
  }
}

// Posts Dismissed_error for a caught chain that the function drops and goes on from.
inline void DismissError(MDiagnosticsLocation& location, const void* object, int32_t line, const MException& caught) {
  location.SetObject(object);
  location.SetLine(line);
  location.LogDismissedError(caught);
}
