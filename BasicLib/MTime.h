#pragma once
// Local date and time values with which logs and their file names are stamped.
#include <cstdint>

#include "BasicLib/MString.h"

class MTime {
 public:
  // With `fill` the fields take the current local time, else they stay 0.
  explicit MTime(bool fill = true);

  void SetToNow();

  // The fields passed to a printf-style format in one of four orders:
  // 0 day, month, year; 1 hour, minute, second; 3 year, month, day, hour, minute,
  // second; 2 and any other value day, month, year, hour, minute, second.
  MString Format(const char16_t* format, int order) const;
  // The current local time in order 2.
  static MString FormatNow(const char16_t* format);

  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t day = 0;    // of the month
  uint16_t month = 0;  // 1..12
  uint16_t year = 0;   // four digits
};

class MDate {
 public:
  // With `fill` the fields take today's local date, else they stay 0.
  explicit MDate(bool fill = true);

  uint16_t year = 0;
  uint16_t month = 0;  // 1..12
  uint16_t day = 0;    // of the month
};
