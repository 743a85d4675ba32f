/*
 * Fills a TrayOptions from the command line and then from an optional script. ParseTrayOptions
 * splits both sources into name and value and feeds them to one Parser, which tries the flags
 * first and the valued options after them. As the script comes second, its single values override
 * those of the command line. Lists are shared between the two: the Parser remembers which defaults
 * were already replaced. Parsing stops at the first bad option, with the earlier ones already
 * applied.
 */
#include "tools/ToolTray/TrayOptions.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace tooltray {

namespace {

// Succeeds when from_chars uses up the whole text and the number fits T, so "5" passes and "", "
// 5" and "5ms" fail.
template <class T>
bool ReadNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ReadPoseKind(const std::string& name, PoseKind& kind) {
  static const std::map<std::string, PoseKind> kinds = {
      {"valid", PoseKind::Valid},       {"invalid", PoseKind::Invalid}, {"short", PoseKind::Short},
      {"nostatus", PoseKind::NoStatus}, {"badx", PoseKind::BadX},       {"frameonly", PoseKind::FrameOnly},
      {"badstatus", PoseKind::BadStatus}};
  const auto found = kinds.find(name);
  if (found == kinds.end()) return false;
  kind = found->second;
  return true;
}

// "FIRST[-LAST]=KIND".
bool ReadPoseRule(const std::string& text, PoseRule& rule) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  const std::string frames = text.substr(0, equals);
  const size_t dash = frames.find('-');
  // Without a dash, substr takes the whole part: "7=badx" gives 7 to 7, "10-20=short" gives 10 to
  // 20. In "-5=valid" the dash stands first, which leaves an empty first number and fails.
  if (!ReadNumber(frames.substr(0, dash), rule.first)) return false;
  rule.last = rule.first;
  if (dash != std::string::npos && !ReadNumber(frames.substr(dash + 1), rule.last)) return false;
  // Refuses a reversed range such as "20-10", which no frame could match.
  return rule.first >= 0 && rule.last >= rule.first && ReadPoseKind(text.substr(equals + 1), rule.kind);
}

bool ReadRule(const std::string& text, CommandRule& rule) {
  const size_t equals = text.find('=');
  // An empty command is refused because, compared as a prefix, it would match every command. The
  // split is at the first '=', so the value may be empty or contain further ones: "A=b=c" gives
  // "A" and "b=c".
  if (equals == std::string::npos || equals == 0) return false;
  rule = CommandRule{text.substr(0, equals), text.substr(equals + 1)};
  return true;
}

// One instance has to serve both sources, as m_replaced carries over from the command line to the
// script.
class Parser {
 public:
  explicit Parser(TrayOptions& options) : m_options(options) {}

  // One option with its value (ignored by flags). False with a message when bad.
  bool Apply(const std::string& name, const std::string& value, std::string& message) {
    if (name == "-s") return true;
    const auto flag = Flags().find(name);
    if (flag != Flags().end()) {
      flag->second(m_options);
      return true;
    }
    if (!Apply(name, value)) {
      message = "bad option: " + name + " " + value;
      return false;
    }
    return true;
  }

  // Tells the command line loop whether to take the next argument. Unknown names count as taking a
  // value and are refused later by Apply.
  static bool TakesValue(const std::string& name) { return name != "-s" && Flags().count(name) == 0; }

 private:
  using Flag = std::function<void(TrayOptions&)>;
  // Built on the first call and shared by TakesValue and Apply, so a flag added here is known to
  // both.
  static const std::map<std::string, Flag>& Flags() {
    static const std::map<std::string, Flag> flags = {
        {"--exit-at-once", [](TrayOptions& o) { o.exitAtOnce = true; }},
        {"--pose-stamp", [](TrayOptions& o) { o.poseStamp = true; }},
        {"--pose-stamp-z", [](TrayOptions& o) { o.poseStampZ = true; }},
        {"--refuse", [](TrayOptions& o) { o.refuse = true; }},
        {"--refuse-after-drop", [](TrayOptions& o) { o.refuseAfterDrop = true; }},
        {"--stop-reading", [](TrayOptions& o) { o.stopReading = true; }},
        {"--silent-all", [](TrayOptions& o) { o.silentAll = true; }},
        {"--background-locked", [](TrayOptions& o) { o.backgroundLocked = true; }},
        {"--no-tools", [](TrayOptions& o) { o.tools.clear(); }},
    };
    return flags;
  }

