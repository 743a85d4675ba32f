// Probe models: the base part and each kind's own keys, the codes on the chain when a
// part fails, the AKB model's shape test and values, copies across kinds, and matrices
// kept to 15 digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CorvexLib/ProbeModels/KUnifiedProbeModels.h"
#include "tests/CorvexLib/ProbeModels/ArchiveText.h"

namespace probe_test {
namespace {

// A 4 x columns matrix of points whose values tell row and column apart.
VectorArray Points(int32_t columns, double scale = 1.0) {
  // The loops fill rows 0 to 2 only, and row 3 keeps what the constructor gave it. Row 1 of column
  // 1 is 10 + 1 + 0.25 = 11.25, or 5.625 with scale 0.5. Such values are exact in binary, so they
  // can be compared without a tolerance after a trip through text.
  VectorArray points(columns, 1.0);
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t r = 0; r < 3; ++r) points(r, c) = scale * (10.0 * c + r + 0.25);
  return points;
}

FltMatrix Row(const std::vector<double>& values) {
  FltMatrix row(1, static_cast<int32_t>(values.size()));
  for (size_t c = 0; c < values.size(); ++c) row(0, static_cast<int32_t>(c)) = values[c];
  return row;
}

bool SameMatrix(const FltMatrix& a, const FltMatrix& b) {
  // The sizes are compared first, so that the loops below never index outside the smaller matrix.
  // Two empty matrices are equal.
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols()) return false;
  for (int32_t c = 0; c < a.Cols(); ++c)
    for (int32_t r = 0; r < a.Rows(); ++r)
      if (a(r, c) != b(r, c)) return false;
  return true;
}

// The column counts 6, 6, 3 and 6 pass the model's shape test. The different scales make a matrix
// stored under the wrong key show up in a comparison.
KUnifiedAKBModel ShapedAkb() {
  KUnifiedAKBModel model;
  model.SetMarkers(Points(6));
  model.SetNormals(Points(6, 0.5));
  model.SetLengths(Points(3, 2.0));
  model.SetExposureIndex(Points(6, 3.0));
  return model;
}

using ProbeModelTest = ProbeTest;

TEST_F(ProbeModelTest, AStylonElementWithoutTipRadiusReadsTheTipNumberAndKeepsTheRadius) {
  KUnifiedStylonModel written;
  written.SetTipNumber(5);
  written.SetTipRadius(1.5);
  KUnifiedStylonModel model;
  // The tip number is read before the radius, so it is already taken when the missing key fails
  // the read. The radius keeps the -1.0 of a new model.
  EXPECT_EQ(ReadText(model, Without(WriteText(written), "TipRadius")), 1250201);
  EXPECT_EQ(model.GetTipNumber(), 5);
  EXPECT_EQ(model.GetTipRadius(), -1.0);
  EXPECT_EQ(ErrorCodes(), Codes{1250201});
}

struct KindRow {
  const char* name;
  std::function<KUnifiedProbeModel*()> make;
  // The codes a kind adds when its base part fails to read or to write.
  int32_t readBase;
  int32_t writeBase;
};

// The write code cannot be worked out from the read code: it is two higher for four of the kinds
// but one higher for Roamer.
const KindRow kKinds[] = {
    {"Stylon", [] { return new KUnifiedStylonModel; }, 1250200, 1250202},
    {"Lumeda", [] { return new KUnifiedLumedaProbeModel; }, 1250300, 1250302},
    {"Roamer", [] { return new KUnifiedRoamerProbeModel; }, 1250400, 1250401},
    {"User", [] { return new KUnifiedUserProbeModel; }, 1250500, 1250502},
    {"AKB", [] { return new KUnifiedAKBModel; }, 1250700, 1250702},
};

TEST_F(ProbeModelTest, AFailedBasePartAppendsTheKindsCodeAndLeavesTheOwnKeysAlone) {
  for (const KindRow& row : kKinds) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<KUnifiedProbeModel> written(row.make());
    const std::string text = WriteText(*written);
    std::unique_ptr<KUnifiedProbeModel> model(row.make());
    // The record belongs to the base part. When that fails, the kind adds its code behind the
    // base's 1250100, so the chain shows both levels. A failure of the kind's own keys leaves a
    // single code.
    EXPECT_EQ(ReadText(*model, Without(text, "CalibrationRecord")), row.readBase);
    EXPECT_EQ(ErrorCodes(), (Codes{1250100, row.readBase}));

    // An archive opened for reading refuses the write already in the base part. The chain starts
    // anew with this call and holds none of the read's codes.
    KArchiveXML readOnly("", "");
    ASSERT_EQ(readOnly.SetContents("", true), 0);
    EXPECT_EQ(model->WriteObject(&readOnly), row.writeBase);
    EXPECT_EQ(ErrorCodes(), (Codes{1250101, row.writeBase}));
  }

  KUnifiedStylonModel written;
  written.SetTipNumber(5);
  KUnifiedStylonModel model;
  EXPECT_EQ(ReadText(model, Without(WriteText(written), "CalibrationRecord")), 1250200);
  // The text does hold tip number 5, but the base part is read first and its failure ends the
  // read. 12 is the value of a new model.
  EXPECT_EQ(model.GetTipNumber(), 12);
}

