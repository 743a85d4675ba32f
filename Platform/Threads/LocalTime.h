#pragma once
// The local calendar time of the wall clock.
namespace Platform {

struct LocalTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0..60
};

// False when the time cannot be converted; all fields are then 0, a time a caller may
// use as it is.
bool LocalTimeNow(LocalTime& time);

}  // namespace Platform
