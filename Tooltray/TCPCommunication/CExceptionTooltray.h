#pragma once
// The error types of the tray client: CExceptionTooltray for the client and the tray's
// answers, CExceptionSocket for the transport, which adds the socket error number.
#include <cstdint>
#include <exception>
#include <string>

#include "BasicLib/MString.h"

// The throwing module, as the source file of an error: the client's or the transport's.
inline constexpr char kToolTrayClientModule[] = "Tooltray/ToolTrayClient";
inline constexpr char kTCPCommunicationModule[] = "Tooltray/TCPCommunication";

class CExceptionTooltray : public std::exception {
 public:
  // sourceFile names the throwing module (above); line is the line of the throw.
  CExceptionTooltray(const char* sourceFile, int32_t line, const MString& message,
                     const MString& errorName = MString(u"TooltrayError"));
  ~CExceptionTooltray() override;

  // The message narrowed byte for byte.
  const char* what() const noexcept override;

  const MString& GetSourceFile() const { return m_sourceFile; }
  int32_t GetLine() const { return m_line; }
  const MString& GetMessage() const { return m_message; }
  const MString& GetErrorName() const { return m_errorName; }

  // The message on one line: carriage returns dropped, line feeds and tabs as blanks.
  MString GetSingleLineMessage() const;
  // The source file's name without folder and extension ("TCPCommunication").
  MString GetSourceFileTitle() const;

 private:
  MString m_sourceFile;
  int32_t m_line;
  MString m_message;
  MString m_errorName;
  std::string m_what;
};

class CExceptionSocket : public CExceptionTooltray {
 public:
  // The transport's error. A code other than 0 is appended to the message as
  // "\n\nError details:\n<code>\n".
  CExceptionSocket(int32_t line, const MString& message, int32_t socketError);
  ~CExceptionSocket() override;

  int32_t GetSocketError() const { return m_socketError; }

 private:
  int32_t m_socketError;
};
