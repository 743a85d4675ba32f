// Measured values: defaults, scalars, cloning, and same-kind assignment through double
// dispatch with every cross-kind pair refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BasicLib/KLogger.h"
#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/Values/KValue.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorEntries;

// The quiet NaN with a clear sign and no payload. A NaN is unequal to itself, so the defaults are
// compared as bits.
constexpr uint64_t kDefaultNaNBits = 0x7FF8000000000000ull;

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST(Value, DefaultsOfEveryKind) {
  KValue1D v1;
  EXPECT_EQ(v1.GetType(), 1);
  EXPECT_EQ(Bits(v1.value), kDefaultNaNBits);
  EXPECT_EQ(v1.quality, INFINITY);
  EXPECT_TRUE(std::isnan(v1.GetScalar()));

  KValue3D v3;
  EXPECT_EQ(v3.GetType(), 2);
  ASSERT_EQ(v3.point.Rows(), 4);
  ASSERT_EQ(v3.point.Cols(), 1);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(Bits(v3.point(r, 0)), kDefaultNaNBits);
  // The fourth element is the homogeneous coordinate. It starts at 1 while the three coordinates
  // start as NaN, so an unset point is still a point in form.
  EXPECT_EQ(v3.point(3, 0), 1.0);
  EXPECT_EQ(v3.quality, INFINITY);

  KValue6D v6;
  EXPECT_EQ(v6.GetType(), 3);
  ASSERT_EQ(v6.frame.Rows(), 4);
  ASSERT_EQ(v6.frame.Cols(), 4);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(v6.frame(r, c), r == c ? 1.0 : 0.0);
  EXPECT_EQ(v6.quality, INFINITY);
  // The scalar of a pose is the distance of its origin from zero, and the identity frame has its
  // origin there.
  EXPECT_EQ(v6.GetScalar(), 0.0);

  KValueTime vt;
  EXPECT_EQ(vt.GetType(), 4);
  // Compared as bits because -0.0 == 0.0 holds, so a plain comparison would let a negative zero
  // pass.
  EXPECT_EQ(Bits(vt.value), 0u);
  EXPECT_EQ(Bits(vt.quality), 0u);
  EXPECT_EQ(vt.GetScalar(), 0.0);
  EXPECT_EQ(vt.GetQuality(), 0.0);

  KValueCentroid vc;
  EXPECT_EQ(vc.GetType(), 5);
  EXPECT_EQ(Bits(vc.value), kDefaultNaNBits);
  EXPECT_EQ(vc.quality, INFINITY);
  EXPECT_EQ(vc.minIntensity, 0);
  EXPECT_EQ(vc.maxIntensity, 0);

  // The timestamp and the status sit in the base class and start the same for every kind, so they
  // are checked through base pointers.
  for (const KValue* v : std::vector<const KValue*>{&v1, &v3, &v6, &vt, &vc}) {
    SCOPED_TRACE(v->GetType());
    EXPECT_EQ(v->timestamp, -1);
    EXPECT_EQ(v->status, 32767u);
  }
}

TEST(Value, ScalarOfAPointAndOfAFrameOrigin) {
  KValue3D point;
  // The length is sqrt(9 + 16) = 5. Were the homogeneous 1 included, it would be sqrt(26), so the
  // exact comparison also shows that the fourth element is left out.
  point.point = Vector(3, 4, 0, 1);
  EXPECT_EQ(point.GetScalar(), 5.0);

  KValue6D pose;
  // The origin is column 3 of the first three rows. The 1 at the bottom of that column must stay
  // out of the length, as for the point.
  pose.frame(0, 3) = 0.0;
  pose.frame(1, 3) = 3.0;
  pose.frame(2, 3) = 4.0;
  EXPECT_EQ(pose.GetScalar(), 5.0);
}

// One filled value per kind, all fields away from their defaults.
std::unique_ptr<KValue> Filled(int32_t type) {
  std::unique_ptr<KValue> v;
  switch (type) {
    case 1: {
      auto x = std::make_unique<KValue1D>();
      x->value = 1.5;
      x->quality = 0.25;
      v = std::move(x);
      break;
    }
    case 2: {
      auto x = std::make_unique<KValue3D>();
      x->point = Vector(1, 2, 3, 1);
      x->quality = 0.5;
      v = std::move(x);
      break;
    }
    case 3: {
      auto x = std::make_unique<KValue6D>();
      x->frame(0, 3) = 7.0;
      // A changed element outside the origin, so that a copy of the origin alone would not pass as
      // a copy of the frame.
      x->frame(0, 1) = 0.125;
      x->quality = 0.75;
      v = std::move(x);
      break;
    }
    case 4: {
      auto x = std::make_unique<KValueTime>();
      x->value = 12345.5;
      x->quality = std::bit_cast<double>(0x7FF0000000000123ull);  // a signalling NaN payload
      v = std::move(x);
      break;
    }
    case 5: {
      auto x = std::make_unique<KValueCentroid>();
      x->value = 2.5;
      x->quality = 0.125;
      x->minIntensity = 3;
      x->maxIntensity = 65535;
      v = std::move(x);
      break;
    }
  }
  // Callers must pass 1 to 5. With another number no case sets v, and this line would go through a
  // null pointer.
  v->status = 42;
  // The timestamp differs by kind, 1001 for a 1D value up to 1005 for a centroid.
  v->timestamp = 1000 + type;
  return v;
}

