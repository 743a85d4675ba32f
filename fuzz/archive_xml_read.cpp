// KArchiveXML::SetContents over any text, as a settings text from the measuring server
// arrives, then named, unnamed, creating and polymorphic reads. Beyond not crashing:
// an accepted text gives a document that parses again to the same text, and a value
// read from it is written and read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Model/KAnyObject.h"
#include "ObjectLib/ObjectLibClasses.h"

namespace {

template <class T>
void RoundTrip(const T& value) {
  KArchiveXML archive("", "");
  if (archive.SetContents("", false) != 0 || archive.Write("V", value) != 0) std::abort();
  KArchiveXML reader("", "");
  if (reader.SetContents(archive.GetContents(), true) != 0) std::abort();
  T back{};
  if (reader.Read("V", &back) != 0 || !(back == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterObjectLibClasses(), true);
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KArchiveXML archive("", "");
  if (archive.SetContents(text, true) != 0) return 0;

  const std::string contents = archive.GetContents();
  KArchiveXML again("", "");
  if (again.SetContents(contents, true) != 0 || again.GetContents() != contents) std::abort();

  std::string named;
  if (archive.Read("A", &named) == 0 && named.find('\0') == std::string::npos) RoundTrip(named);
  int32_t number = 0;
  if (archive.Read("", &number) == 0) RoundTrip(number);
  uint32_t unsignedNumber = 0;
  if (archive.Read("", &unsignedNumber) == 0) RoundTrip(unsignedNumber);
  bool flag = false;
  if (archive.Read("B", &flag) == 0) RoundTrip(flag);
  double real = 0;
  archive.Read("", &real);

  KAnyObject* created = nullptr;
  archive.ReadObject("", created);
  std::unique_ptr<KAnyObject> owner(created);
  KAnyObject* polymorf = nullptr;
  archive.ReadPolymorfObject(polymorf, KAnyObject::kClassId);
  std::unique_ptr<KAnyObject> polymorfOwner(polymorf);
  return 0;
}
