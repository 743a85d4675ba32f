/*
 * Reads and writes a whole text as UTF-8 through one file stream. The constructor only translates
 * the mode; Open must succeed before ReadString or WriteString can move any bytes. Open reports
 * failure by its result, while failed reads and writes raise an error that names the file.
 */
#include "BasicLib/MTextFile.h"

#include <string>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "Platform/Text/Utf.h"

namespace {

std::ios_base::openmode OpenModeOf(int mode) {
  switch (mode) {
    case MTextFile::kRead:
      return std::ios_base::in;
    case MTextFile::kWrite:
      return std::ios_base::out | std::ios_base::trunc;
    case MTextFile::kWriteAtEnd:
      return std::ios_base::out | std::ios_base::ate;
    default:
      throw MException(MError(MError::MakeCode("MTextFile", "MTextFile", u"InvalidMode")));
  }
}

}  // namespace

MTextFile::MTextFile(const MString& fileName, int mode)
    : m_openMode(OpenModeOf(mode)), m_fileName(fileName) {}

MTextFile::~MTextFile() {
  if (m_stream.is_open()) m_stream.close();
}

bool MTextFile::Open() {
  // Output without in/app empties an existing file, as the modes promise.
  const std::ios_base::openmode mode =
      (m_openMode & std::ios_base::out) ? (m_openMode | std::ios_base::trunc) : m_openMode;
  // On a file that is already open this sets the fail bit and keeps the position; the clear below
  // removes the bit and the result is true.
  m_stream.open(Platform::Utf16ToUtf8(m_fileName.Str()), mode);
  if (m_stream.is_open()) {
    m_stream.clear();
  } else {
    m_stream.setstate(std::ios_base::failbit);
  }
  return m_stream.is_open();
}

void MTextFile::ReadString(MString& text) {
  text = MString();
  if (!m_stream.is_open()) return;
  std::string bytes;
  char block[1024];
  // The last, partial block makes read fail, so gcount decides whether it counts: 2500 bytes
  // arrive as 1024, 1024 and 452.
  while (m_stream.read(block, sizeof block) || m_stream.gcount() > 0) {
    bytes.append(block, static_cast<size_t>(m_stream.gcount()));
    if (m_stream.eof()) break;
  }
  // Reaching the end sets the fail bit too, so only the bad bit tells of an error.
  if (m_stream.bad()) {
    MErrorFileRead error(MError::MakeCode("MTextFile", "ReadString", u"FileBad"));
    error.AddParameter(u"filename", m_fileName);
    throw MException(error);
  }
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  text = MString(Platform::Utf8ToUtf16(bytes));
}

void MTextFile::WriteString(const MString& text) {
  const std::string bytes = Platform::Utf16ToUtf8(text.Str());
  m_stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Without the flush, bytes could stay buffered and a failed write would pass the test below.
  m_stream.flush();
  if (m_stream.fail()) {
    MErrorFileWrite error(MError::MakeCode("MTextFile", "WriteString", u"FileFail"));
    error.AddParameter(u"filename", m_fileName);
    throw MException(error);
  }
}
