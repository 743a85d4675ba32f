#pragma once
// Moves whole texts between memory and files, encoded as UTF-8.
#include <fstream>

#include "BasicLib/MString.h"

class MTextFile {
 public:
  // Open modes.
  static constexpr int kRead = 1;
  static constexpr int kWrite = 2;        // truncates
  static constexpr int kWriteAtEnd = 6;   // output at the end; an existing file is emptied too

  // Raises "MTextFile.MTextFile:InvalidMode" for any other mode. Does not open.
  MTextFile(const MString& fileName, int mode);
  MTextFile(const MTextFile&) = delete;
  MTextFile& operator=(const MTextFile&) = delete;
  ~MTextFile();

  // Answers whether the file is open.
  bool Open();
  // Every byte from the current position on, decoded as UTF-8 (a leading byte-order
  // mark is dropped). Empty without error when the file is not open. Raises
  // "MTextFile.ReadString:FileBad" (MErrorFileRead) on a read error.
  void ReadString(MString& text);
  // UTF-8, no byte-order mark. Raises "MTextFile.WriteString:FileFail"
  // (MErrorFileWrite) when the bytes cannot be written.
  void WriteString(const MString& text);

 private:
  std::fstream m_stream;
  std::ios_base::openmode m_openMode;
  MString m_fileName;
};
