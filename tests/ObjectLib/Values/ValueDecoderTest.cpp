// Decoding value records of a cycle body: sizes by type and flags, the kinds built,
// little-endian fields, and a bounded cursor that never reads past the body.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ObjectLib/Values/KValueDecoder.h"
#include "tests/ObjectLib/AllocationProbe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes go out from the lowest up by shifting, so the result does not depend on the host's byte
// order. 1.0 has the bits 0x3FF0000000000000 and becomes six zero bytes, then F0 and 3F, the form
// the time records below spell out by hand.
void PutDouble(Bytes& out, double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The 6D record of flags 13: origin (10, 20, 30), identity axes, status 7, timestamp 99.
Bytes PoseRecord() {
  // The type byte comes first, then the payload, the status and the timestamp. The twelve doubles
  // are the origin followed by the three axes, one axis after the other.
  Bytes r{3};
  for (double d : {10.0, 20.0, 30.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}) PutDouble(r, d);
  PutU32(r, 7);
  PutU32(r, 99);
  return r;
}

struct Decoded {
  std::unique_ptr<KValue> value;
  std::size_t consumed;
  bool exhausted;
};

// Decodes one record from a body that holds it and 3 trailing bytes, so that a read
// of the wrong length shows in the consumed count.
Decoded Decode(uint16_t flags, Bytes record) {
  // Taken before the trailing bytes are added. The cursor must be built after the insert, since
  // the insert may move the buffer the cursor points into.
  const std::size_t size = record.size();
  record.insert(record.end(), {0xAA, 0xBB, 0xCC});
  KValueCursor cursor(record.data(), size + 3);
  Decoded d;
  d.value.reset(new KValue1D);  // out is replaced, never kept
  KValueDecoder(flags, cursor, d.value);
  // The cursor points into the local record, so its position leaves this function as a count and
  // not as a pointer.
  d.consumed = static_cast<std::size_t>(cursor.Position() - record.data());
  d.exhausted = cursor.Exhausted();
  return d;
}

TEST(ValueDecoder, PoseRecordGivesTheFrameAsSent) {
  const Decoded d = Decode(13, PoseRecord());
  // 1 type byte, 12 doubles of 8 bytes, 4 bytes of status and 4 of timestamp: 1 + 96 + 4 + 4 =
  // 105.
  EXPECT_EQ(d.consumed, 105u);
  ASSERT_NE(d.value, nullptr);
  ASSERT_EQ(d.value->GetType(), 3);
  const auto& pose = static_cast<const KValue6D&>(*d.value);
  const double expected[4][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}, {0, 0, 0, 1}};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(pose.frame(r, c), expected[r][c]) << r << "," << c;
  // A pose record has no quality among its 105 bytes, so the default of a new value stays.
  EXPECT_EQ(pose.quality, INFINITY);
  EXPECT_EQ(pose.status, 7u);
  EXPECT_EQ(pose.timestamp, 99);
}

TEST(ValueDecoder, AxesGoToColumnsAndAreNotRepaired) {
  Bytes r{3};
  // The origin is (1, 2, 3) and the first axis (2, 0.5, 0.25), which must land in column 0. The
  // axes are neither of unit length nor at right angles, so a decoder that normalised them, or one
  // that filled rows, would fail the entries below.
  for (double d : {1.0, 2.0, 3.0, 2.0, 0.5, 0.25, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0}) PutDouble(r, d);
  const Decoded d = Decode(1, r);
  ASSERT_NE(d.value, nullptr);
  const Frame& f = static_cast<const KValue6D&>(*d.value).frame;
  EXPECT_EQ(f(0, 0), 2.0);
  EXPECT_EQ(f(1, 0), 0.5);
  EXPECT_EQ(f(2, 0), 0.25);
  EXPECT_EQ(f(0, 1), 4.0);
  EXPECT_EQ(f(2, 2), 9.0);
  EXPECT_EQ(f(1, 3), 2.0);
  EXPECT_EQ(f(3, 0), 0.0);
  EXPECT_EQ(f(3, 3), 1.0);
  // Every entry, since the frame is built without values and the record must set each.
  const double expected[4][4] = {{2, 4, 7, 1}, {0.5, 5, 8, 2}, {0.25, 6, 9, 3}, {0, 0, 0, 1}};
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(f(row, c), expected[row][c]) << row << "," << c;
}

