#pragma once
// Socket failures as the object library's error codes (4000 + n): the one translation
// of a Winsock number into the code whose registered text explains it.
#include <cstdint>

#include "Platform/Errors/WinError.h"

// The code of a Winsock number. A number without a code of its own gives 4048 and is
// posted to the event logger (kind 0, the number, under the names 4000 and 4001), so
// the trace shows which one it was.
int32_t SocketErrorToVelaError(Platform::WinError winsockError);

// Codes of the translation that callers test for.
inline constexpr int32_t kVelaWouldBlock = 4051;
inline constexpr int32_t kVelaMessageTooLong = 4010;
inline constexpr int32_t kVelaConnectionReset = 4024;
inline constexpr int32_t kVelaSomeSocketError = 4048;

// Whether a socket's last error says the peer, or the way to it, is gone (a bad or
// closed handle, a network down or unreachable, a reset or broken connection).
bool IsConnectionLostCode(int32_t code);
