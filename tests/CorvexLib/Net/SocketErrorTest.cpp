// The translation of socket failures into codes: Winsock numbers as one table, the
// errno values of this system through their Winsock numbers, and the unknown ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorMap.h"
#include "Platform/Net/WinsockErrors.h"
#include "tests/support/Events.h"

namespace {

// Five rows, 10047, 10062, 10072, 10000 and 11001, expect 4048, the code that stands for every
// number without one of its own. A valid Winsock number can therefore still end up as the unknown
// error.
TEST(SocketErrorToVelaError, TranslatesWinsockNumbers) {
  struct Case {
    Platform::WinError winsock;
    int32_t code;
  };
  const Case cases[] = {
      {10004, 4000}, {10009, 4001}, {10013, 4002}, {10014, 4003}, {10022, 4004}, {10024, 4005},
      {10035, 4051}, {10036, 4006}, {10040, 4010}, {10046, 4016}, {10047, 4048}, {10048, 4018},
      {10054, 4024}, {10060, 4030}, {10061, 4031}, {10062, 4048}, {10063, 4032}, {10065, 4034},
      {10071, 4040}, {10072, 4048}, {10093, 4049}, {10101, 4041}, {10106, 4046}, {10112, 4047},
      {10000, 4048}, {11001, 4048},
  };
  for (const Case& c : cases) EXPECT_EQ(SocketErrorToVelaError(c.winsock), c.code) << c.winsock;
}

// Two translations run in a row: errno to Winsock number, then number to code. EAGAIN, for
// example, becomes 10035 and so 4051. ECONNRESET and EPIPE share 4024, and ENOENT, which no socket
// code covers, falls to 4048.
TEST(SocketErrorToVelaError, TranslatesThisSystemsFailuresThroughTheirWinsockNumbers) {
  struct Case {
    int errnoValue;
    int32_t code;
  };
  const Case cases[] = {
      {EAGAIN, 4051},       {ECONNRESET, 4024}, {EPIPE, 4024},       {ECONNREFUSED, 4031},
      {EMSGSIZE, 4010},     {ETIMEDOUT, 4030},  {ENETUNREACH, 4021}, {EHOSTUNREACH, 4034},
      {EADDRNOTAVAIL, 4019}, {ENOTCONN, 4027},  {EBADF, 4001},       {ENOENT, 4048},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SocketErrorToVelaError(Platform::WinsockErrorFromErrno(c.errnoValue)), c.code) << c.errnoValue;
}

TEST(SocketErrorToVelaError, AnUnknownNumberIsTracedWithItsValue) {
  test_support::DumpText();  // empties the ring
  EXPECT_EQ(SocketErrorToVelaError(10047), 4048);
  // The ring was emptied before the call, so the text and the number found here come from that one
  // translation.
  const std::string trace = test_support::DumpText();
  EXPECT_NE(trace.find("SocketErrorToVelaError() -- unknown socket error"), std::string::npos) << trace;
  EXPECT_NE(trace.find("10047"), std::string::npos) << trace;
  EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(4048), "Socket error  \n\t Unknown socket error. (VELA_SOMESOCKETERROR)");
}

TEST(SocketErrorToVelaError, LostConnectionsAreTheCodesOfAGonePeerOrPath) {
  for (int32_t code : {4001, 4008, 4020, 4021, 4022, 4023, 4024, 4027, 4033, 4034, 4052})
    EXPECT_TRUE(IsConnectionLostCode(code)) << code;
  // A full or empty socket (4051), a time-out (4030) and a refused connection (4031) are failures,
  // yet none of them counts as a lost connection.
  for (int32_t code : {0, 4051, 4010, 4030, 4031, 4048, 4210}) EXPECT_FALSE(IsConnectionLostCode(code)) << code;
}

}  // namespace
