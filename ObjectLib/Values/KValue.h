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
// Text form: "name = value;" statements of the text archive (ObjectLib/Archive/Text):
//   1D        value DOUBLE, quality DOUBLE, status INT, timestamp LONG
//   3D, 6D    value as a matrix (the 4 x 1 point, the 4 x 4 frame), quality, status, timestamp
//   time      value and quality each as a list of its 8 bytes (little-endian, CHAR),
//             so that they read back bit for bit; status, timestamp
//   centroid  value, quality, minIntensity UINT, maxIntensity UINT, status, timestamp
// DOUBLE values carry 4 decimals. ReadFrom first puts a line break before the first
// occurrence of each key it reads (value, quality, the intensities, status), so a text
// on one line reads too; the caller's text keeps those breaks. It reads no timestamp
// from the text but takes the one it is given. A missing or unreadable status (or
// intensity) reads as 0, a tolerated failure (-103 trace). On an error ReadFrom
// returns at once: fields read before keep their new values, the others their old.
// A failed read of the key value gives the kind's read code (1D 107600, 3D 107700, 6D
// 107800, centroid and time 107400) behind the archive's codes, with a -104 trace; a
// failed write the kind's write code (107601, 107702, 107803, 107401) likewise. A 3D
// value takes 3 x 1 (a point) or 4 x 1 (divided by w, or a direction when w is 0),
// else 107701; a 6D value takes a 4 x 4 matrix whose bottom row starts 0, 0, 0 and
// whose rotation has a determinant within 0.1 of 1, else 107801 or 107802 (new chain,
// -105 trace) with the frame as it was; an accepted frame's rotation is replaced by
// the nearest rotation.
//
// Values are plain data used by one thread at a time.
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>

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
  // The text form (above); 0 or an error code.
  virtual int32_t ReadFrom(std::string& text, int32_t timestamp) = 0;
  virtual int32_t WriteOn(std::ostream& out) const = 0;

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
  int32_t ReadFrom(std::string& text, int32_t timestamp) override;
  int32_t WriteOn(std::ostream& out) const override;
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
  int32_t ReadFrom(std::string& text, int32_t timestamp) override;
  int32_t WriteOn(std::ostream& out) const override;
  using KValue::AssignTo;
  int32_t AssignTo(KValue3D& target) const override;

  Vector point;  // x, y, z, w
  double quality;
};

class KValue6D : public KValue {
 public:
  KValue6D();
  // The frame from rows 0 to 2 of its columns (x axis, y axis, z axis, origin), column
  // after column, under the bottom row 0, 0, 0, 1; taken as given, neither tested nor
  // repaired. Quality, status and timestamp as in a new value.
  explicit KValue6D(const double (&upperRows)[12]);
  int32_t GetType() const override { return 3; }
  std::unique_ptr<KValue> Clone() const override;
  double GetScalar() const override;
  double GetQuality() const override { return quality; }
  int32_t Accept(const KValue& source) override { return source.AssignTo(*this); }
  int32_t ReadFrom(std::string& text, int32_t timestamp) override;
  int32_t WriteOn(std::ostream& out) const override;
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
  int32_t ReadFrom(std::string& text, int32_t timestamp) override;
  int32_t WriteOn(std::ostream& out) const override;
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
  int32_t ReadFrom(std::string& text, int32_t timestamp) override;
  int32_t WriteOn(std::ostream& out) const override;
  using KValue::AssignTo;
  int32_t AssignTo(KValueCentroid& target) const override;

  double value;
  double quality;
  uint16_t minIntensity;
  uint16_t maxIntensity;
};
