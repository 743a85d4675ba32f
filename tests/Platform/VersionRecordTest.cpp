// The version record read from an ELF file's section headers, and the other module
// facts of the platform layer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Process/Module.h"
#include "tests/support/TempRoot.h"

namespace {

// The link's text comes without a terminating NUL, so the string is cut by the returned length. A
// failed call gives an empty path.
std::string SelfPath() {
  std::vector<char> buffer(1 << 16);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// A minimal relocatable ELF file: a null section, the name table and one more section.
class ElfBuilder {
 public:
  // The defaults of these fields make a file the reader accepts, so a test can spoil one property
  // and leave the rest right.
  bool elf64 = true;
  // Changes only the byte order mark in the identification; Put goes on writing the low byte
  // first.
  bool bigEndian = false;
  std::string sectionName = ".localiser_version";
  std::string content;
  uint32_t sectionType = 1;         // PROGBITS
  uint64_t contentOffsetShift = 0;  // moves the section's offset past the file's end

  // Lays out header, name table, content and section table in that order, with no padding between
  // them. In a 64-bit file the default section name makes the name table 11 + 18 + 1 = 30 bytes
  // long, so content starts at 64 + 30 = 94; with 54 bytes of content the section table starts at
  // 148, and three entries of 64 bytes end the file at 340.
  std::vector<unsigned char> Build() const {
    const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + std::string(1, '\0');
    const size_t headerSize = elf64 ? 64 : 52;
    const size_t entrySize = elf64 ? 64 : 40;
    const size_t namesOffset = headerSize;
    const size_t contentOffset = namesOffset + names.size();
    const size_t tableOffset = contentOffset + content.size();

    // Filled with zeros, so the null section's entry and the header fields not set below need no
    // writing.
    std::vector<unsigned char> file(tableOffset + 3 * entrySize, 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(elf64 ? 2 : 1),
                                   static_cast<unsigned char>(bigEndian ? 2 : 1), 1};
    std::memcpy(file.data(), ident, sizeof(ident));
    Put(file, 16, 2, 1);  // relocatable
    if (elf64) {
      // The 64-bit header holds the section table's offset at 40, then the header size, entry
      // size, number of entries and index of the name table. The 32-bit branch writes the same
      // five values at that class's offsets.
      Put(file, 40, 8, tableOffset);
      Put(file, 52, 2, headerSize);
      Put(file, 58, 2, entrySize);
      Put(file, 60, 2, 3);
      Put(file, 62, 2, 1);
    } else {
      Put(file, 32, 4, tableOffset);
      Put(file, 40, 2, headerSize);
      Put(file, 46, 2, entrySize);
      Put(file, 48, 2, 3);
      Put(file, 50, 2, 1);
    }
    std::memcpy(&file[namesOffset], names.data(), names.size());
    if (!content.empty()) std::memcpy(&file[contentOffset], content.data(), content.size());
    // The numbers 1 and 11 are where the two names start in the name table: after its leading NUL,
    // and after ".shstrtab" with its own NUL. Type 3 marks a string table.
    Section(file, tableOffset + entrySize, 1, 3, namesOffset, names.size());
    Section(file, tableOffset + 2 * entrySize, 11, sectionType, contentOffset + contentOffsetShift, content.size());
    return file;
  }

 private:
  // Writes the low byte first whatever machine the test runs on; 258 in two bytes becomes 02 01. A
  // value too large for the field loses its upper bytes.
  static void Put(std::vector<unsigned char>& file, size_t at, int bytes, uint64_t value) {
    for (int i = 0; i < bytes; ++i) file[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  }
  void Section(std::vector<unsigned char>& file, size_t at, uint32_t name, uint32_t type, uint64_t offset,
               uint64_t size) const {
    Put(file, at, 4, name);
    Put(file, at + 4, 4, type);
    // The flags and address before the offset take 8 bytes each in the 64-bit class and 4 in the
    // other, which moves offset and size.
    if (elf64) {
      Put(file, at + 24, 8, offset);
      Put(file, at + 32, 8, size);
    } else {
      Put(file, at + 16, 4, offset);
      Put(file, at + 20, 4, size);
    }
  }
};

// Eight bytes of magic, four 16-bit numbers with the low byte first, then the texts. The numbers
// are fixed at 4, 7, 2 and 6354 (D2 18 is hex 18D2), whatever version the texts name.
std::string Record(const std::string& texts) {
  return std::string("LOCVERS1") + std::string("\x04\x00\x07\x00\x02\x00\xd2\x18", 8) + texts;
}

class VersionRecordTest : public test_support::TempFolderTest {
 protected:
  // Numbers its files, so that several calls in one test never overwrite each other.
  std::string Write(const std::vector<unsigned char>& bytes) {
    const std::string path = (Folder() / ("file" + std::to_string(m_count++))).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  int m_count = 0;
};

TEST_F(VersionRecordTest, ReadsTheRecordOfBothElfClasses) {
  for (bool elf64 : {true, false}) {
    ElfBuilder builder;
    builder.elf64 = elf64;
    // The 38 bytes are 11 + 13 + 14: the last text has its own NUL and three more zeros, which the
    // reader must accept after the record. The literal is split because \0 followed by 4 would be
    // read as one octal escape.
    builder.content = Record(std::string("4.7.2.6354\0Zelto driver\0" "4.7.2.6354\0\0\0", 38));
    Platform::VersionRecord record;
    ASSERT_EQ(Platform::ReadVersionRecord(Write(builder.Build()), record), 0) << elf64;
    EXPECT_EQ(record.major, 4);
    EXPECT_EQ(record.minor, 7);
    EXPECT_EQ(record.build, 2);
    EXPECT_EQ(record.revision, 6354);
    EXPECT_EQ(record.versionText, "4.7.2.6354");
    EXPECT_EQ(record.fileDescription, "Zelto driver");
    EXPECT_EQ(record.productVersion, "4.7.2.6354");
  }
}

// The change is a plain function pointer, which a lambda without captures converts to; it is
// applied to a builder that is valid until then.
struct BadCase {
  const char* name;
  void (*change)(ElfBuilder&);
  int expected;
};

TEST_F(VersionRecordTest, BadFilesAreRefusedWithoutReadingOutside) {
  // Only a file without the named section counts as having no record; a section that is there but
  // unusable is malformed. Cutting the content to 12 bytes leaves the magic and two of the four
  // numbers, and removing the last byte takes the final text's NUL. Section type 8 means that the
  // section has no bytes in the file.
  const BadCase cases[] = {
      {"no record section", [](ElfBuilder& b) { b.sectionName = ".data"; }, Platform::kErrorVersionRecordMissing},
      {"wrong magic", [](ElfBuilder& b) { b.content[0] = 'X'; }, Platform::kErrorVersionRecordMalformed},
      {"text without end", [](ElfBuilder& b) { b.content.pop_back(); }, Platform::kErrorVersionRecordMalformed},
      {"numbers cut", [](ElfBuilder& b) { b.content.resize(12); }, Platform::kErrorVersionRecordMalformed},
      {"empty section", [](ElfBuilder& b) { b.content.clear(); }, Platform::kErrorVersionRecordMalformed},
      {"beyond the file", [](ElfBuilder& b) { b.contentOffsetShift = 1u << 20; },
       Platform::kErrorVersionRecordMalformed},
      {"offset overflow", [](ElfBuilder& b) { b.contentOffsetShift = ~uint64_t{0} - 8; },
       Platform::kErrorVersionRecordMalformed},
      {"no bits", [](ElfBuilder& b) { b.sectionType = 8; }, Platform::kErrorVersionRecordMalformed},
      {"big-endian", [](ElfBuilder& b) { b.bigEndian = true; }, Platform::kErrorVersionRecordMalformed},
  };
  for (const auto& c : cases) {
    ElfBuilder builder;
    builder.content = Record(std::string("1.0.0.0\0d\0" "1.0\0", 14));
    c.change(builder);
    Platform::VersionRecord record;
    // Shows that a failed read leaves the caller's record as it was.
    record.fileDescription = "untouched";
    EXPECT_EQ(Platform::ReadVersionRecord(Write(builder.Build()), record), c.expected) << c.name;
    EXPECT_EQ(record.fileDescription, "untouched") << c.name;
  }
}

TEST_F(VersionRecordTest, FilesThatAreNotElf) {
  Platform::VersionRecord record;
  EXPECT_EQ(Platform::ReadVersionRecord((Folder() / "missing").string(), record), Platform::kErrorFileNotFound);
  EXPECT_EQ(Platform::ReadVersionRecord(Write({}), record), Platform::kErrorVersionRecordMalformed);
  EXPECT_EQ(Platform::ReadVersionRecord(Write({'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 0, 0, 0, 0, 0, 0, 0}),
                                        record),
            Platform::kErrorVersionRecordMalformed);
  ElfBuilder builder;
  // The record itself is valid, so cutting the file is all that can make it fail.
  builder.content = Record(std::string("1\0d\0" "1\0", 6));
  auto cut = builder.Build();
  cut.resize(40);  // header cut short
  EXPECT_EQ(Platform::ReadVersionRecord(Write(cut), record), Platform::kErrorVersionRecordMalformed);
}

// A file that cannot be read is never reported as a malformed record: each cause keeps
// its own number (an unreadable file once came back as 13, EACCES, which is also the
// number of a malformed record).
TEST_F(VersionRecordTest, UnreadableAndMalformedFilesAreToldApart) {
  // No one opens this FIFO for writing, so an ordinary blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo((Folder() / "fifo").c_str(), 0600), 0);
  // None of these causes rests on permission bits, which would not stop a test run as root. The
  // path through a file uses a regular file where a folder would have to be.
  const struct {
    const char* name;
    std::string path;
    Platform::WinError expected;
  } cases[] = {
      {"a folder", Folder().string(), Platform::kErrorAccessDenied},
      {"a FIFO, never waited for", (Folder() / "fifo").string(), Platform::kErrorReadFault},
      {"a path through a file", Write({'x'}) + "/program", Platform::kErrorPathNotFound},
      {"a script", Write({'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}), Platform::kErrorVersionRecordMalformed},
  };
  for (const auto& c : cases) {
    Platform::VersionRecord record;
    record.fileDescription = "untouched";
    EXPECT_EQ(Platform::ReadVersionRecord(c.path, record), c.expected) << c.name;
    EXPECT_EQ(record.fileDescription, "untouched") << c.name;
  }
  // Were these numbers equal, the table above could pass without the causes being told apart.
  EXPECT_NE(Platform::kErrorAccessDenied, Platform::kErrorVersionRecordMalformed);
  EXPECT_NE(Platform::kErrorReadFault, Platform::kErrorVersionRecordMalformed);
}

// Runs only where the build defines the stamped version. The four numbers are joined with dots and
// compared with it, as are both version texts, so the numeric and the written form cannot drift
// apart unnoticed.
TEST(StampedProgramTest, ThisProgramCarriesItsRecord) {
#ifndef LOCALISER_STAMPED_VERSION
  GTEST_SKIP() << "this test program carries no version record";
#else
  Platform::VersionRecord record;
  ASSERT_EQ(Platform::ReadVersionRecord(SelfPath(), record), 0);
  char text[64];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned{record.major}, unsigned{record.minor},
                unsigned{record.build}, unsigned{record.revision});
  EXPECT_STREQ(text, LOCALISER_STAMPED_VERSION);
  EXPECT_EQ(record.versionText, LOCALISER_STAMPED_VERSION);
  EXPECT_EQ(record.productVersion, LOCALISER_STAMPED_VERSION);
  EXPECT_EQ(record.fileDescription, "Localiser Platform tests");
#endif
}

TEST(ModuleFacts, PathsVersionAndProcessors) {
  // Null stands for the running program. An address stands for the module that contains it, here
  // the program again through one of its own functions, and then the C library through getpid.
  EXPECT_EQ(Platform::ModuleFilePath(nullptr), SelfPath());
  EXPECT_EQ(Platform::ModuleFilePath(reinterpret_cast<const void*>(&SelfPath)), SelfPath());
  const std::string libc = Platform::ModuleFilePath(reinterpret_cast<const void*>(&::getpid));
  EXPECT_NE(libc.find("libc"), std::string::npos) << libc;

  Platform::OsVersion version;
  ASSERT_TRUE(Platform::GetOsVersion(version));
  EXPECT_GT(version.major, 0u);
  EXPECT_EQ(version.servicePackMajor, 0u);

  const Platform::SystemInfo info = Platform::NativeSystemInfo();
  EXPECT_GE(info.processorCount, 1u);
#if defined(__x86_64__)
  EXPECT_EQ(info.architecture, Platform::kArchitectureX64);
#endif
}

}  // namespace