TEST_F(ProbeModelTest, TheRecordIsAnObjectElementOfItsClassAndItsTextsReadBack) {
  KUnifiedUserProbeModel written;
  KCalibrationRecord record;
  record.Agent = "lab 3";
  record.Date = "2026-12-01";
  record.Time = "10:15";
  written.SetCalibrationRecord(record);
  written.SetTipRadius(0.75);
  const std::string text = WriteText(written);
  // The record is a nested object with its class id, and the reader checks that id, as the changed
  // one below shows.
  EXPECT_NE(text.find("<CalibrationRecord type=\"KCalibrationRecord\" classID=\"12500\"><Agent>lab 3</Agent>"),
            std::string::npos)
      << text;

  KUnifiedUserProbeModel model;
  EXPECT_EQ(ReadText(model, text), 0);
  EXPECT_EQ(model.GetCalibrationRecord().Agent, "lab 3");
  EXPECT_EQ(model.GetCalibrationRecord().Date, "2026-12-01");
  EXPECT_EQ(model.GetCalibrationRecord().Time, "10:15");
  EXPECT_EQ(model.GetTipRadius(), 0.75);

  // A record stored as another class, or lacking a text, fails the base part.
  KUnifiedUserProbeModel other;
  EXPECT_EQ(ReadText(other, Replaced(text, "classID=\"12500\"", "classID=\"12501\"")), 1250500);
  EXPECT_EQ(ErrorCodes(), (Codes{1250100, 1250500}));
  EXPECT_EQ(ReadText(other, Without(text, "Date")), 1250500);
  EXPECT_EQ(ErrorCodes(), (Codes{1250100, 1250500}));
  // A failed read does not undo what it took before the failure: the Agent text is in the record
  // although both reads into this model failed.
  EXPECT_EQ(other.GetCalibrationRecord().Agent, "lab 3");
}

TEST_F(ProbeModelTest, MarkersThatDoNotParseFailTheBasePartAndKeepTheMarkers) {
  KUnifiedRoamerProbeModel written;
  written.SetMarkers(Points(2));
  const std::string text = WriteText(written);
  KUnifiedRoamerProbeModel model;
  // Three points here against two in the text, so the check at the end can tell kept markers from
  // replaced ones.
  model.SetMarkers(Points(3));
  // The matrix text breaks off without its closing bracket. The markers are replaced only once the
  // text has parsed, so a broken one leaves the old matrix whole.
  const std::string broken = std::regex_replace(text, std::regex("<Markers>[^<]*</Markers>"), "<Markers>[1, 2;</Markers>");
  EXPECT_EQ(ReadText(model, broken), 1250400);
  EXPECT_EQ(ErrorCodes(), (Codes{1250100, 1250400}));
  EXPECT_TRUE(SameMatrix(model.GetMarkers(), Points(3)));
}

TEST_F(ProbeModelTest, ALumedaModelStoresNormalsAndParametersOnlyForAlgorithmTwo) {
  KUnifiedLumedaProbeModel one;
  one.SetAlgorithm(1);
  one.SetNormals(Points(2));
  one.SetParameters(Row({1.5, 2.5}));
  const std::string withoutMatrices = WriteText(one);
  EXPECT_EQ(withoutMatrices.find("Normals"), std::string::npos);
  EXPECT_EQ(withoutMatrices.find("Parameters"), std::string::npos);
  KUnifiedLumedaProbeModel keeps;
  keeps.SetNormals(Points(3));
  // With algorithm 1 the two keys are not expected, so their absence is no failure. The read does
  // not clear them either: matrices set earlier stay in the model.
  EXPECT_EQ(ReadText(keeps, withoutMatrices), 0);
  EXPECT_EQ(keeps.GetAlgorithm(), 1);
  EXPECT_TRUE(SameMatrix(keeps.GetNormals(), Points(3)));

  KUnifiedLumedaProbeModel two;
  two.SetAlgorithm(2);
  two.SetNormals(Points(2));
  two.SetParameters(Row({1.5, 2.5}));
  const std::string withMatrices = WriteText(two);
  KUnifiedLumedaProbeModel back;
  EXPECT_EQ(ReadText(back, withMatrices), 0);
  EXPECT_TRUE(SameMatrix(back.GetNormals(), Points(2)));
  EXPECT_TRUE(SameMatrix(back.GetParameters(), Row({1.5, 2.5})));
  // With algorithm 2 both matrices are required, and lacking either one fails the read with the
  // code for the kind's own keys.
  for (const char* key : {"Normals", "Parameters"}) {
    SCOPED_TRACE(key);
    KUnifiedLumedaProbeModel model;
    EXPECT_EQ(ReadText(model, Without(withMatrices, key)), 1250301);
    EXPECT_EQ(ErrorCodes(), Codes{1250301});
  }
}

