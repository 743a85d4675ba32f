// The text form of measured values: what each kind writes, what it reads back, and
// how a text that is no point or no frame is refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "BasicLib/KLogger.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/Values/KValue.h"
#include "tests/ObjectLib/ArchiveText/TextArchiveFixture.h"
#include "tests/support/Events.h"

namespace {

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

std::string TextOf(const KValue& value) {
  std::ostringstream out;
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and so does not compile
  // in a function that returns a string.
  EXPECT_EQ(value.WriteOn(out), 0);
  return out.str();
}

// The first event posted since the ring was last emptied.
KLoggerEvent FirstEvent() { return KLogger::Instance()->ReadEvent(0); }

class ValueTextTest : public ::testing::Test {
 protected:
  // Runs before each test, so each one starts with the seeded error chain and an empty log ring.
  // Tests that loop over rows empty the ring again themselves, because FirstEvent reads the oldest
  // event.
  ValueTextTest() {
    test_support::SeedErrorChain();
    test_support::DumpText();
  }
};

TEST_F(ValueTextTest, A1DValueWritesItsFourStatements) {
  KValue1D value;
  value.value = 1.5;
  value.quality = 0.25;
  value.status = 0;
  // Values and quality have four decimals, and the timestamp is padded on the left.
  EXPECT_EQ(TextOf(value), "value = 1.5000;\nquality = 0.2500;\nstatus = 0;\ntimestamp =         -1;\n");
}

TEST_F(ValueTextTest, EveryKindReadsBackWhatItWrote) {
  KValue1D scalar;
  scalar.value = -2.5;
  scalar.quality = 0.125;
  KValue3D point;
  point.point = Vector(1.5, -2, 3.25, 1);
  point.quality = 4;
  KValue6D pose;
  pose.frame.SetIdentity();
  // A quarter turn about the z axis. Its columns are already orthonormal, so the check and repair
  // in ReadFrom have nothing to change and the second text can equal the first.
  pose.frame(0, 0) = pose.frame(1, 1) = 0.0;
  pose.frame(0, 1) = -1.0;
  pose.frame(1, 0) = 1.0;
  pose.frame(2, 3) = 12.5;
  pose.quality = 0.5;
  KValueCentroid centroid;
  centroid.value = 7.75;
  // 0.0625 needs exactly the four decimals that are written. More digits would be rounded away and
  // the value would not read back equal.
  centroid.quality = 0.0625;
  centroid.minIntensity = 3;
  centroid.maxIntensity = 65535;
  KValueTime time;
  time.value = 1234567.890123;
  time.quality = -0.0;
  // Must list the kinds in the same order as the array of fresh values, since the loop pairs them
  // by index.
  KValue* written[] = {&scalar, &point, &pose, &centroid, &time};
  std::unique_ptr<KValue> fresh[] = {std::make_unique<KValue1D>(), std::make_unique<KValue3D>(),
                                     std::make_unique<KValue6D>(), std::make_unique<KValueCentroid>(),
                                     std::make_unique<KValueTime>()};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(written[i]->GetType());
    written[i]->status = 17;
    written[i]->timestamp = 99;  // written, but never read from the text
    // Not const, because ReadFrom takes the string by reference and may insert line breaks into
    // it.
    std::string text = TextOf(*written[i]);
    ASSERT_EQ(fresh[i]->ReadFrom(text, 1234), 0);
    EXPECT_EQ(fresh[i]->status, 17u);
    EXPECT_EQ(fresh[i]->timestamp, 1234);
    // The fresh value has its timestamp from the argument of ReadFrom, so the original gets the
    // same one before the texts are compared.
    written[i]->timestamp = 1234;
    std::ostringstream again;
    ASSERT_EQ(fresh[i]->WriteOn(again), 0);
    EXPECT_EQ(again.str(), TextOf(*written[i]));
  }
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST_F(ValueTextTest, ATimeValueRoundTripsBitForBit) {
  // A signalling NaN, a negative quiet NaN with a payload, negative zero, the smallest subnormal
  // and an ordinary number. Four decimals could carry none of the first four, so a time value
  // needs an exact text form.
  const uint64_t patterns[] = {0x7FF0000000000123ull, 0xFFF8000000000001ull, 0x8000000000000000ull,
                               0x0000000000000001ull, Bits(123456.789)};
  for (const uint64_t bits : patterns) {
    SCOPED_TRACE(bits);
    KValueTime time;
    time.value = std::bit_cast<double>(bits);
    // The complement puts a second, different pattern through the quality: for negative zero it is
    // 0x7FFFFFFFFFFFFFFF, a NaN.
    time.quality = std::bit_cast<double>(~bits);
    std::string text = TextOf(time);
    KValueTime read;
    ASSERT_EQ(read.ReadFrom(text, 0), 0);
    EXPECT_EQ(Bits(read.value), bits);
    EXPECT_EQ(Bits(read.quality), ~bits);
  }
}

TEST_F(ValueTextTest, APointFromThreeOrFourRows) {
  struct Row {
    const char* text;
    double x, y, z, w;
  };
  // A fourth element other than 0 divides the point: [2; 4; 6; 2] becomes (1, 2, 3, 1), and -2
  // turns the signs around. With 0 there is no division and the 0 is kept. Three rows get a fourth
  // element of 1. The last text is a row that the quote mark transposes into a column.
  const Row rows[] = {
      {"value = [2; 4; 6; 2];\nquality = 1;", 1, 2, 3, 1},
      {"value = [2; 4; 6; 0];\nquality = 1;", 2, 4, 6, 0},
      {"value = [2; 4; 6];\nquality = 1;", 2, 4, 6, 1},
      {"value = [2 4 6 -2]';\nquality = 1;", -1, -2, -3, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string text = row.text;
    KValue3D point;
    ASSERT_EQ(point.ReadFrom(text, 5), 0);
    EXPECT_EQ(point.point(0, 0), row.x);
    EXPECT_EQ(point.point(1, 0), row.y);
    EXPECT_EQ(point.point(2, 0), row.z);
    EXPECT_EQ(point.point(3, 0), row.w);
    // The default of 32767 is not kept: a successful read sets the status to 0 when the text has
    // none.
    EXPECT_EQ(point.status, 0u);  // no status in the text
  }
  // Without a quality the read fails, but the point it read stays.
  std::string text = "value = [2; 4; 6; 2];\n";
  KValue3D point;
  EXPECT_EQ(point.ReadFrom(text, 5), 107700);
  // 2 / 2 = 1, so the division was done before the quality was looked for. The timestamp is still
  // -1, as it is set only once the read has succeeded.
  EXPECT_EQ(point.point(0, 0), 1.0);
  EXPECT_EQ(point.timestamp, -1);
}

TEST_F(ValueTextTest, APointOfAnotherShapeIsRefused) {
  // Three numbers but in one row, so the matrix is 1 by 3 and no column. The refusal comes before
  // the quality is stored, which is why the infinity stays.
  std::string text = "value = [1 2 3];\nquality = 2;\n";
  KValue3D point;
  EXPECT_EQ(point.ReadFrom(text, 5), 107701);
  EXPECT_EQ(test_support::ErrorChain(),
            (test_support::ErrorEntries{{107701, KErrorMap::GetInstance().GetErrorText(107701)}}));
  const KLoggerEvent event = FirstEvent();
  EXPECT_EQ(event.kind, -105);
  EXPECT_EQ(event.a, 107701);
  EXPECT_EQ(event.c, 107700);
  EXPECT_TRUE(std::isnan(point.point(0, 0)));
  EXPECT_EQ(point.quality, INFINITY);
  EXPECT_EQ(point.timestamp, -1);
}

// A frame text with the rotation block `r` (row-major) and the bottom row `bottom`.
std::string FrameText(const double (&r)[9], const char* bottom) {
  std::ostringstream out;
  // The origin is (10, 20, 30), so a frame taken from such a text can be told from the identity by
  // its scalar.
  out << "value = [";
  for (int row = 0; row < 3; ++row)
    out << r[row * 3] << ' ' << r[row * 3 + 1] << ' ' << r[row * 3 + 2] << ' ' << 10 * (row + 1) << ";\n";
  out << bottom << "];\nquality = 0.5;\nstatus = 3;\n";
  return out.str();
}

TEST_F(ValueTextTest, AFrameIsCheckedAndRepaired) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // An axis of length 1.05 is near enough to be repaired, while the 0.85 of the next test is
  // refused.
  const double stretched[9] = {1.05, 0, 0, 0, 1, 0, 0, 0, 1};

  std::string text = FrameText(identity, "0 0 0 5");
  KValue6D pose;
  ASSERT_EQ(pose.ReadFrom(text, 1), 0);  // the last element is not examined
  EXPECT_EQ(pose.frame(3, 3), 5.0);
  EXPECT_EQ(pose.frame(2, 3), 30.0);
  EXPECT_EQ(pose.status, 3u);

  text = FrameText(stretched, "0 0 0 1");
  ASSERT_EQ(pose.ReadFrom(text, 1), 0);
  for (int32_t a = 0; a < 3; ++a)
    for (int32_t b = 0; b < 3; ++b) {
      double dot = 0.0;
      // The product of columns a and b, which is 1 for a column with itself and 0 for two
      // different ones. The first column as sent would give 1.05 * 1.05 = 1.1025.
      for (int32_t k = 0; k < 3; ++k) dot += pose.frame(k, a) * pose.frame(k, b);
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12) << a << "," << b;
    }
  // The repair works on the rotation block and leaves the origin as it was sent.
  EXPECT_EQ(pose.frame(0, 3), 10.0);
}