  // The first occurrence of a list option replaces the default list.
  template <class T>
  std::vector<T>& List(std::vector<T>& list, const std::string& name) {
    // insert reports true just the first time a name is seen. "--tool A --tool B" therefore clears
    // the two default tools once and ends with A and B; a --tool in the script is added to those.
    if (m_replaced.insert(name).second) list.clear();
    return list;
  }

  // Reads and checks a value before it touches a list, so a bad one leaves the list as it was. The
  // comma expressions turn a push_back, which returns nothing, into true.
  bool Apply(const std::string& name, const std::string& value) {
    TrayOptions& o = m_options;
    CommandRule rule;
    if (name == "--port") return ReadNumber(value, o.port);
    if (name == "--record") return !(o.recordPath = value).empty();
    if (name == "--lifetime") return ReadNumber(value, o.lifetimeSeconds) && o.lifetimeSeconds >= 0;
    // An empty name is allowed here, unlike for --tool; the tray then answers without a tracker
    // name.
    if (name == "--tracker") return List(o.trackers, name).push_back(value), true;
    if (name == "--tool") return !value.empty() && (List(o.tools, name).push_back(value), true);
    if (name == "--max-rate") {
      double rate = 0;
      return ReadNumber(value, rate) && (List(o.maxRates, name).push_back(rate), true);
    }
    if (name == "--wireless") return ReadNumber(value, o.wirelessMode);
    if (name == "--background") return ReadNumber(value, o.backgroundMode);
    // The default of -1, which follows the probe rate, cannot be given as a value: once set, the
    // rate stays fixed.
    if (name == "--pose-rate") return ReadNumber(value, o.poseRate) && o.poseRate >= 0;
    if (name == "--pose-kind") return ReadPoseKind(value, o.poseKind);
    if (name == "--pose-at") {
      PoseRule pose;
      // Rules add up in the order given, which matters where ranges overlap: the first match
      // decides.
      return ReadPoseRule(value, pose) && (o.poseAt.push_back(pose), true);
    }
    if (name == "--stream-after") return !(o.streamAfter = value).empty();
    if (name == "--burst") return ReadNumber(value, o.burst) && o.burst >= 0;
    if (name == "--drop-after") return ReadNumber(value, o.dropAfter) && o.dropAfter >= 0;
    if (name == "--reset-after") return ReadNumber(value, o.resetAfter) && o.resetAfter >= 0;
    if (name == "--late") return ReadNumber(value, o.lateMs) && o.lateMs >= 0;
    // An empty text would match every command as a prefix; --silent-all is the option for that.
    if (name == "--silent") return !value.empty() && (o.silent.push_back(value), true);
    if (name == "--error") return ReadRule(value, rule) && (o.errors.push_back(rule), true);
    if (name == "--after") return ReadRule(value, rule) && (o.after.push_back(rule), true);
    if (name == "--on-connect") return o.onConnect.push_back(value), true;
    if (name == "--oversized") return ReadNumber(value, o.oversized) && o.oversized >= 0;
    return false;
  }

  TrayOptions& m_options;
  std::set<std::string> m_replaced;
};

}  // namespace

bool ParseTrayOptions(const std::vector<std::string>& arguments, const char* scriptPath, TrayOptions& options,
                      std::string& message) {
  Parser parser(options);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    std::string value;
    if (Parser::TakesValue(name)) {
      if (i + 1 >= arguments.size()) {
        message = "option without value: " + name;
        return false;
      }
      value = arguments[++i];
    }
    if (!parser.Apply(name, value, message)) return false;
  }
  if (scriptPath == nullptr || *scriptPath == '\0') return true;

  // One option a line: its name, a blank, then the value to the end of the line.
  std::ifstream script(scriptPath);
  if (!script) {
    message = std::string("cannot read the script ") + scriptPath;
    return false;
  }
  std::string line;
  while (std::getline(script, line)) {
    // getline leaves the carriage return of a CRLF line, which would otherwise end up in the name
    // or value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first blank, so "--after GetMode=E 5" keeps "GetMode=E 5" as its value without
    // quoting. A line without a blank is all name with an empty value, which suits flags and is
    // refused by the numeric options.
    const size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (!parser.Apply(name, value, message)) return false;
  }
  return true;
}

}  // namespace tooltray
