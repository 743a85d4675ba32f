// MTextFile: whole texts to and from UTF-8 files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "BasicLib/MTextFile.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

class TextFileTest : public test_support::TempFolderTest {
 protected:
  // The folder is kept as UTF-8 and MTextFile takes UTF-16, so the joined path is converted as a
  // whole.
  MString PathOf(const char* name) const { return MString(Platform::Utf8ToUtf16(m_folder + "/" + name)); }

  // Goes past MTextFile to the bytes on disk, so that a mistake made alike in writing and reading
  // cannot cancel itself out.
  std::string BytesOf(const char* name) const { return test_support::ReadFile(m_folder + "/" + name); }
  void PutBytes(const char* name, const std::string& bytes) const {
    test_support::WriteFile(m_folder + "/" + name, bytes);
  }

  MString ReadAll(const MString& path) {
    MTextFile file(path, MTextFile::kRead);
    // Not fatal, since a fatal check cannot be used in a function that returns a value. If the
    // file does not open, the text comes back empty.
    EXPECT_TRUE(file.Open());
    MString text;
    file.ReadString(text);
    return text;
  }

  // Set while the fixture is being constructed, before SetUp runs, so the base class must have its
  // folder ready by the end of its own constructor.
  const std::string m_folder = Folder().string();
};

// The thrown chain's only error, checked for class, code and file name.
template <class ErrorClass, class F>
void ExpectRaises(F&& call, const char16_t* code, const MString& fileName) {
  try {
    call();
    ADD_FAILURE() << "nothing raised";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetErrorCount(), 1);
    const MError* error = e.GetError(0);
    // Compares class objects by address, so a derived error does not pass where MError is
    // expected.
    EXPECT_EQ(&error->GetRuntimeClass(), &ErrorClass::StaticRuntimeClass());
    EXPECT_EQ(error->GetCode(), MString(code));
    // An empty name means that the error is not checked for a file, as with invalid modes.
    if (!fileName.IsEmpty()) {
      EXPECT_EQ(error->GetParameters().at(MString(u"filename")), fileName);
    }
  }
}

TEST_F(TextFileTest, WritesUtf8WithoutByteOrderMarkAndReadsItBack) {
  // Long enough that a four-byte sequence straddles the 1024-byte read blocks.
  const MString text(std::u16string(1022, u'a') + u"\U0001D11E \u00FC\u20AC\r\nline 2\n");
  {
    MTextFile file(PathOf("a.xml"), MTextFile::kWrite);
    ASSERT_TRUE(file.Open());
    file.WriteString(text);
  }
  // Read only after the block above has destroyed the file object, since text may sit in a buffer
  // until then.
  const std::string bytes = BytesOf("a.xml");
  EXPECT_EQ(bytes, Platform::Utf16ToUtf8(text.Str()));
  // The sign takes bytes 1022 to 1025, so the first 1024-byte block ends after two of its four
  // bytes.
  EXPECT_EQ(bytes.substr(1022, 4), "\xF0\x9D\x84\x9E");
  EXPECT_EQ(ReadAll(PathOf("a.xml")), text);
}

TEST_F(TextFileTest, BothWriteModesEmptyAnExistingFile) {
  for (const int mode : {MTextFile::kWrite, MTextFile::kWriteAtEnd}) {
    SCOPED_TRACE(mode);
    // Longer than the new text on purpose: written over without emptying, the file would read "new
    // textonger old content". The two writes below must still follow one another.
    PutBytes("old.txt", "a much longer old content");
    {
      MTextFile file(PathOf("old.txt"), mode);
      ASSERT_TRUE(file.Open());
      file.WriteString(u"new");
      file.WriteString(u" text");
    }
    EXPECT_EQ(BytesOf("old.txt"), "new text");
  }
}

TEST_F(TextFileTest, LeadingByteOrderMarkIsDropped) {
  PutBytes("bom.txt", "\xEF\xBB\xBF<x/>\xEF\xBB\xBF");
  // Only the mark at the very start is dropped; the later one is text and stays as U+FEFF.
  EXPECT_EQ(ReadAll(PathOf("bom.txt")), MString(u"<x/>\uFEFF"));
}

TEST_F(TextFileTest, InvalidModesRaise) {
  for (const int mode : {0, 3, 4, 5, 7, 8, -1}) {
    SCOPED_TRACE(mode);
    // The constructor itself raises, before there is an object to open, which is why no file may
    // exist afterwards.
    ExpectRaises<MError>([&] { MTextFile file(PathOf("x.txt"), mode); }, u"MTextFile.MTextFile:InvalidMode",
                         MString());
  }
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/x.txt"));
}

TEST_F(TextFileTest, ConstructionDoesNotOpen) {
  { MTextFile file(PathOf("never.txt"), MTextFile::kWrite); }
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/never.txt"));
}

TEST_F(TextFileTest, MissingFileDoesNotOpenAndReadsEmpty) {
  MTextFile file(PathOf("missing.txt"), MTextFile::kRead);
  EXPECT_FALSE(file.Open());
  MString text(u"stale");
  // Reading a file that did not open raises nothing but must still clear the caller's text;
  // writing to one raises, as WriteErrorRaisesFileFail expects.
  file.ReadString(text);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(TextFileTest, ReadErrorRaisesFileBad) {
  // A folder opens as a stream on Linux but cannot be read.
  const MString folder(Platform::Utf8ToUtf16(m_folder));
  MTextFile file(folder, MTextFile::kRead);
  if (!file.Open()) GTEST_SKIP() << "this platform refuses to open a folder";
  MString text;
  ExpectRaises<MErrorFileRead>([&] { file.ReadString(text); }, u"MTextFile.ReadString:FileBad", folder);
}

TEST_F(TextFileTest, WriteErrorRaisesFileFail) {
  // The parent folder does not exist, and opening for writing does not create it.
  MTextFile unopened(PathOf("dir-missing/x.txt"), MTextFile::kWrite);
  EXPECT_FALSE(unopened.Open());
  ExpectRaises<MErrorFileWrite>([&] { unopened.WriteString(u"x"); }, u"MTextFile.WriteString:FileFail",
                                PathOf("dir-missing/x.txt"));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
  MTextFile full(u"/dev/full", MTextFile::kWrite);
  // Opening /dev/full succeeds; only writing to it fails, as if the disk were full.
  ASSERT_TRUE(full.Open());
  // WriteString itself has to raise, so even four characters must reach the device before it
  // returns; left in a buffer, they would show no error yet.
  ExpectRaises<MErrorFileWrite>([&] { full.WriteString(u"data"); }, u"MTextFile.WriteString:FileFail",
                                u"/dev/full");
}

}  // namespace