TEST_F(ValueTextTest, ATextThatIsNoFrameLeavesTheFrameAsItWas) {
  const double shrunk[9] = {0.85, 0, 0, 0, 1, 0, 0, 0, 1};
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  struct Row {
    std::string text;
    int32_t code;
    Codes chain;
  };
  // A single code means that a matrix or number was read and then rejected, by shape as 107801 or
  // by content as 107802. The last two texts lack the value or the quality, so two codes of the
  // failed statement come first and 107800 is appended to them.
  const Row rows[] = {
      {FrameText(shrunk, "0 0 0 1"), 107802, {107802}},
      {FrameText(identity, "0 0 0.5 1"), 107802, {107802}},
      {"value = 3;\nquality = 1;\n", 107801, {107801}},
      {"value = [];\n", 107801, {107801}},
      {"value = [1 2; 3 4];\n", 107801, {107801}},
      {"quality = 1;\n", 107800, {1000107, 1000108, 107800}},
      {"value = [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1];\n", 107800, {1000107, 1000108, 107800}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    KValue6D pose;
    pose.quality = 2.0;
    // The ring is emptied for each row but the error chain is not, so the exact match below also
    // shows that a failed read starts a new chain.
    test_support::DumpText();
    std::string text = row.text;
    EXPECT_EQ(pose.ReadFrom(text, 1), row.code);
    EXPECT_EQ(test_support::ErrorCodes(), row.chain);
    // Kind -105 goes with an error that starts the chain, and -104 with one appended to codes
    // already there.
    EXPECT_EQ(FirstEvent().kind, row.chain.size() == 1 ? -105 : -104);
    EXPECT_EQ(FirstEvent().c, 107800);
    ASSERT_EQ(pose.frame.Rows(), 4);
    ASSERT_EQ(pose.frame.Cols(), 4);
    // An origin of (10, 20, 30) taken over from a refused text would give about 37.4 here.
    EXPECT_EQ(pose.GetScalar(), 0.0);
    EXPECT_EQ(pose.frame(0, 0), 1.0);
    EXPECT_EQ(pose.quality, 2.0);
    EXPECT_EQ(pose.timestamp, -1);
  }
  EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(107802),
            "KValue6D::ReadFrom() Error  \n\t Matrix is not a frame. (KCOREVALUE6D_READFROM_NOTFRAME)");
}

