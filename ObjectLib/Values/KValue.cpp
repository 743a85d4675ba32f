/*
 * Gives each kind of value its defaults, its copy and its half of the double dispatch. The
 * target's Accept picks an AssignTo overload of the source by the target's kind. The base versions
 * refuse, and each kind overrides the one for itself with a plain assignment, which carries status
 * and timestamp along.
 */
#include "ObjectLib/Values/KValue.h"

#include "ObjectLib/KErrorSite.h"

namespace {

constexpr int32_t kValueClassNumber = 1075;

// Every refused conversion reports the same way; only the code differs.
int32_t Refuse(int32_t code, uint32_t line, const KValue* source) {
  return KSetRootErrorTraced(code, kValueClassNumber, line, source);
}

// A derived constructor cannot name base members in its initialiser list, so this runs in the
// constructor bodies and replaces the zeros the base sets.
void SetDefaults(KValue& value) {
  value.timestamp = KValue::kNoTimestamp;
  value.status = KValue::kNoStatus;
}

}  // namespace

// __LINE__ is taken in each overload, not in Refuse, so that every refusal reports its own line.
int32_t KValue::AssignTo(KValue1D&) const { return Refuse(107500, __LINE__, this); }
int32_t KValue::AssignTo(KValue3D&) const { return Refuse(107501, __LINE__, this); }
int32_t KValue::AssignTo(KValue6D&) const { return Refuse(107502, __LINE__, this); }
int32_t KValue::AssignTo(KValueCentroid&) const { return Refuse(107503, __LINE__, this); }
int32_t KValue::AssignTo(KValueTime&) const { return Refuse(107504, __LINE__, this); }

KValue1D::KValue1D() : value(kNaN), quality(kInfinity) { SetDefaults(*this); }
std::unique_ptr<KValue> KValue1D::Clone() const { return std::make_unique<KValue1D>(*this); }
int32_t KValue1D::AssignTo(KValue1D& target) const {
  target = *this;
  return 0;
}

KValue3D::KValue3D() : point(kNaN, kNaN, kNaN, 1.0), quality(kInfinity) { SetDefaults(*this); }
std::unique_ptr<KValue> KValue3D::Clone() const { return std::make_unique<KValue3D>(*this); }
int32_t KValue3D::AssignTo(KValue3D& target) const {
  target = *this;
  return 0;
}

// Unlike a new 1D or 3D value, this one holds no NaN: the identity frame gives a GetScalar of 0,
// so test status or quality to recognise an unset value.
KValue6D::KValue6D() : quality(kInfinity) {
  frame.SetIdentity();
  SetDefaults(*this);
}
KValue6D::KValue6D(const double (&upperRows)[12]) : quality(kInfinity) {
  // The frame is built without values; every one of them is set here, once.
  double* column = frame.Data();
  // Three inputs fill four stored numbers per column: for c = 3, upperRows[9] to upperRows[11]
  // become the origin, followed by 1.
  for (int32_t c = 0; c < 4; ++c, column += 4) {
    column[0] = upperRows[3 * c];
    column[1] = upperRows[3 * c + 1];
    column[2] = upperRows[3 * c + 2];
    column[3] = c == 3 ? 1.0 : 0.0;
  }
  SetDefaults(*this);
}
std::unique_ptr<KValue> KValue6D::Clone() const { return std::make_unique<KValue6D>(*this); }
double KValue6D::GetScalar() const {
  Vector origin;
  frame.GetOrigin(origin);
  return origin.Length();
}
int32_t KValue6D::AssignTo(KValue6D& target) const {
  target = *this;
  return 0;
}

KValueTime::KValueTime() : value(0.0), quality(0.0) { SetDefaults(*this); }
std::unique_ptr<KValue> KValueTime::Clone() const { return std::make_unique<KValueTime>(*this); }
int32_t KValueTime::AssignTo(KValueTime& target) const {
  target = *this;
  return 0;
}

KValueCentroid::KValueCentroid() : value(kNaN), quality(kInfinity), minIntensity(0), maxIntensity(0) {
  SetDefaults(*this);
}
std::unique_ptr<KValue> KValueCentroid::Clone() const { return std::make_unique<KValueCentroid>(*this); }
int32_t KValueCentroid::AssignTo(KValueCentroid& target) const {
  target = *this;
  return 0;
}
