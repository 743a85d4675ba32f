#pragma once
// KUnifiedProbeModelArchive: the root of a probe-model description: a version text, the
// probe's name and serial number, and the models that belong to the probe, each of any
// model class. It is read and written only through an XML archive, because its model
// list is a container element of objects made from their class ids.
#include <cstdint>
#include <string>
#include <vector>

#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"
#include "ObjectLib/Model/KAnyObject.h"

class KUnifiedProbeModelArchive : public KAnyObject {
  KOBJECT_IDENTITY(KUnifiedProbeModelArchive)
 public:
  static constexpr int32_t kErrorRead = 1250600;
  static constexpr int32_t kErrorWrite = 1250601;
  static constexpr int32_t kErrorReadNotXml = 1250606;
  static constexpr int32_t kErrorWriteNotXml = 1250607;

  KUnifiedProbeModelArchive() = default;
  // Deletes the models.
  ~KUnifiedProbeModelArchive() override;
  KUnifiedProbeModelArchive(const KUnifiedProbeModelArchive&) = delete;
  KUnifiedProbeModelArchive& operator=(const KUnifiedProbeModelArchive&) = delete;

  // XML archives only: another kind restarts the chain with 1250606 and reads nothing.
  // The three texts are tried (a missing one keeps its value); then the models held are
  // deleted and "ProbeModels" is read, each item made from its class id, which must be
  // a probe model's. A failure restarts the chain with 1250600 alone; the models read
  // before a failing one stay.
  int32_t ReadObject(KArchive* archive) override;
  // XML archives only: another kind restarts the chain with 1250607 and writes
  // nothing. The texts, then the models as "ProbeModels" value0, value1, ...; a failure
  // restarts the chain with 1250601.
  int32_t WriteObject(KArchive* archive) override;

  std::string Version;
  std::string ProbeName;
  std::string ProbeSerialNumber;
  // Owned: the object deletes every model it points to (null entries are skipped). A
  // list to be written holds no null entry.
  std::vector<KUnifiedProbeModel*> ProbeModels;

 private:
  void DeleteModels();
};
