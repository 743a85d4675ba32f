/*
 * Adds the data of each probe kind to the common base part. Every ReadObject and WriteObject runs
 * the base version first and hands its result to AfterBasePart, which runs the lambda with the
 * class's own keys only if the base succeeded. The keys in a lambda are tried without stopping at
 * the first failure, so one bad key does not keep the others from being read. The AKB model also
 * checks its shape after reading and offers two matrices as plain value lists.
 */
#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"

#include <limits>

#include "ObjectLib/Archive/KArchive.h"

KOBJECT_IDENTITY_DEFINE(KUnifiedStylonModel, KUnifiedProbeModel, 12502)
KOBJECT_IDENTITY_DEFINE(KUnifiedLumedaProbeModel, KUnifiedProbeModel, 12503)
KOBJECT_IDENTITY_DEFINE(KUnifiedRoamerProbeModel, KUnifiedProbeModel, 12504)
KOBJECT_IDENTITY_DEFINE(KUnifiedUserProbeModel, KUnifiedProbeModel, 12505)
KOBJECT_IDENTITY_DEFINE(KUnifiedAKBModel, KUnifiedProbeModel, 12507)

namespace {

// These are column counts, compared with the matrices after an AKB model is read.
constexpr int32_t kAkbMarkers = 6;
constexpr int32_t kAkbNormals = 6;
constexpr int32_t kAkbLengths = 3;
constexpr int32_t kAkbExposureIndexes = 6;

// The first row of a matrix, one value per column.
template <class T, class Convert>
std::vector<T> FirstRow(const FltMatrix& matrix, Convert convert) {
  std::vector<T> values;
  // Without a row there is no element (0, c) to read, so the list is empty even if the matrix has
  // columns.
  if (matrix.Rows() == 0) return values;
  for (int32_t c = 0; c < matrix.Cols(); ++c) values.push_back(convert(matrix(0, c)));
  return values;
}

// Truncation toward zero; a value with no 32-bit integer gives the integer-indefinite
// value the processor's own conversion gives.
int32_t TruncateToInt32(double value) {
  // Both bounds are exclusive and exact as doubles: -2147483649 and 2147483648. So 2147483647.9
  // still passes and becomes 2147483647, while 2147483648 does not.
  constexpr double kBelow = static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0;
  constexpr double kAbove = static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0;
  // The negated test also catches NaN, for which both comparisons are false. Casting a value
  // outside the range would be undefined behaviour. The value given instead, -2147483648, is also
  // a valid result, so callers cannot tell the two apart.
  if (!(value > kBelow && value < kAbove)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- Stylon ----

void KUnifiedStylonModel::CopyFrom(const KAnyObject* source) {
  // The base part is copied before the class is checked, so a source of another probe kind still
  // passes on its record and markers while the tip data here stays as it was.
  KUnifiedProbeModel::CopyFrom(source);
  const auto* const other = dynamic_cast<const KUnifiedStylonModel*>(source);
  if (other == nullptr) return;
  m_tipNumber = other->m_tipNumber;
  m_tipRadius = other->m_tipRadius;
}

int32_t KUnifiedStylonModel::ReadObject(KArchive* archive) {
  // The base read is an argument, so it has finished before AfterBasePart starts and its chain is
  // in place when the base-failure code is appended.
  return AfterBasePart(KUnifiedProbeModel::ReadObject(archive), kErrorReadBase, [&] {
    bool failed = archive->Read("TipNumber", &m_tipNumber) != 0;
    failed |= archive->Read("TipRadius", &m_tipRadius) != 0;
    return failed ? kErrorRead : 0;
  });
}

int32_t KUnifiedStylonModel::WriteObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::WriteObject(archive), kErrorWriteBase, [&] {
    bool failed = archive->Write("TipNumber", m_tipNumber) != 0;
    failed |= archive->Write("TipRadius", m_tipRadius) != 0;
    return failed ? kErrorWrite : 0;
  });
}

// ---- Lumeda ----

void KUnifiedLumedaProbeModel::CopyFrom(const KAnyObject* source) {
  KUnifiedProbeModel::CopyFrom(source);
  const auto* const other = dynamic_cast<const KUnifiedLumedaProbeModel*>(source);
  if (other == nullptr) return;
  m_algorithm = other->m_algorithm;
  m_normals = other->m_normals;
  m_parameters = other->m_parameters;
}

int32_t KUnifiedLumedaProbeModel::ReadObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::ReadObject(archive), kErrorReadBase, [&] {
    // Reset first, so that a missing key cannot leave the algorithm of an earlier read to decide
    // which keys follow.
    m_algorithm = 0;
    bool failed = archive->Read("Algorithm", &m_algorithm) != 0;
    // For any other algorithm the two matrices are not touched and keep what they held before, so
    // they mean something only together with the fitted algorithm.
    if (m_algorithm == kFittedAlgorithm) {
      failed |= ReadMatrix(archive, "Normals", m_normals) != 0;
      failed |= ReadMatrix(archive, "Parameters", m_parameters) != 0;
    }
    return failed ? kErrorRead : 0;
  });
}

