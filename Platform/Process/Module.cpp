/*
 * Answers questions about loaded modules, the machine and the kernel, and reads a version record
 * out of an ELF file. An address is matched against the segments the dynamic loader reports, with
 * /proc/self/exe naming the program itself. The record is reached step by step: ELF header,
 * section table, section name table, then the section with the wanted name, whose bytes
 * ParseRecord splits up. Offsets and sizes taken from the file go through File::Read, which checks
 * them against the file's length before reading.
 */
#include "Platform/Process/Module.h"

#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/Files/FileIo.h"
#include "Platform/Text/StringTable.h"

namespace Platform {

namespace {

// readlink cuts silently: grow the buffer until the answer is shorter than it.
std::string ReadLink(const char* link) {
  std::vector<char> buffer(261);
  for (;;) {
    const ssize_t length = readlink(link, buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // A length equal to the buffer size may mean a cut text, so a link of exactly 261 bytes is
    // read again with 522.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    // Ends the doubling, so the loop cannot grow the buffer without limit.
    if (buffer.size() > (size_t{1} << 24)) {
      errno = ENAMETOOLONG;
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Carries the address into the dl_iterate_phdr callback and the answer back out.
struct FindModule {
  uintptr_t address;
  bool found = false;
  bool mainProgram = false;
  std::string name;
};

// Called once per loaded object. Only PT_LOAD segments occupy memory, so only they can contain the
// address.
int FindModuleCallback(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* find = static_cast<FindModule*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // The end is exclusive: a segment starting at 0x1200 with p_memsz 0x100 covers 0x1200 to
    // 0x12FF. p_memsz rather than the size in the file is used so that zero-filled data counts
    // too.
    if (find->address >= start && find->address < start + segment.p_memsz) {
      find->found = true;
      // The loader reports the main program with an empty name; ModuleFilePath then finds its path
      // another way.
      find->mainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
      if (!find->mainProgram) find->name = info->dlpi_name;
      // A value other than 0 stops the iteration.
      return 1;
    }
  }
  return 0;
}

// The bytes are put together lowest first, whatever the host's byte order and the alignment of p.
// The caller must make sure that enough bytes are there.
uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t ReadU64(const unsigned char* p) {
  return static_cast<uint64_t>(ReadU32(p)) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32);
}

// A program file opened for reading parts of it.
class File {
 public:
  // kErrorSuccess, or the Windows number of the reason the file cannot be read.
  WinError Open(const std::string& path) {
    if (const int error = OpenForReading(path, m_file); error != 0) return ErrorOf(error);
    struct stat st{};
    if (::fstat(m_file.Get(), &st) != 0) return ErrorOf(errno);
    m_size = static_cast<uint64_t>(st.st_size);
    return kErrorSuccess;
  }

  // kErrorSuccess, the number of a read error, or malformed when the range lies
  // outside the file.
  WinError Read(uint64_t offset, uint64_t size, std::vector<unsigned char>& out) const {
    // Written as a subtraction so that offset + size cannot wrap. With a 100-byte file, offset 90
    // and size 20, 20 exceeds the remaining 10 and the read is refused. It also keeps the resize
    // below within the file's length.
    if (offset > m_size || size > m_size - offset) return kErrorVersionRecordMalformed;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
      // pread may deliver less than asked for, so the loop continues at the first byte still
      // missing.
      const ssize_t n = ::pread(m_file.Get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrorOf(errno);
      }
      // The file has become shorter since Open measured it; without this exit the loop would never
      // end.
      if (n == 0) return kErrorVersionRecordMalformed;
      done += static_cast<size_t>(n);
    }
    return kErrorSuccess;
  }

 private:
  // A file that cannot be read is never reported as a malformed record.
  static WinError ErrorOf(int error) { return WinErrorOfErrno(error, kErrorReadFault); }

  FileDescriptor m_file;
  uint64_t m_size = 0;
};

struct Section {
  uint32_t name = 0;
  uint32_t type = 0;
  uint32_t link = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// A section of this type occupies no bytes in the file, so its offset and size describe nothing
// that can be read.
constexpr uint32_t kSectionNoBits = 8;
constexpr uint64_t kMaxRecordSize = 64 * 1024;
constexpr uint64_t kMaxNameTableSize = 16 * 1024 * 1024;

// Takes only the needed fields of an entry. In the 64-bit layout offset and size are 8 bytes wide,
// which moves the fields behind them. The entry must have at least the minimum length that
// ReadVersionRecord checks.
Section ParseSection(const unsigned char* p, bool elf64) {
  Section s;
  s.name = ReadU32(p);
  s.type = ReadU32(p + 4);
  if (elf64) {
    s.offset = ReadU64(p + 24);
    s.size = ReadU64(p + 32);
    s.link = ReadU32(p + 40);
  } else {
    s.offset = ReadU32(p + 16);
    s.size = ReadU32(p + 20);
    s.link = ReadU32(p + 24);
  }
  return s;
}

// Magic, four numbers, three texts each ending with a NUL.
bool ParseRecord(const std::vector<unsigned char>& data, VersionRecord& record) {
  // 16 is the 8 bytes of magic plus four 2-byte numbers; the size test must come first so that
  // memcmp stays inside the data.
  if (data.size() < 16 || std::memcmp(data.data(), kVersionRecordMagic, 8) != 0) return false;
  VersionRecord parsed;
  parsed.major = ReadU16(&data[8]);
  parsed.minor = ReadU16(&data[10]);
  parsed.build = ReadU16(&data[12]);
  parsed.revision = ReadU16(&data[14]);
  size_t pos = 16;
  for (std::string* text : {&parsed.versionText, &parsed.fileDescription, &parsed.productVersion}) {
    // The search is limited to the remaining bytes, so a text without its NUL fails instead of
    // running past the end. A text "1.2" at 16 has length 3 and puts the next one at 20. Bytes
    // after the third text are ignored.
    const void* end = pos < data.size() ? std::memchr(&data[pos], '\0', data.size() - pos) : nullptr;
    if (end == nullptr) return false;
    const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - &data[pos]);
    text->assign(reinterpret_cast<const char*>(&data[pos]), length);
    pos += length + 1;
  }
  // Assigned only once everything has parsed, so a failure leaves the caller's record as it was.
  record = std::move(parsed);
  return true;
}

}  // namespace

std::string ModuleFilePath(const void* address) {
  // The program's resource module handle is what start-up code holds as the program's
  // module instance; it lives on the heap, outside any loaded file.
  if (address == static_cast<const void*>(ProgramModule())) address = nullptr;
  // A null address means the program itself and goes straight to the link below. An address in no
  // loaded object gives an empty text with errno ENOENT.
  if (address != nullptr) {
    FindModule find{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(FindModuleCallback, &find);
    if (!find.found) {
      errno = ENOENT;
      return std::string();
    }
    if (!find.mainProgram) return find.name;
  }
  return ReadLink("/proc/self/exe");
}

// The machine name comes from the kernel, not from how this program was built. "arm64" has to be
// compared before the "arm" prefix test, which would match it too. An unknown name, or a failing
// uname, leaves the architecture at its default.
SystemInfo NativeSystemInfo() {
  SystemInfo info;
  utsname names{};
  if (uname(&names) == 0) {
    const std::string machine = names.machine;
    if (machine == "x86_64" || machine == "amd64")
      info.architecture = kArchitectureX64;
    else if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686")
      info.architecture = kArchitectureX86;
    else if (machine == "ia64")
      info.architecture = kArchitectureIa64;
    else if (machine == "aarch64" || machine == "arm64")
      info.architecture = kArchitectureArm64;
    else if (machine.rfind("arm", 0) == 0)
      info.architecture = kArchitectureArm;
  }
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure; the count handed out is at least 1.
  info.processorCount = count > 0 ? static_cast<uint32_t>(count) : 1;
  return info;
}

bool GetOsVersion(OsVersion& version) {
  utsname names{};
  if (uname(&names) != 0) return false;
  // "6.1.0-13-amd64": digits only, so no locale is involved.
  unsigned numbers[2] = {0, 0};
  const char* p = names.release;
  // Each of the two numbers must begin with a digit. "6.1.0-13-amd64" gives 6 and 1, while a bare
  // "6" fails with EINVAL on the second pass.
  for (unsigned& number : numbers) {
    if (*p < '0' || *p > '9') {
      errno = EINVAL;
      return false;
    }
    while (*p >= '0' && *p <= '9') number = number * 10 + static_cast<unsigned>(*p++ - '0');
    if (*p == '.') ++p;
  }
  // Only major and minor are taken from the release; the caller's version is not touched on
  // failure.
  version = OsVersion{numbers[0], numbers[1], 0, 0};
  return true;
}

WinError ReadVersionRecord(const std::string& path, VersionRecord& record) {
  File file;
  if (const WinError error = file.Open(path); error != kErrorSuccess) return error;

  std::vector<unsigned char> header;
  // The first 16 bytes tell which of the two header layouts follows, and so how much to read next.
  if (const WinError error = file.Read(0, 16, header)) return error;
  if (std::memcmp(header.data(), "\x7f" "ELF", 4) != 0) return kErrorVersionRecordMalformed;
  const bool elf64 = header[4] == 2;
  // Byte 5 must announce little-endian data, since the ReadU helpers assume that order.
  if ((header[4] != 1 && !elf64) || header[5] != 1) return kErrorVersionRecordMalformed;
  if (const WinError error = file.Read(0, elf64 ? 64 : 52, header)) return error;

  uint64_t sectionOffset;
  uint32_t entrySize, count, namesIndex;
  if (elf64) {
    sectionOffset = ReadU64(&header[40]);
    entrySize = ReadU16(&header[58]);
    count = ReadU16(&header[60]);
    namesIndex = ReadU16(&header[62]);
  } else {
    sectionOffset = ReadU32(&header[32]);
    entrySize = ReadU16(&header[46]);
    count = ReadU16(&header[48]);
    namesIndex = ReadU16(&header[50]);
  }
  const uint32_t minimumEntry = elf64 ? 64 : 40;
  // A file without a section table is well formed but has no record, hence missing rather than
  // malformed.
  if (sectionOffset == 0) return kErrorVersionRecordMissing;
  // Longer entries are accepted, because entrySize is the stride below. Shorter ones would let
  // ParseSection read beyond its entry.
  if (entrySize < minimumEntry) return kErrorVersionRecordMalformed;

  // Many sections: the real count and name-table index live in section 0.
  std::vector<unsigned char> buffer;
  if (count == 0 || namesIndex == 0xFFFF) {
    if (const WinError error = file.Read(sectionOffset, entrySize, buffer)) return error;
    const Section first = ParseSection(buffer.data(), elf64);
    if (count == 0) {
      // Section 0 holds the count in its size field: 70000 sections appear as 0 in the header and
      // as 70000 here. The upper limit also makes the narrowing cast lossless.
      if (first.size == 0 || first.size > 0xFFFFFF) return kErrorVersionRecordMalformed;
      count = static_cast<uint32_t>(first.size);
    }
    if (namesIndex == 0xFFFF) namesIndex = first.link;
  }
  if (namesIndex >= count) return kErrorVersionRecordMalformed;

  std::vector<unsigned char> table;
  // Multiplied in 64 bits so that the product cannot wrap; a table reaching beyond the file is
  // refused by Read.
  if (const WinError error = file.Read(sectionOffset, uint64_t{entrySize} * count, table)) return error;
  const Section names = ParseSection(&table[size_t{namesIndex} * entrySize], elf64);
  if (names.type == kSectionNoBits || names.size > kMaxNameTableSize) return kErrorVersionRecordMalformed;
  std::vector<unsigned char> nameText;
  if (const WinError error = file.Read(names.offset, names.size, nameText)) return error;

  const size_t wantedLength = std::strlen(kVersionSectionName);
  // Entry 0 is reserved by ELF and names no real section.
  for (uint32_t i = 1; i < count; ++i) {
    const Section section = ParseSection(&table[size_t{i} * entrySize], elf64);
    // The first test keeps the subtraction in the second from wrapping. One byte more than the
    // name is required because the comparison includes the closing NUL, so a longer name with the
    // same beginning does not match.
    if (section.name >= nameText.size() || nameText.size() - section.name < wantedLength + 1) continue;
    if (std::memcmp(&nameText[section.name], kVersionSectionName, wantedLength + 1) != 0) continue;
    if (section.type == kSectionNoBits || section.size > kMaxRecordSize) return kErrorVersionRecordMalformed;
    if (const WinError error = file.Read(section.offset, section.size, buffer)) return error;
    // The first section with the name decides: if its content is malformed, no later one is tried.
    return ParseRecord(buffer, record) ? kErrorSuccess : kErrorVersionRecordMalformed;
  }
  return kErrorVersionRecordMissing;
}

}  // namespace Platform
