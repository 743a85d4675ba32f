/*
 * Gives the archive interface its default behaviour. Optional operations are refused through one
 * shared helper, while opening, closing, stream selection and flushing quietly do nothing, so a
 * form overrides only what it has a use for.
 */
#include "ObjectLib/Archive/KArchive.h"

#include <utility>

#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/ObjectLibSettings.h"

namespace {
constexpr int32_t kNotImplemented = 1;
}  // namespace

// The argument is tested before it is moved from, and both branches yield a std::string.
KArchive::KArchive(std::string keyText)
    : key(keyText.empty() ? std::string(ObjectLibSettings::kDefaultArchiveKey) : std::move(keyText)) {}

KArchive::~KArchive() = default;

int32_t KArchive::NotSupported() { return KSetRootError(kNotImplemented); }

// Success, so that a form with nothing to open or close can be driven like any other; the text
// archive keeps both.
int32_t KArchive::Open() { return 0; }
int32_t KArchive::Close() { return 0; }
void KArchive::SelectInputStream(std::istream*) {}
void KArchive::SelectOutputStream(std::ostream*) {}
void KArchive::Flush() {}
// An empty answer does not tell an archive without contents from a form that cannot deliver them.
std::string KArchive::GetContents() { return std::string(); }

int32_t KArchive::Write(std::string, bool) { return NotSupported(); }
int32_t KArchive::Read(std::string, bool*) { return NotSupported(); }

// Neither the array pointer nor the count is set, so the caller must test the code before using or
// deleting anything.
int32_t KArchive::ReadArray(std::string, std::string*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, double*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, float*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, KULong*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, KLong*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, uint32_t*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, int32_t*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, uint16_t*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, int16_t*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, uint8_t*&, int32_t*) { return NotSupported(); }
int32_t KArchive::ReadArray(std::string, int8_t*&, int32_t*) { return NotSupported(); }

int32_t KArchive::WritePolymorfObject(std::string, KAnyObject*) { return NotSupported(); }
int32_t KArchive::ReadPolymorfObject(KAnyObject*&, int32_t) { return NotSupported(); }
int32_t KArchive::ReadObjectOfKind(std::string, KAnyObject*&, int32_t) { return NotSupported(); }
