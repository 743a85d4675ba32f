/*
 * Fills a ServerOptions from a list of arguments. ParseServerOptions builds two tables, one of
 * setters that take the next argument as their value and one of plain flags, and walks the
 * arguments in order, looking the names up there. Single fields are overwritten, so the later
 * option wins, while lists such as `script` and `cycles` grow in argument order; main puts the
 * options file ahead of the command line, which can therefore override it. The first bad value
 * ends the walk and leaves what was set before it in place.
 */
#include "tools/CorvexServer/ServerOptions.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace corvexserver {

namespace {

// Both limits are inclusive and, unlike in Script.cpp, negative numbers pass if `min` allows them.
// Base 0 reads "0x8001" as well as "32769". `value` is written even on failure.
bool ToInt(const std::string& text, long min, long max, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == '\0' && value >= min && value <= max;
}

// "CLASS:REST" with CLASS a request the stand-in answers with a result.
bool RequestAndRest(const std::string& text, uint16_t& request, std::string& rest) {
  // Splits at the first colon, so the rest may hold colons of its own, as --busy-times needs.
  const size_t colon = text.find(':');
  long value = 0;
  if (colon == std::string::npos || !ToInt(text.substr(0, colon), 0, 65535, value)) return false;
  request = static_cast<uint16_t>(value);
  rest = text.substr(colon + 1);
  // The outputs are already set when the class is out of range; callers have to go by the result.
  return (request >= 1564 && request <= 1570);
}

}  // namespace

bool ParseStateSteps(const std::string& text, std::vector<StateStep>& steps) {
  std::istringstream in(text);
  // Stays false for an empty text, which therefore counts as an error and not as an empty
  // sequence.
  bool any = false;
  for (std::string item; std::getline(in, item, ',');) {
    const size_t at = item.find('@');
    long state = 0;
    long ms = 0;
    // Without '@' the length is npos and the whole item is the state. "2@500,3" gives state 2
    // after 500 ms, then state 3 after 0 ms; "2@" fails on its empty time.
    if (!ToInt(item.substr(0, at), 0, 65535, state)) return false;
    if (at != std::string::npos && !ToInt(item.substr(at + 1), 0, 3600000, ms)) return false;
    // Steps ahead of a bad item remain in `steps`, so callers parse into a local list and discard
    // it on failure.
    steps.push_back({static_cast<uint16_t>(state), static_cast<uint32_t>(ms)});
    any = true;
  }
  return any;
}

