#pragma once
// The calling thread's scheduling urgency as a nice value (-20 most urgent, 19 least).
//
// Linux lets a thread make itself less urgent at any time, but more urgent only down to
// the floor its RLIMIT_NICE allows (20 - limit), unless the process may change any
// priority. A request beyond that floor is served with the most urgent value the
// thread may still take, which is never less urgent than where it already stands.
#include <cstdint>

namespace Platform {

inline constexpr int kNiceMostUrgent = -20;
inline constexpr int kNiceLeastUrgent = 19;

// Sets the calling thread's nice value (clamped to -20..19, then to what is permitted
// as above). Returns 0, or the errno value when the system refuses; `applied`, when
// given, receives the value the thread has afterwards.
int SetCurrentThreadNice(int nice, int* applied = nullptr);

// The calling thread's nice value; 0 or the errno value.
int GetCurrentThreadNice(int* nice);

}  // namespace Platform
