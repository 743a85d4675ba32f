#pragma once
// Measured values: one result per output of a trigger cycle (a scalar, a 3D point, a
// 6D frame, a time, a marker centroid), each with a quality, a status and a timestamp.
//
// Assignment between values goes through double dispatch: target.Accept(source) calls
// the source's AssignTo overload for the target's kind. Each kind overrides only the
// overload of its own kind; every other overload fails with its code (107500 to
// 107504 by target kind), restarts the calling thread's error chain, posts a root
// trace and leaves the target unchanged. Conversions across kinds never succeed.
//
// Values are plain data used by one thread at a time.
#include <cstdint>
#include <limits>
#include <memory>

#include "ObjectLib/Math/FltMatrix.h"

class KValue1D;
class KValue3D;
class KValue6D;
class KValueCentroid;
class KValueTime;

class KValue {
 public:
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  static constexpr int32_t kNoTimestamp = -1;
  static constexpr uint32_t kNoStatus = 32767;

  virtual ~KValue() = default;

  // 1 = 1D, 2 = 3D, 3 = 6D, 4 = time, 5 = centroid.
  virtual int32_t GetType() const = 0;
  // A new value of the same kind with all fields copied; the caller owns it.
  virtual std::unique_ptr<KValue> Clone() const = 0;
  // The value (1D, centroid), the length of the point's x, y, z (3D), the length of
  // the frame's origin (6D), 0.0 (time).
  virtual double GetScalar() const = 0;
  virtual double GetQuality() const = 0;
  // source.AssignTo(*this) for this value's own kind; 0 or the code of that overload.
  virtual int32_t Accept(const KValue& source) = 0;

  virtual int32_t AssignTo(KValue1D& target) const;
  virtual int32_t AssignTo(KValue3D& target) const;
  virtual int32_t AssignTo(KValue6D& target) const;
  virtual int32_t AssignTo(KValueCentroid& target) const;
  virtual int32_t AssignTo(KValueTime& target) const;

  int32_t timestamp = 0;
  uint32_t status = 0;

 protected:
  KValue() = default;
  KValue(const KValue&) = default;
  KValue& operator=(const KValue&) = default;
};

class KValue1D : public KValue {
 public:
  KValue1D();
  int32_t GetType() const override { return 1; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override { return value; }
  double GetQuality() const override { return quality; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  using KValue::AssignTo;
  int32_t AssignTo(KValue1D& target) const override;

  double value;
  double quality;
};

class KValue3D : public KValue {
 public:
  KValue3D();
  int32_t GetType() const override { return 2; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override { return point.Length(); }
  double GetQuality() const override { return quality; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  using KValue::AssignTo;
  int32_t AssignTo(KValue3D& target) const override;

  Vector point;  // x, y, z, w
  double quality;
};

class KValue6D : public KValue {
 public:
  KValue6D();
  int32_t GetType() const override { return 3; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override;
  double GetQuality() const override { return quality; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  using KValue::AssignTo;
  int32_t AssignTo(KValue6D& target) const override;

  Frame frame;
  double quality;
};

class KValueTime : public KValue {
 public:
  KValueTime();
  int32_t GetType() const override { return 4; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override { return 0.0; }
  double GetQuality() const override { return 0.0; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  using KValue::AssignTo;
  int32_t AssignTo(KValueTime& target) const override;

  double value;
  double quality;
};

class KValueCentroid : public KValue {
 public:
  KValueCentroid();
  int32_t GetType() const override { return 5; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override { return value; }
  double GetQuality() const override { return quality; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  using KValue::AssignTo;
  int32_t AssignTo(KValueCentroid& target) const override;

  double value;
  double quality;
  uint16_t minIntensity;
  uint16_t maxIntensity;
};
