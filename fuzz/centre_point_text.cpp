// The workpiece centre point text on any input, as the temperature settings read it:
// the input stands as the text of "WorkpieceCenterPoint" in an otherwise complete
// archive. Beyond not crashing: the read counts no failure, the point stays a 4 x 1
// point with w 0 or 1, and the text it is written as reads back to a point that is
// written the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/KTemperatureSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/XmlWritten.h"

namespace {

std::string Written(KTemperatureSettings& settings) { return fuzz_support::WrittenXml(settings, "the settings are written"); }

void CheckPoint(const Vector& point) {
  fuzz_support::Check(point.Rows() == 4 && point.Cols() == 1 && point.Data() != nullptr, "the point stays 4 x 1");
  fuzz_support::Check(point(3, 0) == 0.0 || point(3, 0) == 1.0, "the point's w is 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  const std::string text(fuzz_support::Bytes(data, size));
  if (text.find('\0') != std::string::npos) return 0;  // a text ends at its NUL when stored

  KTemperatureSettings settings;
  KArchiveXML archive("", "");
  fuzz_support::Check(archive.SetContents("", false) == 0, "a new document is made");
  fuzz_support::Check(settings.WriteObject(&archive) == 0, "the settings are written");
  fuzz_support::Check(archive.Write("WorkpieceCenterPoint", text) == 0, "the point text is replaced");
  fuzz_support::Check(settings.ReadObject(&archive) == 0, "no point text fails the read");
  CheckPoint(settings.WorkpieceCenterPoint);

  const std::string written = Written(settings);
  KArchiveXML reader("", "");
  fuzz_support::Check(reader.SetContents(written, true) == 0, "the written settings parse");
  fuzz_support::Check(settings.ReadObject(&reader) == 0, "the written settings read");
  CheckPoint(settings.WorkpieceCenterPoint);
  fuzz_support::Check(Written(settings) == written, "a point read back writes the same text");
  return 0;
}