TEST_F(ProbeModelTest, ALumedaElementWithoutAlgorithmReadsAlgorithmZero) {
  KUnifiedLumedaProbeModel written;
  KUnifiedLumedaProbeModel model;
  // Set to 2 beforehand to show that the missing key does not keep the old value: the read leaves
  // 0. This differs from the Stylon tip radius, which keeps what it had.
  model.SetAlgorithm(2);
  EXPECT_EQ(ReadText(model, Without(WriteText(written), "Algorithm")), 1250301);
  EXPECT_EQ(model.GetAlgorithm(), 0);
  EXPECT_EQ(ErrorCodes(), Codes{1250301});
}

TEST_F(ProbeModelTest, AnAkbModelOfSixMarkersSixNormalsThreeLengthsAndSixIndexesReads) {
  KUnifiedAKBModel written = ShapedAkb();
  KUnifiedAKBModel model;
  EXPECT_EQ(ReadText(model, WriteText(written)), 0);
  EXPECT_TRUE(SameMatrix(model.GetMarkers(), Points(6)));
  EXPECT_TRUE(SameMatrix(model.GetNormals(), Points(6, 0.5)));
  EXPECT_TRUE(SameMatrix(model.GetLengths(), Points(3, 2.0)));
  // The lengths and indexes have four rows here and one row in the archive's tests, and both read:
  // the shape test goes by the columns.
  EXPECT_TRUE(SameMatrix(model.GetExposureIndex(), Points(6, 3.0)));
}

struct ShapeRow {
  const char* what;
  std::function<void(KUnifiedAKBModel&)> change;
};

// Each row spoils the column count of one matrix and leaves the others right. The last one stores
// an empty matrix, which is present and parses but has no columns.
const ShapeRow kShapes[] = {
    {"four lengths", [](KUnifiedAKBModel& m) { m.SetLengths(Points(4)); }},
    {"five normals", [](KUnifiedAKBModel& m) { m.SetNormals(Points(5)); }},
    {"seven exposure indexes", [](KUnifiedAKBModel& m) { m.SetExposureIndex(Points(7)); }},
    {"five markers", [](KUnifiedAKBModel& m) { m.SetMarkers(Points(5)); }},
    {"no lengths", [](KUnifiedAKBModel& m) { m.SetLengths(FltMatrix()); }},
};

TEST_F(ProbeModelTest, AnAkbModelOfAnotherShapeIsCorruptedAndKeepsWhatItRead) {
  for (const ShapeRow& row : kShapes) {
    SCOPED_TRACE(row.what);
    KUnifiedAKBModel written = ShapedAkb();
    row.change(written);
    KUnifiedAKBModel model;
    // All matrices were present and parsed, so the shape test that follows gives 1250704, not the
    // 1250701 of a missing key. The values read stay in the model, so only the result says that it
    // must not be used.
    EXPECT_EQ(ReadText(model, WriteText(written)), 1250704);
    EXPECT_EQ(ErrorCodes(), Codes{1250704});
    EXPECT_NE(KErrorHandler::GetInstance()->GetText(0).find("Model file is corrupted."), std::string::npos);
    EXPECT_TRUE(SameMatrix(model.GetLengths(), written.GetLengths()));
    EXPECT_TRUE(SameMatrix(model.GetMarkers(), written.GetMarkers()));
  }
}

TEST_F(ProbeModelTest, AnAkbElementMissingAnOwnMatrixGives1250701) {
  KUnifiedAKBModel written = ShapedAkb();
  KUnifiedAKBModel model;
  EXPECT_EQ(ReadText(model, Without(WriteText(written), "Lengths")), 1250701);
  EXPECT_EQ(ErrorCodes(), Codes{1250701});
}