TEST_F(ValueTextTest, AMissingStatusReadsAsZeroAndIsTraced) {
  std::string text = "value = 2;\nquality = 3;\n";
  KValue1D value;
  ASSERT_EQ(value.ReadFrom(text, 8), 0);
  EXPECT_EQ(value.status, 0u);
  EXPECT_EQ(value.timestamp, 8);
  const KLoggerEvent event = FirstEvent();
  // The read returns 0 and the missing statement leaves just this event, of a kind that differs
  // from those of the two failures.
  EXPECT_EQ(event.kind, -103);
  EXPECT_EQ(event.a, 1000108);
  EXPECT_EQ(event.c, 107600);

  text = "value = 2;\nquality = 3;\nmaxIntensity = 9;\nstatus = 4;\n";
  KValueCentroid centroid;
  // Set away from its default of 0, so that the 0 expected below shows that the read wrote it.
  centroid.minIntensity = 5;
  test_support::DumpText();
  ASSERT_EQ(centroid.ReadFrom(text, 8), 0);
  EXPECT_EQ(centroid.minIntensity, 0);
  EXPECT_EQ(centroid.maxIntensity, 9);
  EXPECT_EQ(centroid.status, 4u);
  EXPECT_EQ(FirstEvent().kind, -103);
  EXPECT_EQ(FirstEvent().c, 107400);
}