std::unique_ptr<KValue> Fresh(int32_t type) {
  switch (type) {
    case 1: return std::make_unique<KValue1D>();
    case 2: return std::make_unique<KValue3D>();
    case 3: return std::make_unique<KValue6D>();
    case 4: return std::make_unique<KValueTime>();
    // Numbers outside 1 to 4 all give a centroid, so unlike Filled this returns a value for every
    // input.
    default: return std::make_unique<KValueCentroid>();
  }
}

// Every field of two values of the same kind, bit for bit.
bool SameFields(const KValue& a, const KValue& b) {
  // The kinds must be compared first: the casts below pick the type of both values from a alone,
  // and are valid only if b is of the same kind.
  if (a.GetType() != b.GetType() || a.status != b.status || a.timestamp != b.timestamp) return false;
  // By bits a NaN default equals itself and 0.0 differs from -0.0, both of which == would get the
  // other way round.
  auto same = [](double x, double y) { return Bits(x) == Bits(y); };
  auto sameMatrix = [&](const FltMatrix& x, const FltMatrix& y) {
    // Equal dimensions come first, because the loop walks both buffers with the element count of
    // x.
    if (x.Rows() != y.Rows() || x.Cols() != y.Cols()) return false;
    for (int32_t i = 0; i < x.Rows() * x.Cols(); ++i)
      if (!same(x.Data()[i], y.Data()[i])) return false;
    return true;
  };
  switch (a.GetType()) {
    case 1: {
      auto& x = static_cast<const KValue1D&>(a);
      auto& y = static_cast<const KValue1D&>(b);
      return same(x.value, y.value) && same(x.quality, y.quality);
    }
    case 2: {
      auto& x = static_cast<const KValue3D&>(a);
      auto& y = static_cast<const KValue3D&>(b);
      return sameMatrix(x.point, y.point) && same(x.quality, y.quality);
    }
    case 3: {
      auto& x = static_cast<const KValue6D&>(a);
      auto& y = static_cast<const KValue6D&>(b);
      return sameMatrix(x.frame, y.frame) && same(x.quality, y.quality);
    }
    case 4: {
      auto& x = static_cast<const KValueTime&>(a);
      auto& y = static_cast<const KValueTime&>(b);
      return same(x.value, y.value) && same(x.quality, y.quality);
    }
    default: {
      auto& x = static_cast<const KValueCentroid&>(a);
      auto& y = static_cast<const KValueCentroid&>(b);
      return same(x.value, y.value) && same(x.quality, y.quality) && x.minIntensity == y.minIntensity &&
             x.maxIntensity == y.maxIntensity;
    }
  }
}

TEST(Value, CloneCopiesEveryFieldOfEveryKind) {
  for (int32_t type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    const std::unique_ptr<KValue> original = Filled(type);
    const std::unique_ptr<KValue> copy = original->Clone();
    // Two separate objects, so the field comparison below cannot pass by comparing a value with
    // itself.
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(SameFields(*copy, *original));
  }
}

// The code of a refused assignment by target kind 1 to 5.
int32_t RefusalCode(int32_t targetType) {
  // The codes do not rise with the kind: a time, kind 4, has 107504 and a centroid, kind 5, has
  // 107503.
  switch (targetType) {
    case 1: return 107500;
    case 2: return 107501;
    case 3: return 107502;
    case 4: return 107504;
    default: return 107503;
  }
}

// Runs all 25 pairs: the 5 of equal kind must copy every field, and the other 20 must return the
// code of the target's kind.
TEST(Value, AcceptCopiesTheSameKindAndRefusesEveryOther) {
  for (int32_t target = 1; target <= 5; ++target) {
    for (int32_t source = 1; source <= 5; ++source) {
      SCOPED_TRACE(testing::Message() << "source " << source << " into target " << target);
      const std::unique_ptr<KValue> from = Filled(source);
      const std::unique_ptr<KValue> into = Fresh(target);
      // A snapshot of the target, against which a refusal is shown to have changed nothing.
      const std::unique_ptr<KValue> before = into->Clone();
      // With entries already in the chain the two outcomes can be told apart: a copy leaves them
      // as they are, and a refusal replaces them with its single entry. The log ring is emptied
      // next, so that event 0 read below comes from this Accept.
      test_support::SeedErrorChain();
      test_support::DumpText();
      const int32_t result = into->Accept(*from);
      if (source == target) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(SameFields(*into, *from));
        EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
        continue;
      }
      const int32_t code = RefusalCode(target);
      EXPECT_EQ(result, code);
      EXPECT_TRUE(SameFields(*into, *before));
      EXPECT_EQ(ErrorChain(), (ErrorEntries{{code, KErrorMap::GetInstance().GetErrorText(code)}}));
      const KLoggerEvent event = KLogger::Instance()->ReadEvent(0);
      EXPECT_EQ(event.kind, -105);
      EXPECT_EQ(event.a, code);
      // This field is 107500 whatever the target is. The target's own code is in field a, so a
      // reader of the log has to tell the kinds apart by that one.
      EXPECT_EQ(event.c, 107500);
    }
  }
}

TEST(Value, RefusalTextsAreTheRegisteredOnes) {
  KValue1D target;
  const KValue3D source;
  ASSERT_EQ(target.Accept(source), 107500);
  EXPECT_EQ(ErrorChain(),
            (ErrorEntries{{107500, "KValue::AssignTo() Error \n\t Could not convert to 1D value. "
                                   "(KCOREVALUE_ASSIGNTO_ASSIGNMENTOFINCOMPATIBLETYPES_1D)"}}));
  // A code without a registered text gives this general text and not an empty string, which tests
  // that compare against GetErrorText rely on.
  EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(107400), "Undocumented error code");
}

}  // namespace
