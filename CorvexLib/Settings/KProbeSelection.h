#pragma once
// The probe selection of the Corvex settings: which probes the measuring server has
// selected, and up to three probe models held in the settings themselves.
//
// KProbeSelectionRedux is the reduced form kept in the driver's settings file: the
// selected user-defined probe and probe type with their `_AL` words. KProbeSelection,
// the form exchanged with the server, adds the selected serial numbers, the active
// probe's model type and the models. Every `_AL` word is carried, never interpreted.
//
// Both read every key even after a failure; a failed key leaves its member as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ObjectLib/Model/KAnyObject.h"

class KProbeSelectionRedux : public KAnyObject {
  KOBJECT_IDENTITY(KProbeSelectionRedux)
 public:
  static constexpr int32_t kErrorRead = 92400;
  static constexpr int32_t kErrorWrite = 92401;

  // Any archive. "SelectedProbeType" outside 0 and 1 leaves the member as it was and
  // is no failure. A failed key: 92400 (read) or 92401 (write) appended.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  std::string SelectedUserDefinedProbe;
  int32_t SelectedProbeType = 0;
  int32_t SelectedUserDefinedProbe_AL = 32;
  int32_t SelectedProbeType_AL = 32;
};

class KProbeSelection : public KProbeSelectionRedux {
  KOBJECT_IDENTITY(KProbeSelection)
 public:
  static constexpr int32_t kErrorRead = 92600;
  static constexpr int32_t kErrorWrite = 92601;
  static constexpr int32_t kModelCount = 3;
  // A location of 0 means that the model of that index is held here and archived.
  static constexpr int32_t kModelHeldHere = 0;

  KProbeSelection() = default;
  // Defaults, then assignment from the source.
  KProbeSelection(const KProbeSelection& source);
  // Copies every value and word and a copy of each model (SetProbeModel); the object
  // part (flags, listeners, archive reference) is not copied. Self-assignment changes
  // nothing.
  KProbeSelection& operator=(const KProbeSelection& source);
  ~KProbeSelection() override;

  // Any archive. The reduced part first (its failure counts, so 92400 comes before
  // 92600), then the serial numbers, "ProbeModelType" (0 to 3, else a failure),
  // each location (0 to 2, else a failure) followed, when it stands at 0, by that
  // index's model (an empty index makes one of the stored class, which must be a probe
  // model's; a held model must be of the stored class), and the words. The locations
  // word is read under both of its keys, the later deciding. Any failure: 92600
  // appended. Writing: 92601 appended when a key failed; a location of 0 without a
  // model writes no model element.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  std::string GetSelectedStylonSerialNumber() const { return SelectedStylonSerialNumber; }
  std::string GetSelectedLumedaProbeSerialNumber() const { return SelectedLumedaProbeSerialNumber; }
  std::string GetSelectedActiveProbeSerialNumber() const { return SelectedActiveProbeSerialNumber; }
  // Neither value is tested: a type outside 0 to 3 makes a later read of what this
  // object writes fail.
  void SetSelectedActiveProbe(std::string serialNumber, uint32_t modelType);

  // Deletes the model held at `index` (0 to 2) and keeps a copy (CreateCopy) of `model`
  // when it is a probe model (of class 12501 or derived); anything else, or null,
  // leaves the index empty.
  void SetProbeModel(int32_t index, const KAnyObject* model);
  // The model held at `index` (0 to 2), or null.
  const KAnyObject* GetProbeModel(int32_t index) const { return m_probeModels.at(static_cast<size_t>(index)).get(); }

  std::string SelectedStylonSerialNumber;
  std::string SelectedLumedaProbeSerialNumber;
  std::string SelectedActiveProbeSerialNumber;
  std::array<int32_t, kModelCount> ProbeModelsLocation{1, 1, 1};
  int32_t ProbeModelType = 3;
  int32_t SelectedStylonSerialNumber_AL = 32;
  int32_t SelectedLumedaProbeSerialNumber_AL = 32;
  int32_t SelectedActiveProbeSerialNumber_AL = 32;
  int32_t ProbeModelsLocation_AL = 32;
  int32_t ProbeModels_AL = 32;

 private:
  std::array<std::unique_ptr<KAnyObject>, kModelCount> m_probeModels;
};