// The value is the record's one allocation: its frame lives inside it.
TEST(ValueDecoder, APoseRecordAllocatesItsValueOnly) {
  const Bytes record = PoseRecord();
  KValueCursor cursor(record.data(), record.size());
  std::unique_ptr<KValue> out;
  // Read while the probe is alive but checked after its scope ends, so that the assertions run
  // outside the measured stretch.
  std::size_t allocations = 0;
  {
    const AllocationProbe probe(SIZE_MAX);
    KValueDecoder(13, cursor, out);
    allocations = probe.Count();
  }
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(allocations, 1u);
}

struct SizeRow {
  const char* name;
  uint16_t flags;
  Bytes record;
  std::size_t consumed;
  int32_t type;  // 0: null
};

TEST(ValueDecoder, RecordSizesByTypeAndFlags) {
  Bytes centroid{5};
  PutDouble(centroid, 2.5);
  PutDouble(centroid, 0.5);
  PutU16(centroid, 0xFFFF);
  PutU16(centroid, 0x0102);
  // Flag 1 sends the payload, 4 the status and 8 the timestamp, so 13 is all three. The centroid
  // under flag 1 takes 1 + 8 + 8 + 2 + 2 = 21 bytes, and the time under flag 9 takes 1 + 8 + 4 =
  // 13. An unknown type still gives up its status and timestamp bytes, though its value is null.
  const SizeRow rows[] = {
      {"1D without fields", 0, {1}, 1, 1},
      {"3D with status", 4, {2, 5, 0, 0, 0}, 5, 2},
      {"unknown type with status and timestamp", 12, {7, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 0},
      {"unknown type without fields", 0, {0}, 1, 0},
      {"centroid with payload", 1, centroid, 21, 5},
      {"time with payload and timestamp", 9, {4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0}, 13, 4},
      {"pose with everything", 13, PoseRecord(), 105, 3},
  };
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Decoded d = Decode(row.flags, row.record);
    EXPECT_EQ(d.consumed, row.consumed);
    // The three trailing bytes from Decode must still be ahead of the cursor, for null results as
    // well.
    EXPECT_FALSE(d.exhausted);
    if (row.type == 0) {
      EXPECT_EQ(d.value, nullptr);
    } else {
      ASSERT_NE(d.value, nullptr);
      EXPECT_EQ(d.value->GetType(), row.type);
    }
  }
}

TEST(ValueDecoder, FieldsNotSentKeepTheirDefaults) {
  const Decoded scalar = Decode(0, {1});
  ASSERT_NE(scalar.value, nullptr);
  const auto& v = static_cast<const KValue1D&>(*scalar.value);
  EXPECT_TRUE(std::isnan(v.value));
  EXPECT_EQ(v.quality, INFINITY);
  EXPECT_EQ(v.status, 32767u);
  EXPECT_EQ(v.timestamp, -1);

  // The status bytes 05 00 00 80 give 0x80000005. The top bit is set to show that the status is
  // unsigned and that its last byte is not lost.
  const Decoded point = Decode(4, {2, 5, 0, 0, 0x80});
  ASSERT_NE(point.value, nullptr);
  const auto& p = static_cast<const KValue3D&>(*point.value);
  EXPECT_EQ(p.status, 0x80000005u);
  EXPECT_TRUE(std::isnan(p.point(0, 0)));
  EXPECT_EQ(p.point(3, 0), 1.0);
  EXPECT_EQ(p.timestamp, -1);

  const Decoded time = Decode(9, {4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0});
  ASSERT_NE(time.value, nullptr);
  EXPECT_EQ(static_cast<const KValueTime&>(*time.value).value, 1.0);
  // The payload of a time is one double, so its quality is a default too, and that default is 0
  // where the other kinds have infinity.
  EXPECT_EQ(static_cast<const KValueTime&>(*time.value).quality, 0.0);
  EXPECT_EQ(time.value->timestamp, 1);
}

