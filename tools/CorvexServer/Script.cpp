/*
 * Turns script lines and cycle specs into ScriptAction and CycleSpec values. ParseScriptLine looks
 * at the first word, hands a "cycles" line to ParseCycleSpec and the rest to the push, close or
 * malformed branch, and appends to the caller's vectors once the line has parsed in full. One
 * string stream is passed along, so a helper goes on where the one before it stopped, and Rest,
 * which drains it, has to come last. A false result leaves the reason in `message`.
 */
#include "tools/CorvexServer/Script.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace corvexserver {

namespace {

bool ToUnsigned(const std::string& text, unsigned long long max, unsigned long long& value) {
  // strtoull would accept a leading minus and wrap the number around to a huge one, so it is
  // refused first.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is 8. `value` is
  // overwritten even when the result is false.
  value = std::strtoull(text.c_str(), &end, 0);
  return *end == '\0' && value <= max;
}

bool ToDouble(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // On an empty text strtod leaves `end` at the terminator, just as after a full match, hence the
  // separate test for empty.
  return !text.empty() && *end == '\0';
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  // Blanks before the rest are dropped, blanks after it stay and become part of a chain or file
  // name. With nothing left the read fails and the result is "".
  std::getline(in >> std::ws, rest);
  return rest;
}

// "§" as UTF-8 is the chain separator, which a script file is unlikely to hold raw.
std::string Chain(std::string text) {
  // Two bytes shrink to one, so "158129§wrong state" ends up with a lone 0xA7 after the number.
  // The search resumes one past the byte just written.
  for (size_t at = text.find("\xC2\xA7"); at != std::string::npos; at = text.find("\xC2\xA7", at + 1))
    text.replace(at, 2, "\xA7");
  return text;
}

bool ParsePush(std::istringstream& in, ScriptAction& action, std::string& message) {
  unsigned long long value = 0;
  std::string word;
  in >> word;
  // A missing class id leaves `word` empty, which fails here too. The comma expression sets the
  // message and yields false.
  if (!ToUnsigned(word, 65535, value)) return (message = "push of what"), false;
  action.classId = static_cast<uint16_t>(value);
  const std::string rest = Rest(in);
  switch (action.classId) {
    case 1550:
    case 1553:
      // A state has to fit 16 bits, a button code 32; a missing number is an empty text and fails
      // as well.
      if (!ToUnsigned(rest, action.classId == 1550 ? 0xFFFF : 0xFFFFFFFF, value)) return (message = "bad number"), false;
      action.number = static_cast<uint32_t>(value);
      return true;
    case 1551:
    case 1544:
      action.text = Chain(rest);
      return true;
    case 1554: {
      // The file is read while parsing, so an unreadable one fails the line at once and later
      // changes to it have no effect. Binary mode keeps its bytes as they are.
      std::ifstream file(rest, std::ios::binary);
      if (!file) return (message = "cannot read " + rest), false;
      action.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      return true;
    }
    case 1552:
    case 1542:
      return rest.empty() || ((message = "nothing may follow " + word), false);
    default:
      return (message = "cannot push " + word), false;
  }
}

bool ParseMalformed(std::istringstream& in, ScriptAction& action, std::string& message) {
  static const std::map<std::string, Malformation> kinds = {{"unregistered", Malformation::Unregistered},
                                                            {"length", Malformation::LengthMismatch},
                                                            {"short", Malformation::TotalBelow8},
                                                            {"long", Malformation::TotalAbove40000},
                                                            {"half", Malformation::HalfFrame}};
  std::string channel;
  std::string kind;
  in >> channel >> kind;
  const auto found = kinds.find(kind);
  // Rest is evaluated last, after both words are known to be good, and refuses a third word.
  if ((channel != "command" && channel != "data") || found == kinds.end() || !Rest(in).empty())
    return (message = "malformed command|data unregistered|length|short|long|half"), false;
  action.data = channel == "data";
  action.malformation = found->second;
  return true;
}

}  // namespace

