// Version texts as the versions file and the tray program's file version give them: a
// good text gives four numbers that read back the same when printed as a version, and
// satisfies itself; a bad one never satisfies anything; the only raise is the
// out-of-range one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "Catalogues/Versioning/QVVersionsInfoSettings.h"

namespace {

void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Any UTF-16 text: two bytes a unit, little-endian.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const MString text(units);

  uint32_t numbers[4] = {};
  bool bad = false;
  try {
    QVVersionsInfoSettings::GetNumericalVersion(text, numbers[0], numbers[1], numbers[2], numbers[3], bad);
  } catch (const MException& raised) {
    Check(raised.GetErrorCount() == 1 &&
              raised.GetError(0)->GetCode() ==
                  MString(u"QVVersionsInfoSettings.GetNumericalVersion:BadVersionStringFormat"),
          "only the out-of-range error is raised");
    Check(bad, "a raise reports the text as bad");
    return 0;
  }

  bool ok = !bad;
  if (bad) {
    QVVersionsInfoSettings::CheckVersionStrings(u"0.0.0.0", text, ok);
    Check(!ok, "a bad actual version satisfies nothing");
    return 0;
  }
  MString printed;
  printed.Format(u"%u.%u.%u.%u", numbers[0], numbers[1], numbers[2], numbers[3]);
  uint32_t again[4] = {};
  bool badAgain = true;
  QVVersionsInfoSettings::GetNumericalVersion(printed, again[0], again[1], again[2], again[3], badAgain);
  Check(!badAgain, "the printed version parses");
  for (int i = 0; i < 4; ++i) Check(again[i] == numbers[i], "the printed version reads back the same");

  QVVersionsInfoSettings::CheckVersionStrings(text, text, ok);
  Check(ok, "a good version satisfies itself");
  QVVersionsInfoSettings::CheckVersionStrings(printed, text, ok);
  Check(ok, "a version satisfies its printed form");
  return 0;
}
