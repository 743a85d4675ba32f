/*
 * Translates Winsock numbers into codes from 4000 up through a table of runs, and tells which of
 * these codes mean a lost connection. The socket classes keep the translated code as their last
 * error and compare it with the header's constants.
 */
#include "CorvexLib/Net/KSocketErrors.h"

#include <algorithm>
#include <array>

#include "BasicLib/KLogger.h"

namespace {

// A run of consecutive Winsock numbers with consecutive codes.
struct Run {
  Platform::WinError first;
  Platform::WinError last;
  int32_t code;
};

// A code is the run's code plus the distance from its first number: 10040 lies 4 into the run at
// 10036, so it gives 4006 + 4 = 4010.
constexpr Run kRuns[] = {
    {10004, 10004, 4000},  // WSAEINTR
    {10009, 10009, 4001},  // WSAEBADF
    {10013, 10013, 4002},  // WSAEACCES
    {10014, 10014, 4003},  // WSAEFAULT
    {10022, 10022, 4004},  // WSAEINVAL
    {10024, 10024, 4005},  // WSAEMFILE
    {10035, 10035, 4051},  // WSAEWOULDBLOCK
    {10036, 10046, 4006},  // WSAEINPROGRESS .. WSAEPFNOSUPPORT
    {10048, 10061, 4018},  // WSAEADDRINUSE .. WSAECONNREFUSED
    {10063, 10071, 4032},  // WSAENAMETOOLONG .. WSAEREMOTE
    {10093, 10093, 4049},  // WSANOTINITIALISED
    {10101, 10106, 4041},  // WSAEDISCON .. WSAEPROVIDERFAILEDINIT
    {10112, 10112, 4047},  // WSAEREFUSED
};

}  // namespace

// 0 is in no run and would be logged as unknown, so callers test for success first.
int32_t SocketErrorToVelaError(Platform::WinError winsockError) {
  for (const Run& run : kRuns)
    if (winsockError >= run.first && winsockError <= run.last) return run.code + (winsockError - run.first);
  KLogger* logger = KLogger::Instance();
  KLogger::RegisterName(logger, 4000, "VELA_SOCKETERRORBASE");
  KLogger::RegisterName(logger, 4001, "SocketErrorToVelaError() -- unknown socket error");
  KLogger::Log(logger, KLogger::kTimingPoint, static_cast<int32_t>(winsockError), 0, 4000, 4001, nullptr);
  return kVelaSomeSocketError;
}

bool IsConnectionLostCode(int32_t code) {
  // A connect that timed out (4030) or was refused (4031) does not count as lost.
  static constexpr std::array<int32_t, 11> kLost = {4001, 4008, 4020, 4021, 4022, 4023, 4024, 4027, 4033, 4034, 4052};
  return std::find(kLost.begin(), kLost.end(), code) != kLost.end();
}
