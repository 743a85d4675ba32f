#include "BasicLib/MDebugOutput.h"
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorChainMark.h"
#include "Platform/Files/Folders.h"

namespace {

constexpr char kElementName[] = "ExposureCalculatorSettings";
constexpr char16_t kRevertingText[] =
    u"Error occurred while reading exposureCalculator settings - reverting to default settings!\n";
// KArchiveXML::Open: the file exists but this process may not write it.
constexpr int32_t kErrorNotWritable = 1148;

// The file under the common data folder, its folders made; empty when there is none.
std::string DefaultPath() {
  const std::string common = Platform::CommonDataFolder();
  if (common.empty()) return std::string();
  const std::string folder = common + "/VeyraCamera/settings";
  if (!Platform::MakeFolders(folder)) return std::string();
  return folder + "/ExposureCalculatorSettings.xml";
}

}  // namespace

VelaExposureCalculatorSettings LoadExposureCalculatorSettings(std::string path) {
  // Every failure here ends in the defaults: none of them stays on the chain.
  const KErrorChainMark mark;
  VelaExposureCalculatorSettings settings;
  if (path.empty()) path = DefaultPath();

  KArchiveXML archive(path, "");
  int32_t opened = archive.Open(false);
  // A file that may not be written is still read, so that its values are not
  // silently replaced by the defaults; nothing is written back.
  if (opened == kErrorNotWritable) opened = archive.Open(true);
  if (opened == 0 && archive.ReadObject(kElementName, settings) != 0) {
    if (!archive.IsReadOnly()) (void)archive.WriteObject(kElementName, settings);
    WriteDebugOutput(__FILE__, u"LoadExposureCalculatorSettings", kRevertingText);
  }
  // Saves the document of a writable archive that loaded; a file that did not parse
  // keeps its bytes.
  (void)archive.Close();
  mark.Restore();
  return settings;
}
