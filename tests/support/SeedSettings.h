#pragma once
// The seed "CorvexSettings.xml" of examples/: a default CorvexSettings in the member
// form, which an end-to-end test copies into the settings folder before a driver's
// first connect (that connect fails without the file).
#include <filesystem>
#include <string>

#include "tests/support/BuildPaths.h"

namespace test_support {

inline std::filesystem::path SeedCorvexSettingsPath() {
  return std::filesystem::path(LOCALISER_FIXTURES).parent_path().parent_path() / "examples" / "SextantSettings" /
         "CorvexSettings.xml";
}

}  // namespace test_support