bool ParseScriptLine(const std::string& line, std::vector<ScriptAction>& actions, std::vector<CycleSpec>& cycles,
                     std::string& message) {
  std::istringstream in(line);
  std::string word;
  // Success without adding anything: --script passes over such a line, while --action notices that
  // neither vector grew.
  if (!(in >> word) || word[0] == '#') return true;
  // Tested before "after", so a cycle stream cannot be delayed: "after 100 cycles ..." ends as an
  // unknown action.
  if (word == "cycles") {
    CycleSpec spec;
    if (!ParseCycleSpec(Rest(in), spec, message)) return false;
    cycles.push_back(spec);
    return true;
  }
  ScriptAction action;
  if (word == "after") {
    unsigned long long ms = 0;
    if (!(in >> word) || !ToUnsigned(word, 3600000, ms)) return (message = "after how long: " + line), false;
    action.afterMs = static_cast<uint32_t>(ms);
    // A read at the end of the line leaves the string untouched, so the old MS word is dropped
    // first. "after 500" alone then falls through to the unknown action.
    word.clear();
    in >> word;
  }
  bool parsed = false;
  if (word == "push") {
    action.kind = ScriptAction::Kind::Push;
    parsed = ParsePush(in, action, message);
  } else if (word == "close") {
    action.kind = ScriptAction::Kind::Close;
    parsed = Rest(in).empty() || ((message = "nothing may follow close"), false);
  } else if (word == "malformed") {
    action.kind = ScriptAction::Kind::Malformed;
    parsed = ParseMalformed(in, action, message);
  } else {
    message = "unknown action";
  }
  if (!parsed) {
    message += ": " + line;
    return false;
  }
  actions.push_back(action);
  return true;
}

// Words overwrite fields of `spec` and fields not named keep their values; a repeated word counts
// the last time. A failure can leave `spec` half filled, so callers pass a local one and drop it.
bool ParseCycleSpec(const std::string& words, CycleSpec& spec, std::string& message) {
  std::istringstream in(words);
  std::string word;
  std::string value;
  unsigned long long number = 0;
  while (in >> word) {
    bool good = true;
    // The words without a value, and pose with its twelve, must come before the branch that reads
    // one value for all the words below it.
    if (word == "flood") {
      spec.flood = true;
    } else if (word == "stamp") {
      spec.stampSendTime = true;
    } else if (word == "pose") {
      // Once `good` is false nothing more is read, so eleven numbers, or a word among them, fail
      // the spec.
      for (double& coordinate : spec.pose) good = good && (in >> value) && ToDouble(value, coordinate);
    } else if (!(in >> value)) {
      good = false;
    } else if (word == "group") {
      good = ToUnsigned(value, 2, number);
      spec.group = static_cast<int>(number);
    } else if (word == "rate") {
      // The comparisons also refuse "nan", which strtod accepts, as no comparison with it holds.
      good = ToDouble(value, spec.rateHz) && spec.rateHz > 0 && spec.rateHz <= 1e6;
    } else if (word == "flags") {
      good = ToUnsigned(value, 0xFFFF, number);
      spec.flags = static_cast<uint16_t>(number);
    } else if (word == "status") {
      char* end = nullptr;
      const long long status = std::strtoll(value.c_str(), &end, 0);
      // Parsed in 64 bits and then compared, so a number outside the signed 32 bits is refused
      // instead of cut off.
      good = *end == '\0' && status >= INT32_MIN && status <= INT32_MAX;
      spec.status = static_cast<int32_t>(status);
    } else if (word == "timestamp") {
      good = ToUnsigned(value, 0xFFFFFFFF, number);
      spec.timestamp = static_cast<uint32_t>(number);
    } else if (word == "count") {
      good = ToUnsigned(value, UINT64_MAX, number);
      spec.count = number;
    } else if (word == "records") {
      spec.records.clear();
      std::istringstream types(value);
      // "3,0,3" gives three records. An empty item as in "3,,3" fails in ToUnsigned, whereas "3,"
      // gives one record because getline yields nothing after a final comma.
      for (std::string type; good && std::getline(types, type, ',');) {
        good = ToUnsigned(type, 255, number);
        spec.records.push_back(static_cast<uint8_t>(number));
      }
      good = good && !spec.records.empty() && spec.records.size() <= 64;
    } else {
      good = false;
    }
    if (!good) {
      message = "bad cycles " + word + ": " + words;
      return false;
    }
  }
  return true;
}

}  // namespace corvexserver
