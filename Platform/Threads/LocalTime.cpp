/*
 * Reads the wall clock and splits it into local calendar fields, clearing the result first so that
 * both failure exits leave zeros.
 */
#include "Platform/Threads/LocalTime.h"

#include <ctime>

namespace Platform {

bool LocalTimeNow(LocalTime& time) {
  time = LocalTime{};
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &parts) == nullptr) return false;
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  return true;
}

}  // namespace Platform
