/*
 * Copies the platform's local time into 16-bit fields and passes them to a format in a chosen
 * order. Both classes fill their fields from a single clock reading, so the fields belong to one
 * moment.
 */
#include "BasicLib/MTime.h"

#include "Platform/Threads/LocalTime.h"

MTime::MTime(bool fill) {
  if (fill) SetToNow();
}

void MTime::SetToNow() {
  Platform::LocalTime now;
  Platform::LocalTimeNow(now);
  hour = static_cast<uint16_t>(now.hour);
  minute = static_cast<uint16_t>(now.minute);
  second = static_cast<uint16_t>(now.second);
  day = static_cast<uint16_t>(now.day);
  month = static_cast<uint16_t>(now.month);
  year = static_cast<uint16_t>(now.year);
}

MString MTime::Format(const char16_t* format, int order) const {
  MString text;
  const int h = hour, mi = minute, s = second, d = day, mo = month, y = year;
  // The format needs integer conversions in the same order: 5 March 2024, 14:07:09 under order 3
  // passes 2024, 3, 5, 14, 7, 9.
  switch (order) {
    case 0:
      text.Format(format, d, mo, y);
      break;
    case 1:
      text.Format(format, h, mi, s);
      break;
    case 3:
      text.Format(format, y, mo, d, h, mi, s);
      break;
    default:
      text.Format(format, d, mo, y, h, mi, s);
      break;
  }
  return text;
}

MString MTime::FormatNow(const char16_t* format) { return MTime(true).Format(format, 2); }

MDate::MDate(bool fill) {
  if (!fill) return;
  Platform::LocalTime now;
  Platform::LocalTimeNow(now);
  year = static_cast<uint16_t>(now.year);
  month = static_cast<uint16_t>(now.month);
  day = static_cast<uint16_t>(now.day);
}
