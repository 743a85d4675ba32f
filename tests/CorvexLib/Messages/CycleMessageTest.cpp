// The cycle message: its records become values of their kinds, its body length is what
// the records take under the flags, and a body that lies about its records is refused
// without leaving anything behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Cycle = KMessageCorvexServer2CorvexClient_cycle;
using test_support::BodyBytes;
using Bytes = std::vector<uint8_t>;

class CycleMessage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
};

// Ten bytes: u32 group, u16 flags, i32 count. The group defaults to 2 so that it differs from the
// 0 of zeroed bytes and from the 1 used for an earlier message.
BodyBytes Header(uint16_t flags, int32_t count, uint32_t group = 2) {
  return BodyBytes().U32(group).U16(flags).I32(count);
}

// One 6D record's payload: translation, then the rotation's columns.
BodyBytes Pose(BodyBytes body) {
  // The type byte and twelve doubles make 97 bytes. The builder came in by value, so the caller's
  // own is unchanged and the result has to be used.
  body.U8(3).F64s({1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  return body;
}

struct Row {
  const char* name;
  Bytes body;
  uint32_t bodyLength;
  std::vector<int32_t> types;  // per entry; 0 for an entry without value
  std::function<void(const Cycle&)> check;
};

// The lengths are written as numbers worked out by hand, not taken from the bodies, so builder and
// message are both checked against them. Flag bit 0 adds the payload, bit 2 a u32 status and bit 3
// a u32 timestamp, so 0x0D asks for all three.
std::vector<Row> Rows() {
  BodyBytes twoPoses = Pose(Header(0x0D, 2));
  // Status comes before timestamp. Each record takes 97 + 4 + 4 = 105 bytes, and two of them after
  // the header make 220.
  twoPoses.U32(7).U32(1000);
  twoPoses = Pose(twoPoses);
  twoPoses.U32(8).U32(1001);
  return {
      {"count 0: the header alone", Header(0x0D, 0), 10, {}, nullptr},
      {"two poses, payload, status and timestamp", twoPoses, 220, {3, 3},
       [](const Cycle& c) {
         EXPECT_EQ(c.GetOutputChannelGroup(), 2u);
         EXPECT_EQ(c.GetRecordFlags(), 0x0D);
         EXPECT_EQ(c.GetRecordCount(), 2);
         EXPECT_EQ(c.GetValues()[0]->status, 7u);
         EXPECT_EQ(c.GetValues()[1]->timestamp, 1001);
       }},
      {"two poses, timestamp only", Header(0x08, 2).U8(3).U32(5).U8(3).U32(6), 20, {3, 3},
       [](const Cycle& c) {
         // Without the payload flag a record is its type byte and the timestamp, five bytes, so
         // the body has 10 + 2 * 5 = 20.
         const auto& pose = static_cast<const KValue6D&>(*c.GetValues()[1]);
         EXPECT_EQ(pose.timestamp, 6);
         EXPECT_EQ(pose.status, KValue::kNoStatus);
         EXPECT_EQ(pose.frame(0, 3), 0.0) << "no payload: the default frame";
       }},
      {"one centroid with payload", Header(0x01, 1).U8(5).F64(2.5).F64(0.25).U16(17).U16(0xFFEE), 31, {5},
       [](const Cycle& c) {
         // Two doubles and two u16 follow the type byte: 10 + 1 + 16 + 4 = 31.
         const auto& centroid = static_cast<const KValueCentroid&>(*c.GetValues()[0]);
         EXPECT_EQ(centroid.value, 2.5);
         EXPECT_EQ(centroid.quality, 0.25);
         EXPECT_EQ(centroid.minIntensity, 17);
         EXPECT_EQ(centroid.maxIntensity, 0xFFEE);
       }},
      {"one time value with status", Header(0x05, 1).U8(4).F64(12.75).U32(0x0102), 23, {4},
       [](const Cycle& c) {
         EXPECT_EQ(static_cast<const KValueTime&>(*c.GetValues()[0]).value, 12.75);
         EXPECT_EQ(c.GetValues()[0]->status, 0x0102u);
       }},
      {"one 1D and one 3D value", Header(0x01, 2).U8(1).F64(-4).U8(2).F64s({7, 8, 9}), 10 + 9 + 25, {1, 2},
       [](const Cycle& c) {
         EXPECT_EQ(static_cast<const KValue1D&>(*c.GetValues()[0]).value, -4.0);
         const Vector& p = static_cast<const KValue3D&>(*c.GetValues()[1]).point;
         // The body brings three coordinates; the fourth component is filled in as 1.
         EXPECT_EQ((std::vector<double>{p(0, 0), p(1, 0), p(2, 0), p(3, 0)}), (std::vector<double>{7, 8, 9, 1}));
       }},
      {"a type 7 record: type byte and timestamp, no value", Header(0x08, 1).U8(7).U32(9), 15, {0}, nullptr},
      {"a type 0 record between two poses under the payload flag: no payload, no value",
       Pose(Pose(Header(0x0D, 3)).U32(1).U32(10).U8(0).U32(2).U32(11)).U32(3).U32(12), 10 + 105 + 9 + 105, {3, 0, 3},
       [](const Cycle& c) {
         // The type 0 record takes 1 + 4 + 4 = 9 bytes even though the payload flag is set. If a
         // payload were skipped for it, the third record would be read from the wrong place. Its
         // entry stays as a null, so the last pose is at index 2.
         EXPECT_EQ(c.GetValues()[0]->timestamp, 10);
         EXPECT_EQ(c.GetValues()[2]->status, 3u);
         EXPECT_EQ(c.GetValues()[2]->timestamp, 12);
       }},
      {"a pose payload into the transform", Pose(Header(0x01, 1)), 107, {3},
       [](const Cycle& c) {
         const double* m = static_cast<const KValue6D&>(*c.GetValues()[0]).frame.Data();
         // Columns lie one after another, so the translation, first in the body, lands at indices
         // 12 to 14, and the rotation's columns start at 0, 4 and 8.
         const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};  // r + 4c
         for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << "index " << i;
       }},
      {"a negative count: no records", Header(0x0D, -3), 10, {},
       [](const Cycle& c) { EXPECT_EQ(c.GetRecordCount(), -3); }},
      {"flag bit 1 means nothing", Header(0x02, 1).U8(1), 11, {1}, nullptr},
  };
}

TEST_F(CycleMessage, EachBodyDecodesIntoItsValuesAndItsLength) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Cycle cycle;
    KValueCursor in(row.body.data(), row.body.size());
    ASSERT_EQ(cycle.Decode(in), 0);
    EXPECT_TRUE(in.Exhausted());
    EXPECT_EQ(cycle.GetBodyLength(), row.bodyLength);
    EXPECT_EQ(row.body.size(), row.bodyLength);
    std::vector<int32_t> types;
    // Entries without a value are null pointers, so they are mapped to 0 before the comparison.
    for (const auto& value : cycle.GetValues()) types.push_back(value ? value->GetType() : 0);
    EXPECT_EQ(types, row.types);
    if (row.check) row.check(cycle);
  }
}

