/*
 * Turns the argument vector into a RouterOptions. ParseRouterOptions offers a name to ApplyFlag
 * first and then, with the next argument as its value, to Apply. Both write straight into the
 * caller's options, so whatever came before a bad option stays set.
 */
#include "tools/RouterService/RouterOptions.h"

#include <charconv>
#include <set>

namespace routerservice {

namespace {

// The whole text has to be a number that fits T. from_chars skips no leading blank or '+', and the
// end check refuses trailing text: for a uint16_t "22022" passes, while "", "22022x" and "70000"
// fail.
template <class T>
bool ReadNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// "§" may be given as its UTF-8 form; the wire carries the single byte 0xA7.
std::string ToWireText(const std::string& text) {
  std::string wire;
  for (size_t i = 0; i < text.size(); ++i) {
    // compare clamps at the end of the text, so a lone last 0xC2 is copied as it is.
    if (text.compare(i, 2, "\xC2\xA7") == 0) {
      wire += '\xA7';
      ++i;
    } else {
      wire += text[i];
    }
  }
  return wire;
}

bool Apply(const std::string& name, const std::string& value, RouterOptions& o) {
  unsigned status = 0;
  if (name == "--port") return ReadNumber(value, o.port);
  if (name == "--record") return !(o.recordPath = value).empty();
  if (name == "--lifetime") return ReadNumber(value, o.lifetimeSeconds) && o.lifetimeSeconds >= 0;
  // The range check has to precede the cast, which would turn 256 into 0. The comma yields true,
  // so that a status of 0 does not count as a failure.
  if (name == "--status") return ReadNumber(value, status) && status <= 0xFF && (o.statusByte = static_cast<uint8_t>(status), true);
  if (name == "--gateway") return o.gateway = value, true;
  if (name == "--error") return o.answerError = true, o.errorChain = ToWireText(value), true;
  if (name == "--late") return ReadNumber(value, o.lateMs) && o.lateMs >= 0;
  if (name == "--reply-from") return !(o.replyFrom = value).empty();
  return false;
}

bool ApplyFlag(const std::string& name, RouterOptions& o) {
  if (name == "--silent") return o.silent = true;
  if (name == "--ack-status") return o.acknowledgeStatus = true;
  if (name == "--wrong-reply-to") return o.wrongReplyTo = true;
  if (name == "--junk") return o.junk = true;
  if (name == "--other-port") return o.otherPort = true;
  if (name == "--oversize-from-other-port") return o.oversizeFromOtherPort = true;
  return false;
}

}  // namespace

bool ParseRouterOptions(const std::vector<std::string>& arguments, RouterOptions& options, std::string& message) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (ApplyFlag(name, options)) continue;
    if (i + 1 >= arguments.size() || !Apply(name, arguments[i + 1], options)) {
      message = "bad option: " + name;
      return false;
    }
    // Steps over the value, which is taken as it stands even when it looks like an option name.
    ++i;
  }
  return true;
}

}  // namespace routerservice
