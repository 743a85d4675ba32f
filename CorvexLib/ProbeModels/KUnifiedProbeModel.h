#pragma once
// KUnifiedProbeModel: the base of every probe model, the geometry of one hand-held
// probe as the cameras see it: its markers (one homogeneous column each) and the record
// of its calibration. The model classes (KUnifiedProbeModels.h) add data of their kind.
//
// Models are made from the class id an archive names and read and written key by key
// through any archive. Every model reads the base part first; when that fails, the
// class's base-failure code is appended and its own keys are not touched. A key that
// cannot be read keeps the member's value, matrices included.
#include <cstdint>

#include "CorvexLib/ProbeModels/KCalibrationRecord.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Model/KAnyObject.h"

class KUnifiedProbeModel : public KAnyObject {
  KOBJECT_IDENTITY(KUnifiedProbeModel)
 public:
  static constexpr int32_t kErrorRead = 1250100;
  static constexpr int32_t kErrorWrite = 1250101;

  // Copies the base part (the record through its CopyFrom, then the markers) from any
  // probe model; any other object changes nothing. The classes below copy their own
  // members only from a model of their own class.
  void CopyFrom(const KAnyObject* source) override;
  // "CalibrationRecord" (an object element whose class id must be 12500), then
  // "Markers" (matrix text); both are tried, and a failure restarts the chain with
  // 1250100 (read) or 1250101 (write).
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  virtual KCalibrationRecord& GetCalibrationRecord() { return m_calibrationRecord; }
  virtual VectorArray& GetMarkers() { return m_markers; }
  // The record's copy assignment: the three texts. The object part (flags, listeners,
  // archive reference) stays with each object, as for every copy of an object.
  virtual void SetCalibrationRecord(const KCalibrationRecord& record) { m_calibrationRecord = record; }
  virtual void SetMarkers(const FltMatrix& markers) { m_markers = markers; }

 protected:
  // The steps every model class shares: the base part's result first (a failure
  // appends `baseFailure` and leaves the own keys alone), then `ownKeys`, which answers
  // 0 or the code that restarts the chain.
  template <class OwnKeys>
  static int32_t AfterBasePart(int32_t baseResult, int32_t baseFailure, OwnKeys ownKeys) {
    if (baseResult != 0) return KSetError(baseFailure);
    const int32_t failure = ownKeys();
    return failure != 0 ? KSetRootError(failure) : 0;
  }
  // A matrix key read into a scratch matrix, so that a text that does not parse leaves
  // the member as it was. 0 or the archive's code.
  static int32_t ReadMatrix(KArchive* archive, const char* key, FltMatrix& member);
  static int32_t WriteMatrix(KArchive* archive, const char* key, const FltMatrix& member);

 private:
  VectorArray m_markers;
  KCalibrationRecord m_calibrationRecord;
};