// Each failure takes nothing, keeps what the message held and reports the overrun.
TEST_F(CycleMessage, ABodyThatRunsOutBeforeItsRecordsFails) {
  // The last row announces 0x7FFFFFFF records and brings one byte of them; it has to end as the
  // same overrun as a count that is too high by one.
  const struct {
    const char* name;
    Bytes body;
  } failures[] = {
      {"header cut short", Bytes(9, 0)},
      {"count beyond the records", Header(0x08, 3).U8(3).U32(1).U8(3).U32(2)},
      {"a record's payload cut short", Header(0x01, 1).U8(3).F64s({1, 2, 3})},
      {"a status cut short", Header(0x04, 1).U8(1).U16(0)},
      {"an unknown type's timestamp cut short", Header(0x08, 1).U8(9).U16(0)},
      {"a huge count over one record", Header(0x00, 0x7FFFFFFF).U8(1)},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    Cycle cycle;
    // A valid message decoded first, with group 1 and one type 4 value. The failing bodies carry
    // other groups, so any field taken over from them would show.
    const Bytes earlier = Header(0x00, 1, 1).U8(4);
    KValueCursor first(earlier.data(), earlier.size());
    ASSERT_EQ(cycle.Decode(first), 0);

    KValueCursor in(failure.body.data(), failure.body.size());
    EXPECT_EQ(cycle.Decode(in), KMessage::kErrorBodyOverrun);
    // One code only, in every round: the failures of earlier rows do not pile up in the chain.
    EXPECT_EQ(test_support::ErrorCodes(), (std::vector<int32_t>{KMessage::kErrorBodyOverrun}));
    EXPECT_EQ(in.Remaining(), failure.body.size());
    EXPECT_EQ(cycle.GetOutputChannelGroup(), 1u);
    ASSERT_EQ(cycle.GetValues().size(), 1u);
    EXPECT_EQ(cycle.GetValues()[0]->GetType(), 4);
  }
}