TEST_F(ValueTextTest, ATextOnOneLineGetsALineBreakBeforeEachKey) {
  std::string text = "value = 2; quality = 3; status = 4;";
  KValue1D value;
  ASSERT_EQ(value.ReadFrom(text, 0), 0);
  // The caller's own string is changed. The break goes in directly before each key, the first one
  // included, and the blanks after the semicolons stay.
  EXPECT_EQ(text, "\nvalue = 2; \nquality = 3; \nstatus = 4;");
  EXPECT_EQ(value.value, 2.0);
  EXPECT_EQ(value.quality, 3.0);
  EXPECT_EQ(value.status, 4u);
}

TEST_F(ValueTextTest, ReadFailuresOfEachKindAppendItsCode) {
  struct Row {
    std::unique_ptr<KValue> value;
    const char* text;
    int32_t code;
  };
  // The texts lack the quality, give it as a string, lack the value, and give a matrix where a
  // number belongs. The centroid and the time share one code.
  Row rows[] = {
      {std::make_unique<KValue1D>(), "value = 1;\n", 107600},
      {std::make_unique<KValue3D>(), "value = [1;2;3];\nquality = 'q';\n", 107700},
      {std::make_unique<KValueCentroid>(), "quality = 1;\n", 107400},
      {std::make_unique<KValueTime>(), "value = [1 2 3];\n", 107400},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.text);
    test_support::DumpText();
    std::string text = row.text;
    EXPECT_EQ(row.value->ReadFrom(text, 0), row.code);
    // Only the last entry is compared, since the codes before it depend on which statement failed
    // and how.
    EXPECT_EQ(test_support::ErrorChain().back(),
              (std::pair<int32_t, std::string>{row.code, KErrorMap::GetInstance().GetErrorText(row.code)}));
    EXPECT_EQ(FirstEvent().kind, -104);
    // The timestamp passed in was 0, so -1 shows that a failed read does not take it over.
    EXPECT_EQ(row.value->timestamp, -1);
  }
  EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(107400), "Undocumented error code");
}

TEST_F(ValueTextTest, AHugeValueIsWrittenWholeAndReadsBack) {
  KValue1D value;
  value.value = 1e300;
  std::string text = TextOf(value);
  // "value = ", the 301 digits of the double nearest 1e300, ".0000;"
  EXPECT_EQ(text.find(".0000;\n"), 8u + 301u);
  KValue1D read;
  ASSERT_EQ(read.ReadFrom(text, 0), 0);
  // Exact equality holds because all digits before the decimal point are written. A shortened or
  // cut text would read back as another number.
  EXPECT_EQ(read.value, 1e300);
}

}  // namespace
