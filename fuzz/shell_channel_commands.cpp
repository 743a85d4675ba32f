// Channel records as a driver object's dispatch gets them, called as the channel's
// owner calls it, here outside a channel's thread (no channel to answer through): a
// driver's own codes reach its hook with their text and nothing else does; every other
// record ends in exactly one of the two failures, with the code or the result as its
// parameter; the driver data is never built without a channel to send it on.
//
// Input: per record 4 bytes of code (little-endian), 1 byte choosing the hook's result,
// 2 bytes of text length, the text.
#include <cstdint>
#include <optional>
#include <string>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "LocaliserShell/ChannelCommands.h"
#include "fuzz/support/ChannelRecords.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using namespace fuzz_support;
constexpr char kDriverClass[] = "CCoMFuzzDriver";

const LocaliserShellIdentity kIdentity{kDriverClass, "CCoMFuzzCalibrationHandle", GUID_NULL, GUID_NULL, GUID_NULL,
                                       GUID_NULL,    u"",                          u"",       u"",       GUID_NULL,
                                       u"Fuzz",      u"Fuzz",                      u""};

// The driver's own codes: those whose low three bits are all set (6 among them is not).
bool IsOwnCode(uint32_t code) { return (code & 7u) == 7u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int built = 0;
  int hookCalls = 0;
  uint32_t hookCode = 0;
  std::string hookText;
  int32_t hookResult = 0;
  ShellChannelCommands commands(
      kIdentity, nullptr,
      [&] {
        ++built;
        return MString(u"<Data/>");
      },
      [&](uint32_t code, const std::string& text) -> std::optional<int32_t> {
        if (!IsOwnCode(code)) return std::nullopt;
        ++hookCalls;
        hookCode = code;
        hookText = text;
        return hookResult;
      });

  ChannelRecord next;
  for (size_t record = 0; record < kMaxChannelRecords && NextChannelRecord(data, size, next); ++record) {
    const uint32_t code = next.code;
    const uint8_t choice = next.choice;
    const std::string& text = next.text;
    hookResult = choice < 128 ? 0 : -static_cast<int32_t>(choice);

    const int callsBefore = hookCalls;
    std::optional<MException> raised;
    try {
      commands.HandleCommand(code, text);
    } catch (const MException& e) {
      raised = e;
    }
    const bool own = IsOwnCode(code);
    Check(hookCalls == callsBefore + (own ? 1 : 0), "exactly the driver's own codes reach its hook");
    if (own) Check(hookCode == code && hookText == text, "the hook gets the record's code and text");

    if (own && hookResult == 0) {
      Check(!raised.has_value(), "a driver code that succeeded raises nothing");
      continue;
    }
    Check(raised.has_value() && raised->GetErrorCount() == 1, "every other record fails with one error");
    const std::u16string last = LastCode(*raised);
    if (own) {
      Check(last == u"CCoMFuzzDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED" &&
                LastParameter(*raised, u"ResponseResult") == Decimal(hookResult),
            "a failed driver code names its result");
    } else if (code == 1 || code == 2) {
      Check(last == u"CCoMFuzzDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED" &&
                LastParameter(*raised, u"ResponseResult") == u"-6",
            "without a channel the shared codes have no destination");
    } else {
      Check(last == u"CCoMFuzzDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED" &&
                LastParameter(*raised, u"CommandId") == Decimal(code),
            "any other code is not supported, named in decimal");
    }
  }
  Check(built == 0, "no driver data is built without a channel");
  return 0;
}
