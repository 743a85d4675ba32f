// An XML archive whose file is kept enciphered: what Close writes, what Open accepts,
// and that no archive enciphers unless told to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectLib/ObjectLibSettings.h"
#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace xml_test {
namespace {

using test_support::ErrorCodes;
using test_support::ReadFile;
using test_support::WriteFile;

// Drives an archive through a real file in a temporary directory, with its cipher switched on by a
// flag after construction. One helper writes a number, a text with markup characters and an
// unnamed array, closes the archive and answers the plain document, which the tests compare with
// the bytes on disk. Readers must set the same flag before Open and be given the same key. The
// rest covers failing opens: a wrong key, content that is not whole blocks, and a reader without
// the flag.
class XmlCipherFileTest : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    test_support::TempRootTest::SetUp();
    RegisterTestClasses();
  }
  std::string PathOf(const char* name) const { return (Root() / name).string(); }

  // Writes a few settings through an enciphering archive and answers its document text.
  std::string WriteEnciphered(const std::string& path, const std::string& key) {
    KArchiveXML archive(path, key);
    archive.cipherEnabled = true;
    EXPECT_EQ(archive.Open(false), 0);
    EXPECT_EQ(archive.Write("Trigger", int32_t{6}), 0);
    EXPECT_EQ(archive.Write("Label", std::string("<ruby & gold>")), 0);
    const int32_t cells[] = {1, 2, 3};
    EXPECT_EQ(archive.WriteArray("", cells, 3), 0);
    EXPECT_EQ(archive.Close(), 0);
    return archive.GetContents();
  }
};

TEST_F(XmlCipherFileTest, ArchivesAreNotEncipheredUnlessTold) {
  KArchiveXML archive(PathOf("plain.xml"), "");
  EXPECT_FALSE(archive.cipherEnabled);
  // An empty key argument selects the default key, so "" is a usable key here.
  EXPECT_EQ(archive.key, ObjectLibSettings::kDefaultArchiveKey);
  ASSERT_EQ(archive.Open(false), 0);
  ASSERT_EQ(archive.Write("A", int32_t{1}), 0);
  ASSERT_EQ(archive.Close(), 0);
  EXPECT_EQ(ReadFile(PathOf("plain.xml")), archive.GetContents());
}

TEST_F(XmlCipherFileTest, EncipheredFileIsHexOfWholeBlocksAndReadsBack) {
  const std::string path = PathOf("secret.xml");
  const std::string document = WriteEnciphered(path, "");
  const std::string file = ReadFile(path);
  EXPECT_EQ(file.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Padding adds 1 to 8 bytes and each byte takes two digits: 20 bytes grow to 24 and give 48
  // digits, while 24 grow to 32 and give 64.
  EXPECT_EQ(file.size(), 2 * (document.size() + 8 - document.size() % 8));

  KArchiveXML reader(path, "");
  reader.cipherEnabled = true;
  ASSERT_EQ(reader.Open(true), 0);
  EXPECT_EQ(reader.GetContents(), document);
  std::string label;
  ASSERT_EQ(reader.Read("Label", &label), 0);
  EXPECT_EQ(label, "<ruby & gold>");
}

TEST_F(XmlCipherFileTest, AnotherKeyFindsNoDocument) {
  const std::string path = PathOf("secret.xml");
  WriteEnciphered(path, "the writer's key");
  const std::string file = ReadFile(path);
  // The empty string stands for the default key, which differs from the writer's too.
  for (const std::string key : {"another key", ""}) {
    SCOPED_TRACE(key);
    KArchiveXML reader(path, key);
    reader.cipherEnabled = true;
    EXPECT_EQ(reader.Open(false), 1121);
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1126, 1121}));
    // Nothing was loaded, so nothing is saved over the file.
    EXPECT_EQ(reader.Close(), 0);
    EXPECT_EQ(ReadFile(path), file);
  }
}

TEST_F(XmlCipherFileTest, FilesThatAreNoWholeBlocksAreNotWellFormed) {
  const std::string path = PathOf("odd.xml");
  // The first content is not hex, thirty digits make 15 bytes and so no multiple of 8, and the
  // last is an empty file.
  for (const std::string& content : {std::string("<KArchiveXML/>"), std::string(30, 'A'), std::string()}) {
    SCOPED_TRACE(content);
    WriteFile(path, content);
    KArchiveXML reader(path, "");
    reader.cipherEnabled = true;
    EXPECT_EQ(reader.Open(true), 1121);
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1126, 1121}));
  }
}

TEST_F(XmlCipherFileTest, PlainReaderDoesNotTakeAnEncipheredFile) {
  const std::string path = PathOf("secret.xml");
  WriteEnciphered(path, "");
  KArchiveXML reader(path, "");
  EXPECT_EQ(reader.Open(true), 1121);
}

}  // namespace
}  // namespace xml_test