TEST_F(ProbeModelTest, TheAkbValuesAreTheFirstRowTheIndexesTruncatedTowardZero) {
  KUnifiedAKBModel model;
  // A new model has no first row to read, and the values come back empty.
  EXPECT_TRUE(model.GetLengthValues().empty());
  EXPECT_TRUE(model.GetExposureIndexValues().empty());
  // The second row is filled with 8 and 9 to show that none of it reaches the values.
  FltMatrix indexes(2, 2);
  indexes(0, 0) = 2.9;
  indexes(0, 1) = -1.7;
  indexes(1, 0) = 8.0;
  indexes(1, 1) = 9.0;
  model.SetExposureIndex(indexes);
  // 2.9 becomes 2 and -1.7 becomes -1. Rounding down would have given -2.
  EXPECT_EQ(model.GetExposureIndexValues(), (std::vector<int32_t>{2, -1}));
  model.SetLengths(Row({0.5, -2.25, 7.0}));
  EXPECT_EQ(model.GetLengthValues(), (std::vector<double>{0.5, -2.25, 7.0}));

  // Values without a 32-bit integer answer as the processor's own conversion does.
  constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
  // C++ leaves the conversion undefined when the truncated value does not fit, so such values need
  // a defined answer. 2147483647.9 still fits once its fraction is cut. -2147483648.9 fits too and
  // becomes the smallest integer, the same number that the values which do not fit give.
  model.SetExposureIndex(Row({std::nan(""), 3e9, -3e9, 2147483647.9, -2147483648.9}));
  EXPECT_EQ(model.GetExposureIndexValues(),
            (std::vector<int32_t>{kIndefinite, kIndefinite, kIndefinite, 2147483647, kIndefinite}));
}

TEST_F(ProbeModelTest, CopyingAcrossKindsCopiesTheBasePartOnly) {
  KUnifiedUserProbeModel user;
  KCalibrationRecord record;
  record.Agent = "agent";
  user.SetCalibrationRecord(record);
  user.SetMarkers(Points(4));
  user.SetTipRadius(3.5);
  KUnifiedStylonModel stylon;
  stylon.SetTipNumber(7);
  stylon.SetTipRadius(0.5);
  // Both kinds have a tip radius, but it belongs to each kind and not to their common base. The
  // 3.5 is therefore not copied, and the Stylon model keeps its 0.5 and its tip number.
  stylon.CopyFrom(&user);
  EXPECT_EQ(stylon.GetCalibrationRecord().Agent, "agent");
  EXPECT_TRUE(SameMatrix(stylon.GetMarkers(), Points(4)));
  EXPECT_EQ(stylon.GetTipNumber(), 7);
  EXPECT_EQ(stylon.GetTipRadius(), 0.5);

  KUnifiedStylonModel same;
  // Between two models of one kind the kind's own values are copied as well.
  same.CopyFrom(&stylon);
  EXPECT_EQ(same.GetTipNumber(), 7);
  EXPECT_EQ(same.GetTipRadius(), 0.5);
}

TEST_F(ProbeModelTest, ACopyMadeThroughTheRegistryWritesTheSameText) {
  KUnifiedAKBModel akb = ShapedAkb();
  KUnifiedLumedaProbeModel lumeda;
  // Algorithm 2 is needed for the normals and parameters to appear in the text. With another, a
  // copy that lost them would pass unnoticed.
  lumeda.SetAlgorithm(2);
  lumeda.SetNormals(Points(2));
  lumeda.SetParameters(Row({4.0}));
  KUnifiedRoamerProbeModel roamer;
  roamer.SetMarkers(Points(5));
  for (KUnifiedProbeModel* model : std::initializer_list<KUnifiedProbeModel*>{&akb, &lumeda, &roamer}) {
    SCOPED_TRACE(model->GetClassName());
    std::unique_ptr<KAnyObject> copy(KAnyObject::CreateCopy(model));
    ASSERT_NE(copy, nullptr);
    // Equal texts mean that each key the model stores was copied, without a comparison for every
    // kind.
    EXPECT_EQ(WriteText(*copy), WriteText(*model));
  }
}

TEST_F(ProbeModelTest, MatricesReadBackToFifteenDigits) {
  VectorArray markers(3, 1.0);
  // No value has more than 15 significant digits, the number a double is sure to keep through
  // decimal text and back. That is why the exact comparison below can hold even for very large and
  // very small exponents.
  const double values[] = {0.123456789012345, -98765.4321098765, 1.00000000000001e-7,
                           6.02214076e23,     -2.5e-300,          123456789012345.0,
                           3.14159265358979,  -0.5,               1e15};
  // The values go in column by column: number 5 lands in row 5 % 3 = 2 of column 5 / 3 = 1. Row 3
  // is left as constructed.
  for (int32_t i = 0; i < 9; ++i) markers(i % 3, i / 3) = values[i];
  KUnifiedRoamerProbeModel written;
  written.SetMarkers(markers);
  KUnifiedRoamerProbeModel model;
  EXPECT_EQ(ReadText(model, WriteText(written)), 0);
  EXPECT_TRUE(SameMatrix(model.GetMarkers(), markers));
}

}  // namespace
}  // namespace probe_test