TEST(ValueDecoder, UnsignedIntensitiesAndSignedTimestamp) {
  Bytes centroid{5};
  PutDouble(centroid, 2.5);
  PutDouble(centroid, 0.5);
  // As a signed 16-bit number this would read as -1, and it must come out as 65535. The timestamp
  // below is the opposite case: its 0xFFFFFFFF must come out as -1.
  PutU16(centroid, 0xFFFF);
  PutU16(centroid, 0x0102);
  PutU32(centroid, 0xFFFFFFFF);
  const Decoded d = Decode(9, centroid);
  ASSERT_NE(d.value, nullptr);
  const auto& c = static_cast<const KValueCentroid&>(*d.value);
  EXPECT_EQ(c.value, 2.5);
  EXPECT_EQ(c.quality, 0.5);
  EXPECT_EQ(c.minIntensity, 65535);
  EXPECT_EQ(c.maxIntensity, 0x0102);
  EXPECT_EQ(c.timestamp, -1);
  // Flags 9 lack the status bit, so the four bytes after the intensities belong to the timestamp
  // and the status keeps its default.
  EXPECT_EQ(c.status, 32767u);
}

TEST(ValueDecoder, EveryCutOfAPoseRecordGivesNullAndExhaustsTheCursor) {
  const Bytes whole = PoseRecord();
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // An exact-size heap copy, so that a read past the cut is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> body(new uint8_t[cut == 0 ? 1 : cut]);
    std::memcpy(body.get(), whole.data(), cut);
    // The cursor gets the cut and not the allocated size, which is one byte larger when the cut is
    // 0.
    KValueCursor cursor(body.get(), cut);
    // Starts with a value, so that a decoder that fails without clearing its output is noticed.
    std::unique_ptr<KValue> out = std::make_unique<KValue1D>();
    KValueDecoder(13, cursor, out);
    EXPECT_EQ(out, nullptr);
    // At cut 103 the status ends at byte 101 and two bytes of the timestamp are left. The cursor
    // must report itself exhausted even so, because a loop over records, as in the last test, ends
    // on that.
    EXPECT_TRUE(cursor.Exhausted());
  }
}

// Only types 1 to 5 carry a payload: under the payload flag a record of another type
// is its type byte, status and timestamp, and the record behind it decodes as usual.
TEST(ValueDecoder, UnknownTypeUnderThePayloadFlagTakesNoPayload) {
  // The neighbours of the known range 1 to 5 and the largest type byte.
  for (const uint8_t type : {0, 6, 255}) {
    SCOPED_TRACE(static_cast<int>(type));
    Bytes body{type};
    PutU32(body, 5);
    PutU32(body, 6);
    const Bytes pose = PoseRecord();
    body.insert(body.end(), pose.begin(), pose.end());
    KValueCursor cursor(body.data(), body.size());
    std::unique_ptr<KValue> out;
    KValueDecoder(13, cursor, out);
    EXPECT_EQ(out, nullptr);
    // Nine bytes are gone: type, status and timestamp. If a payload had been taken as well, the
    // next call would start in the middle of the pose.
    EXPECT_EQ(cursor.Remaining(), pose.size());
    KValueDecoder(13, cursor, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetType(), 3);
    EXPECT_EQ(out->timestamp, 99);
    EXPECT_TRUE(cursor.Exhausted());
  }
}

TEST(ValueDecoder, RecordsFollowEachOtherInOneBody) {
  Bytes body = PoseRecord();
  // A 1D record of 17 bytes: the type, eight bytes of value, four of status, and the largest
  // positive timestamp.
  body.insert(body.end(), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  KValueCursor cursor(body.data(), body.size());
  std::vector<int32_t> types;
  while (!cursor.Exhausted()) {
    std::unique_ptr<KValue> out;
    KValueDecoder(13, cursor, out);
    // A null result leaves the test here, so the loop cannot go on with a decoder that fails
    // without exhausting the cursor.
    ASSERT_NE(out, nullptr);
    types.push_back(out->GetType());
    if (out->GetType() == 1) {
      EXPECT_EQ(out->timestamp, 0x7FFFFFFF);
    }
  }
  EXPECT_EQ(types, (std::vector<int32_t>{3, 1}));
}

}  // namespace