int32_t KUnifiedLumedaProbeModel::WriteObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::WriteObject(archive), kErrorWriteBase, [&] {
    bool failed = archive->Write("Algorithm", m_algorithm) != 0;
    // The condition must match the one in ReadObject. Matrices held under another algorithm are
    // not written and are lost to whoever reads the archive.
    if (m_algorithm == kFittedAlgorithm) {
      failed |= WriteMatrix(archive, "Normals", m_normals) != 0;
      failed |= WriteMatrix(archive, "Parameters", m_parameters) != 0;
    }
    return failed ? kErrorWrite : 0;
  });
}

// ---- Roamer ----

int32_t KUnifiedRoamerProbeModel::ReadObject(KArchive* archive) {
  // This kind has no keys of its own, so the lambda reports success; the call remains so that a
  // base failure gets this class's code appended.
  return AfterBasePart(KUnifiedProbeModel::ReadObject(archive), kErrorReadBase, [] { return 0; });
}

int32_t KUnifiedRoamerProbeModel::WriteObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::WriteObject(archive), kErrorWriteBase, [] { return 0; });
}

// ---- user-defined ----

void KUnifiedUserProbeModel::CopyFrom(const KAnyObject* source) {
  KUnifiedProbeModel::CopyFrom(source);
  const auto* const other = dynamic_cast<const KUnifiedUserProbeModel*>(source);
  if (other != nullptr) m_tipRadius = other->m_tipRadius;
}

int32_t KUnifiedUserProbeModel::ReadObject(KArchive* archive) {
  // A single key needs no collecting of failures; the result turns directly into 0 or the code
  // that restarts the chain.
  return AfterBasePart(KUnifiedProbeModel::ReadObject(archive), kErrorReadBase,
                       [&] { return archive->Read("TipRadius", &m_tipRadius) != 0 ? kErrorRead : 0; });
}

int32_t KUnifiedUserProbeModel::WriteObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::WriteObject(archive), kErrorWriteBase,
                       [&] { return archive->Write("TipRadius", m_tipRadius) != 0 ? kErrorWrite : 0; });
}

// ---- AKB ----

void KUnifiedAKBModel::CopyFrom(const KAnyObject* source) {
  KUnifiedProbeModel::CopyFrom(source);
  const auto* const other = dynamic_cast<const KUnifiedAKBModel*>(source);
  if (other == nullptr) return;
  m_normals = other->m_normals;
  m_lengths = other->m_lengths;
  m_exposureIndex = other->m_exposureIndex;
}

int32_t KUnifiedAKBModel::ReadObject(KArchive* archive) {
  return AfterBasePart(KUnifiedProbeModel::ReadObject(archive), kErrorReadBase, [&] {
    bool failed = ReadMatrix(archive, "Normals", m_normals) != 0;
    failed |= ReadMatrix(archive, "Lengths", m_lengths) != 0;
    failed |= ReadMatrix(archive, "ExposureIndex", m_exposureIndex) != 0;
    // An unreadable matrix keeps its old value, so checking the shape now could judge stale data.
    // A read failure is therefore reported before the shape is looked at.
    if (failed) return kErrorRead;
    // Only columns are counted, not rows. Six normals, three lengths and six exposure indexes with
    // five markers give kErrorCorrupted, and the members already hold the new matrices by then.
    const bool shaped = m_normals.Cols() == kAkbNormals && m_lengths.Cols() == kAkbLengths &&
                        m_exposureIndex.Cols() == kAkbExposureIndexes && GetMarkers().Cols() == kAkbMarkers;
    return shaped ? 0 : kErrorCorrupted;
  });
}

int32_t KUnifiedAKBModel::WriteObject(KArchive* archive) {
  // The shape is not checked on writing; a model with other column counts is written but refused
  // by ReadObject.
  return AfterBasePart(KUnifiedProbeModel::WriteObject(archive), kErrorWriteBase, [&] {
    bool failed = WriteMatrix(archive, "Normals", m_normals) != 0;
    failed |= WriteMatrix(archive, "Lengths", m_lengths) != 0;
    failed |= WriteMatrix(archive, "ExposureIndex", m_exposureIndex) != 0;
    return failed ? kErrorWrite : 0;
  });
}

std::vector<double> KUnifiedAKBModel::GetLengthValues() const {
  // After a successful read this gives three values, or none if the matrix has no row. Further
  // rows are ignored.
  return FirstRow<double>(m_lengths, [](double value) { return value; });
}

std::vector<int32_t> KUnifiedAKBModel::GetExposureIndexValues() const {
  // The indexes are held as matrix numbers and cut toward zero, not rounded: 2.9 gives 2 and -2.9
  // gives -2.
  return FirstRow<int32_t>(m_exposureIndex, TruncateToInt32);
}
