/*
 * Builds the complete error text once, at construction, so that what(), GetMessage and the
 * one-line form all draw on the same message.
 */
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"

#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

CExceptionTooltray::CExceptionTooltray(const char* sourceFile, int32_t line, const MString& message,
                                       const MString& errorName)
    : m_sourceFile(sourceFile), m_line(line), m_message(message), m_errorName(errorName),
      m_what(ToolTrayClient::BytesFromWide(message.Str())) {}

CExceptionTooltray::~CExceptionTooltray() = default;

const char* CExceptionTooltray::what() const noexcept { return m_what.c_str(); }

MString CExceptionTooltray::GetSingleLineMessage() const {
  std::u16string line;
  line.reserve(static_cast<size_t>(m_message.GetLength()));
  for (const char16_t ch : m_message.Str()) {
    // Dropping the carriage return makes a CR LF pair one blank, not two: "a\r\nb" becomes "a b".
    if (ch == u'\r') continue;
    line += ch == u'\n' || ch == u'\t' ? u' ' : ch;
  }
  return MString(std::move(line));
}

MString CExceptionTooltray::GetSourceFileTitle() const {
  return MString(ToolTrayClient::FileTitleFromPath(m_sourceFile.Str()));
}

// The code is joined to the text before the base is constructed, because the base narrows the
// message for what() right there; code 5 adds "\n\nError details:\n5\n".
CExceptionSocket::CExceptionSocket(int32_t line, const MString& message, int32_t socketError)
    : CExceptionTooltray(kTCPCommunicationModule, line,
                         socketError == 0 ? message
                                          : message + u"\n\nError details:\n" + MString(std::to_string(socketError)) + u"\n"),
      m_socketError(socketError) {}

CExceptionSocket::~CExceptionSocket() = default;
