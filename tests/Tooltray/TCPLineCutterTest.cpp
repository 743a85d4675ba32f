// Received bytes cut into lines at carriage returns, chunk by chunk as reads deliver
// them; and the size of each write call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tooltray/TCPCommunication/TCPLineCutter.h"

namespace {

struct CutCase {
  const char* name;
  std::vector<std::string> chunks;  // one per read
  std::vector<std::string> lines;   // in order
  size_t pending;                   // bytes left without a carriage return
};

// Each chunk is drained before the next one is appended, so a line cut in two comes out only after
// its last part. The view is copied into a string at once, so the result does not depend on how
// long the cutter keeps the bytes behind it.
std::vector<std::string> Cut(CTCPLineCutter& cutter, const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    cutter.Append(chunk.data(), chunk.size());
    std::string_view line;
    while (cutter.NextLine(line)) lines.emplace_back(line);
  }
  return lines;
}

// The names become parts of the gtest names, so a new row needs a unique one of letters and digits
// only.
const std::vector<CutCase>& CutCases() {
  static const std::vector<CutCase> cases = {
      {"TwoLinesInOneRead", {"NDI 9000 1\rNDI 9000 0\r"}, {"NDI 9000 1", "NDI 9000 0"}, 0},
      {"OneLineOverTwoReads", {"NDI 90", "00 1\r"}, {"NDI 9000 1"}, 0},
      {"LineFeedStartsTheNextLine", {"ABC\r\nDEF\r"}, {"ABC", "\nDEF"}, 0},
      {"TwoEmptyLines", {"\r\r"}, {"", ""}, 0},
      {"NoCarriageReturnStaysPending", {"NDI 1000 5"}, {}, 10},
      {"TailAfterTheLastLineStaysPending", {"A\rBC"}, {"A"}, 2},
      {"CarriageReturnAloneInALaterRead", {"ABC", "", "\r"}, {"ABC"}, 0},
      {"NulBytesAreOrdinary", {std::string("A\0B\r", 4)}, {std::string("A\0B", 3)}, 0},
      {"ALongLineComesOutWhole", {std::string(100000, 'x') + "\r"}, {std::string(100000, 'x')}, 0},
      {"ALongLineOverManyReads",
       {std::string(65535, 'y'), std::string(34465, 'y'), "\rNEXT\r"},
       {std::string(100000, 'y'), "NEXT"},
       0},
  };
  return cases;
}

class LineCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCutting, GivesTheLinesInOrderAndKeepsTheRest) {
  const CutCase& c = GetParam();
  CTCPLineCutter cutter;
  EXPECT_EQ(Cut(cutter, c.chunks), c.lines);
  EXPECT_EQ(cutter.PendingSize(), c.pending);
  EXPECT_EQ(cutter.DroppedLines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineCutting, ::testing::ValuesIn(CutCases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A peer that never ends its line cannot make the pending bytes grow without bound:
// the over-long line goes, whole, and the lines after it come out.
TEST(LineCutterLimit, DropsAnOverLongLineAndKeepsTheNext) {
  // SHORT has 5 bytes and passes the limit of 8. The 10 digits after it do not; the next read and
  // "tail" still belong to that same line, so three reads make one dropped line, and the carriage
  // return after "tail" ends it.
  CTCPLineCutter cutter(8);
  const std::vector<std::string> lines = Cut(cutter, {"SHORT\r0123456789", "0123456789", "tail\rNEXT\r"});
  EXPECT_EQ(lines, (std::vector<std::string>{"SHORT", "NEXT"}));
  EXPECT_EQ(cutter.DroppedLines(), 1u);
  EXPECT_EQ(cutter.PendingSize(), 0u);
}

TEST(LineCutterLimit, DropsAnOverLongLineThatArrivesComplete) {
  // The limit counts the bytes before the carriage return and is itself allowed: ABCD has 4 and is
  // kept, ABCDE has 5 and is dropped.
  CTCPLineCutter cutter(4);
  EXPECT_EQ(Cut(cutter, {"ABCD\rABCDE\rXY\r"}), (std::vector<std::string>{"ABCD", "XY"}));
  EXPECT_EQ(cutter.DroppedLines(), 1u);
}

TEST(LineCutterLimit, PendingBytesStayWithinTheLimitAndOneRead) {
  CTCPLineCutter cutter(1000);
  const std::string chunk(65535, 'z');
  for (int i = 0; i < 100; ++i) {
    Cut(cutter, {chunk});
    // A read is appended whole, hence the room for one chunk above the limit. Without dropping,
    // 100 reads would leave 6553500 bytes here.
    EXPECT_LE(cutter.PendingSize(), 1000u + chunk.size());
  }
  // The first carriage return only ends the over-long line, which yields nothing.
  EXPECT_EQ(Cut(cutter, {"\rAFTER\r"}), (std::vector<std::string>{"AFTER"}));
}

TEST(TcpWriteCalls, AreAtMost65535BytesEach) {
  struct Case {
    uint32_t total, written, call;
  };
  // Written as a sequence, 100000 bytes take a call of 65535, one of 34465, and then 0 is left to
  // write.
  const Case cases[] = {
      {100000, 0, 65535}, {100000, 65535, 34465}, {100000, 100000, 0}, {10, 0, 10}, {65535, 0, 65535}, {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TcpWriteCallSize(c.total, c.written), c.call) << c.total << "/" << c.written;
}

}  // namespace