TEST_F(CycleMessage, TakenValuesLeaveTheMessageAndUntakenOnesGoWithIt) {
  const Bytes body = Pose(Header(0x01, 1));
  auto cycle = std::make_unique<Cycle>();
  KValueCursor in(body.data(), body.size());
  ASSERT_EQ(cycle->Decode(in), 0);
  // Ownership of the values passes to the caller, and they stay valid whatever happens to the
  // message.
  Cycle::Values taken = cycle->TakeValues();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(cycle->GetValues().empty());
  // The length follows the values still held, so it drops from 107 to the bare header.
  EXPECT_EQ(cycle->GetBodyLength(), 10u);

  // An undelivered cycle frees its values (the address sanitizer reports a leak otherwise).
  KValueCursor again(body.data(), body.size());
  ASSERT_EQ(cycle->Decode(again), 0);
  cycle.reset();
}

TEST_F(CycleMessage, TheTransportDeliversACycleWhoseRecordsFillTheFrameOnly) {
  // 10 bytes of header and 29 of record: type 1, payload 20, status 4, timestamp 4.
  const Bytes whole = Header(0x0D, 1).U8(5).F64(1).F64(2).U16(3).U16(4).U32(0).U32(77);
  Bytes longer = whole;
  longer.push_back(0);
  // A record of another type carries no payload under the payload flag either, so
  // only a body that ends at its type byte is delivered.
  const Bytes unknownLast = Header(0x01, 1).U8(7);
  const Bytes unknownWithPayload = Header(0x01, 1).U8(7).U8(0xAA).U8(0xBB);
  for (const auto& [body, delivered] : {std::pair{whole, true}, std::pair{longer, false},
                                        std::pair{unknownLast, true}, std::pair{unknownWithPayload, false}}) {
    // The second argument is the size of the whole frame, the body plus its eight header bytes, so
    // each body fills it exactly.
    test_support::ScriptedNetObject transport(64, static_cast<int32_t>(body.size() + 8), 0);
    transport.Feed(test_support::Frame(1549, 4, 0, body));
    KMessage* received = nullptr;
    const int result = transport.Receive(&received);
    // Taken before the result is looked at, so a message handed out in any case is freed.
    std::unique_ptr<KMessage> owned(received);
    EXPECT_EQ(result == 0, delivered);
    if (!delivered) continue;
    auto* cycle = dynamic_cast<Cycle*>(received);
    ASSERT_NE(cycle, nullptr);
    ASSERT_EQ(cycle->GetValues().size(), 1u);
    // The unknown type still yields an entry, but a null one; only the centroid has a value to
    // look into.
    ASSERT_EQ(cycle->GetValues()[0] != nullptr, body == whole);
    if (body == whole) {
      EXPECT_EQ(cycle->GetValues()[0]->timestamp, 77);
    }
  }
}

TEST_F(CycleMessage, ANewCycleIsEmptyAndRefusesToEncode) {
  Cycle cycle;
  EXPECT_EQ(cycle.GetBodyLength(), 10u);
  EXPECT_EQ(cycle.GetRecordCount(), 0);
  EXPECT_EQ(cycle.GetRecordFlags(), 0);
  // More than the ten bytes an empty cycle reports, so the refusal is not for want of room.
  uint8_t room[16];
  KBodyWriter out(room, sizeof room);
  EXPECT_EQ(cycle.Encode(out), KMessage::kErrorNotImplemented);
  EXPECT_EQ(out.Remaining(), sizeof room);
}

}  // namespace
