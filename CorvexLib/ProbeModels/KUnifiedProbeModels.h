#pragma once
// The probe model classes, each a KUnifiedProbeModel with data of its kind:
//   KUnifiedStylonModel       the tactile probe's tip number and radius
//   KUnifiedLumedaProbeModel  the scanner probe's fitting algorithm, with normals and
//                             parameters when the algorithm is 2
//   KUnifiedRoamerProbeModel  nothing of its own
//   KUnifiedUserProbeModel    a user-defined probe's tip radius
//   KUnifiedAKBModel          six normals, three lengths and six exposure indices
//
// Reading and writing: the base part first (KUnifiedProbeModel.h); on its failure the
// class's base-failure code is appended. Then the own keys in the order of the members,
// each tried; a failure restarts the chain with the class's own-key code.
#include <cstdint>
#include <vector>

#include "CorvexLib/ProbeModels/KUnifiedProbeModel.h"

class KUnifiedStylonModel : public KUnifiedProbeModel {
  KOBJECT_IDENTITY(KUnifiedStylonModel)
 public:
  static constexpr int32_t kErrorReadBase = 1250200;
  static constexpr int32_t kErrorRead = 1250201;
  static constexpr int32_t kErrorWriteBase = 1250202;
  static constexpr int32_t kErrorWrite = 1250203;

  void CopyFrom(const KAnyObject* source) override;
  // "TipNumber", "TipRadius".
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  virtual int32_t GetTipNumber() const { return m_tipNumber; }
  virtual double GetTipRadius() const { return m_tipRadius; }
  virtual void SetTipNumber(int32_t tipNumber) { m_tipNumber = tipNumber; }
  virtual void SetTipRadius(double tipRadius) { m_tipRadius = tipRadius; }

 private:
  int32_t m_tipNumber = 12;
  double m_tipRadius = -1.0;
};

class KUnifiedLumedaProbeModel : public KUnifiedProbeModel {
  KOBJECT_IDENTITY(KUnifiedLumedaProbeModel)
 public:
  static constexpr int32_t kErrorReadBase = 1250300;
  static constexpr int32_t kErrorRead = 1250301;
  static constexpr int32_t kErrorWriteBase = 1250302;
  static constexpr int32_t kErrorWrite = 1250303;
  // The only algorithm whose normals and parameters are stored.
  static constexpr int32_t kFittedAlgorithm = 2;

  void CopyFrom(const KAnyObject* source) override;
  // "Algorithm" (0 before a read, so a missing one reads as 0), then "Normals" and
  // "Parameters" only when it is 2; otherwise the two matrices stay out of the archive
  // and keep their values.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  virtual int32_t GetAlgorithm() const { return m_algorithm; }
  virtual VectorArray& GetNormals() { return m_normals; }
  virtual FltMatrix& GetParameters() { return m_parameters; }
  virtual void SetAlgorithm(int32_t algorithm) { m_algorithm = algorithm; }
  virtual void SetNormals(const FltMatrix& normals) { m_normals = normals; }
  virtual void SetParameters(const FltMatrix& parameters) { m_parameters = parameters; }

 private:
  int32_t m_algorithm = 0;
  VectorArray m_normals;
  FltMatrix m_parameters;
};

class KUnifiedRoamerProbeModel : public KUnifiedProbeModel {
  KOBJECT_IDENTITY(KUnifiedRoamerProbeModel)
 public:
  static constexpr int32_t kErrorReadBase = 1250400;
  static constexpr int32_t kErrorWriteBase = 1250401;

  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;
};

class KUnifiedUserProbeModel : public KUnifiedProbeModel {
  KOBJECT_IDENTITY(KUnifiedUserProbeModel)
 public:
  static constexpr int32_t kErrorReadBase = 1250500;
  static constexpr int32_t kErrorRead = 1250501;
  static constexpr int32_t kErrorWriteBase = 1250502;
  static constexpr int32_t kErrorWrite = 1250503;

  void CopyFrom(const KAnyObject* source) override;
  // "TipRadius".
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  virtual double GetTipRadius() const { return m_tipRadius; }
  virtual void SetTipRadius(double tipRadius) { m_tipRadius = tipRadius; }

 private:
  double m_tipRadius = 0.0;
};

class KUnifiedAKBModel : public KUnifiedProbeModel {
  KOBJECT_IDENTITY(KUnifiedAKBModel)
 public:
  static constexpr int32_t kErrorReadBase = 1250700;
  static constexpr int32_t kErrorRead = 1250701;
  static constexpr int32_t kErrorWriteBase = 1250702;
  static constexpr int32_t kErrorWrite = 1250703;
  static constexpr int32_t kErrorCorrupted = 1250704;

  void CopyFrom(const KAnyObject* source) override;
  // "Normals", "Lengths", "ExposureIndex". After they all read, the column counts are
  // tested (normals 6, lengths 3, exposure indices 6, markers 6; rows are not): another
  // shape restarts the chain with 1250704 and the values read stay.
  int32_t ReadObject(KArchive* archive) override;
  int32_t WriteObject(KArchive* archive) override;

  virtual VectorArray& GetNormals() { return m_normals; }
  virtual void SetNormals(const FltMatrix& normals) { m_normals = normals; }
  virtual VectorArray& GetLengths() { return m_lengths; }
  // The first row of "Lengths", one value per column; empty for an empty matrix.
  virtual std::vector<double> GetLengthValues() const;
  virtual void SetLengths(const FltMatrix& lengths) { m_lengths = lengths; }
  virtual VectorArray& GetExposureIndex() { return m_exposureIndex; }
  // The first row of "ExposureIndex", each value truncated toward zero; a value with no
  // 32-bit integer (NaN, out of range) gives INT32_MIN. Empty for an empty matrix.
  virtual std::vector<int32_t> GetExposureIndexValues() const;
  virtual void SetExposureIndex(const FltMatrix& exposureIndex) { m_exposureIndex = exposureIndex; }

 private:
  VectorArray m_normals;
  VectorArray m_lengths;
  VectorArray m_exposureIndex;
};