bool ParseServerOptions(const std::vector<std::string>& arguments, ServerOptions& options, std::string& message) {
  using Setter = std::function<bool(const std::string&)>;
  // Builds a setter that holds a reference to the field and casts to the field's own type. The
  // limits given in the table must fit that type, since the cast itself would cut a larger number
  // silently.
  const auto number = [](auto& field, long min, long max) {
    return Setter([&field, min, max](const std::string& text) {
      long value = 0;
      if (!ToInt(text, min, max, value)) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(value);
      return true;
    });
  };
  const auto text = [](std::string& field) {
    return Setter([&field](const std::string& value) {
      field = value;
      return true;
    });
  };
  // The setters refer to `options` and `message`, so the table must not outlive this call. A
  // setter may put a reason in `message`; the loop below wraps it in its own text.
  const std::map<std::string, Setter> valued = {
      {"--record", text(options.recordPath)},
      {"--lifetime", Setter([&](const std::string& value) {
         options.lifetimeSeconds = std::strtod(value.c_str(), nullptr);
         return options.lifetimeSeconds >= 0;
       })},
      {"--echo-text", text(options.echoText)},
      {"--reply-class", number(options.replyClassId, 0, 65535)},
      {"--reply-from", text(options.replyFrom)},
      {"--reply-to-offset", number(options.replyToOffset, -65535, 65535)},
      {"--deny", number(options.denyStatus, 0, 0x7FFFFFFF)},
      {"--deny-for", number(options.denyForMs, 1, 600000)},
      {"--denial-chain", text(options.denialChain)},
      {"--accept-delay", number(options.acceptDelayMs, 0, 600000)},
      {"--first-class", number(options.firstClassId, 0, 65535)},
      {"--token", number(options.token, 0, 65535)},
      {"--state", number(options.state, 0, 65535)},
      {"--settings", text(options.settingsPath)},
      {"--received-settings", text(options.receivedSettingsPath)},
      {"--reply-delay", number(options.replyDelayMs, 0, 600000)},
      {"--result", Setter([&](const std::string& value) {
         static const std::map<std::string, ResultKind> kinds = {{"success", ResultKind::Success},
                                                                 {"failed", ResultKind::Failed},
                                                                 {"none", ResultKind::None},
                                                                 {"early", ResultKind::Early},
                                                                 {"other-id", ResultKind::OtherId}};
         const auto kind = kinds.find(value);
         if (kind == kinds.end()) return false;
         options.result = kind->second;
         return true;
       })},
      {"--result-delay", number(options.resultDelayMs, 0, 600000)},
      {"--result-chain", text(options.resultChain)},
      {"--error-chain", text(options.errorChain)},
      {"--action", Setter([&](const std::string& value) {
         // A blank or comment line parses as success but adds nothing. Comparing the combined size
         // before and after makes such a value of --action an error.
         const size_t before = options.script.size() + options.cycles.size();
         return ParseScriptLine(value, options.script, options.cycles, message) &&
                options.script.size() + options.cycles.size() > before;
       })},
      {"--script", Setter([&](const std::string& path) {
         std::ifstream file(path);
         if (!file) return (message = "cannot read " + path), false;
         // Lines go straight into the shared lists, so actions from --script, --action, --states
         // and --close-after stand in the order of the options. A bad line stops the reading, with
         // the earlier ones already added.
         for (std::string line; std::getline(file, line);)
           if (!ParseScriptLine(line, options.script, options.cycles, message)) return false;
         return true;
       })},
      {"--cycles", Setter([&](const std::string& value) {
         // A fresh spec for each option: nothing carries over from an earlier --cycles, and a bad
         // one is not added.
         CycleSpec spec;
         if (!ParseCycleSpec(value, spec, message)) return false;
         options.cycles.push_back(spec);
         return true;
       })},
      {"--close-after", Setter([&](const std::string& value) {
         ScriptAction close;
         close.kind = ScriptAction::Kind::Close;
         long ms = 0;
         if (!ToInt(value, 0, 3600000, ms)) return false;
         close.afterMs = static_cast<uint32_t>(ms);
         options.script.push_back(close);
         return true;
       })},
      {"--states", Setter([&](const std::string& value) {
         // Parsed into a local list first, so a bad item leaves the script unchanged.
         std::vector<StateStep> steps;
         if (!ParseStateSteps(value, steps)) return false;
         for (const StateStep& step : steps) {
           // The kind stays at its default, Push, so class and number are enough to match "after
           // MS push 1550 STATE".
           ScriptAction push;
           push.classId = 1550;
           push.number = step.state;
           push.afterMs = step.afterMs;
           options.script.push_back(push);
         }
         return true;
       })},
      {"--on-request", Setter([&](const std::string& value) {
         RequestStates states;
         std::string list;
         // The order of the && chain matters: the list is split off, then parsed, and the entry is
         // stored last. The comma expression turns push_back into true.
         return RequestAndRest(value, states.request, list) && ParseStateSteps(list, states.steps) &&
                (options.requestStates.push_back(states), true);
       })},
      {"--next-state", Setter([&](const std::string& value) {
         RequestStates states;
         // This is the sole difference from --on-request; both kinds share one list and are told
         // apart by `oneEach`.
         states.oneEach = true;
         std::string list;
         return RequestAndRest(value, states.request, list) && ParseStateSteps(list, states.steps) &&
                (options.requestStates.push_back(states), true);
       })},
      {"--busy-times", Setter([&](const std::string& value) {
         BusyAnswers busy;
         std::string rest;
         if (!RequestAndRest(value, busy.request, rest)) return false;
         // `rest` is now "CODE:N" or "CODE:N:TEXT". For "7:3:a:b" the colons are at 1 and 3, so
         // the code is "7", the count is "3" and the text is "a:b".
         const size_t first = rest.find(':');
         if (first == std::string::npos) return false;
         const size_t second = rest.find(':', first + 1);
         long code = 0;
         long count = 0;
         if (!ToInt(rest.substr(0, first), 0, 0x7FFFFFFF, code) ||
             !ToInt(rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1), 1,
                    0x7FFFFFFF, count))
           return false;
         busy.code = static_cast<uint32_t>(code);
         busy.count = static_cast<uint32_t>(count);
         // The default text applies when the second colon is missing. "1568:158128:2:" has one, so
         // its text is empty.
         busy.text = second != std::string::npos ? rest.substr(second + 1)
                     : code == 158128            ? "Command processor is busy."
                                                 : "wrong state";
         options.busyAnswers.push_back(busy);
         return true;
       })},
      {"--no-result-for", Setter([&](const std::string& value) {
         long request = 0;
         // The range leaves out 1570 and the extra test 1568, whereas --refuse-request takes 1568.
         if (!ToInt(value, 1564, 1569, request) || request == 1568) return false;
         options.noResultFor.push_back(static_cast<uint16_t>(request));
         return true;
       })},
      {"--device-change", Setter([&](const std::string& path) {
         std::ifstream file(path, std::ios::binary);
         if (!file) return (message = "cannot read " + path), false;
         options.deviceChangeText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
         // Kept apart from the text so that an empty file still counts as a device change.
         options.deviceChange = true;
         return true;
       })},
      {"--close-after-requests", number(options.closeAfterRequests, 1, 0x7FFFFFFF)},
      {"--refuse-request", Setter([&](const std::string& value) {
         long request = 0;
         if (!ToInt(value, 1564, 1569, request)) return false;
         options.refusedRequests.push_back(static_cast<uint16_t>(request));
         return true;
       })},
      {"--disconnect-after", Setter([&](const std::string& value) {
         DisconnectAfter disconnect;
         std::string rest;
         long ms = 0;
         // All that follows the first colon must be one number, so "1564:100:5" fails.
         if (!RequestAndRest(value, disconnect.request, rest) || !ToInt(rest, 0, 3600000, ms)) return false;
         disconnect.afterMs = static_cast<uint32_t>(ms);
         options.disconnectAfter.push_back(disconnect);
         return true;
       })},
      {"--error-every", number(options.errorEveryMs, 1, 3600000)},
  };
  // A flag takes no value and can be switched on but not off again, so one set in the options file
  // holds whatever the command line says.
  const std::map<std::string, bool*> flags = {
      {"--silent", &options.silent},
      {"--deny-without-status", &options.denyWithoutStatus},
      {"--deny-disordered", &options.denyDisordered},
      {"--no-data-port", &options.noDataPort},
      {"--no-reply", &options.noReply},
      {"--busy", &options.busy},
      {"--refuse-subscription", &options.refuseSubscription},
      {"--ignore-sigterm", &options.ignoreSigterm},
      {"--disconnect-keeps-open", &options.disconnectKeepsOpen},
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (const auto flag = flags.find(argument); flag != flags.end()) {
      *flag->second = true;
    } else if (const auto setter = valued.find(argument); setter != valued.end()) {
      // Drops what an earlier setter or the caller left, so that the brackets below hold a reason
      // from this option alone.
      message.clear();
      // The next argument is taken as the value whatever it looks like, which lets
      // "--reply-to-offset -1" through; it also means that "--record --busy" records to a file
      // named "--busy".
      if (i + 1 >= arguments.size() || !setter->second(arguments[i + 1])) {
        message = "bad or missing value of " + argument + (message.empty() ? "" : " (" + message + ")");
        return false;
      }
      // Steps over the value so that it is not looked up as an option itself.
      ++i;
    }
    // Anything else is the real server's and means nothing here.
  }
  // Done after the loop because --record and --received-settings may come in either order and an
  // explicit path has to win. "/tmp/run/log" gives "/tmp/run/received-settings.xml"; a record path
  // without a slash gives the bare file name, and without a record the path stays empty.
  if (options.receivedSettingsPath.empty() && !options.recordPath.empty()) {
    const size_t slash = options.recordPath.rfind('/');
    options.receivedSettingsPath =
        (slash == std::string::npos ? std::string() : options.recordPath.substr(0, slash + 1)) + "received-settings.xml";
  }
  return true;
}

}  // namespace corvexserver
