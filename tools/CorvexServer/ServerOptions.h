#pragma once
// What the stand-in measuring server is told: where it records, what its discovery
// responder answers, how its handshake decides, and how it misbehaves. Arguments it
// does not know (the real server's "-nosplash", "-CTRL=tcpserver", "-LANG=Deutsch")
// are ignored, so it can be started with the real server's command line.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/CorvexServer/Script.h"

namespace corvexserver {

// What follows a request's acknowledgement.
enum class ResultKind { Success, Failed, None, Early, OtherId };

// One state change of a sequence, `afterMs` after the one before it.
struct StateStep {
  uint16_t state = 0;
  uint32_t afterMs = 0;
};

// The state changes a request (1564 to 1567, 1569) leads to once it is answered:
// every one of them per request, or (`oneEach`) the next one per request, none
// once the list is used up.
struct RequestStates {
  uint16_t request = 0;
  std::vector<StateStep> steps;
  bool oneEach = false;
};

// A disconnect (1542) `afterMs` after each answered request of that class.
struct DisconnectAfter {
  uint16_t request = 0;
  uint32_t afterMs = 0;
};

// The first `count` requests of that class get 1544 with "<code><A7><text>".
struct BusyAnswers {
  uint16_t request = 0;
  uint32_t code = 0;
  uint32_t count = 0;
  std::string text;
};

struct ServerOptions {
  std::string recordPath;             // empty: nothing recorded
  double lifetimeSeconds = 0;         // 0: runs until ended

  // Discovery.
  std::string echoText;               // the 1361 reply text; "" is a version-1 reply
  uint16_t replyClassId = 1361;       // another class, or an unregistered one (junk)
  std::string replyFrom;              // the reply's source address; empty: the socket of 10006
  int replyToOffset = 0;              // -1: answers the scan before the request's
  bool silent = false;                // answers nothing at all

  // Handshake.
  int denyStatus = -1;                // >= 0: every manifest is refused with that status
  uint32_t denyForMs = 0;             // > 0: refusals end that long after the first one
  bool denyWithoutStatus = false;     // the refusal's context has no Status
  bool denyDisordered = false;        // ApplicationVersion before ApplicationCode
  std::string denialChain = "158113\xA7" "Corvex is in inactive state";
  uint32_t acceptDelayMs = 0;         // the answer to a manifest that late
  uint16_t firstClassId = 1423;       // another class is sent instead of the accept
  uint16_t token = 0x8001;            // top bit set: the client must keep it as 16 bits
  bool noDataPort = false;            // never listens on 50041

  // Once a client holds the server (Requests.h).
  uint16_t state = 2;                 // the 1550 sent when the data connection is kept
  std::string settingsPath;           // the settings text 1568 is answered with; empty: ""
  std::string receivedSettingsPath;   // where settings a client sends are written; empty:
                                      // "received-settings.xml" beside the record
  uint32_t replyDelayMs = 0;          // the acknowledgement (and 1552) that late
  bool noReply = false;               // requests get no acknowledgement
  ResultKind result = ResultKind::Success;
  uint32_t resultDelayMs = 0;         // the result that long after the acknowledgement
  std::string resultChain = "158129\xA7" "wrong state";  // carried by a failed result
  bool busy = false;                  // requests get 1544 instead of the acknowledgement
  bool refuseSubscription = false;    // 1570 gets 1544 instead of the acknowledgement
  std::vector<uint16_t> refusedRequests;  // requests of these classes get 1544 (--refuse-request)
  std::string errorChain = "158128\xA7" "Command processor is busy.";  // carried by 1544
  std::vector<RequestStates> requestStates;  // --on-request and --next-state
  std::vector<BusyAnswers> busyAnswers;      // --busy-times
  std::vector<uint16_t> noResultFor;         // requests acknowledged only (--no-result-for)
  bool deviceChange = false;          // a 1554 with this text ahead of the first 1550
  std::string deviceChangeText;

  // On its own (Script.h).
  std::vector<ScriptAction> script;   // --script FILE and --action LINE, in order given
  std::vector<CycleSpec> cycles;      // --cycles SPEC and the script's "cycles" lines
  uint32_t closeAfterRequests = 0;    // > 0: the n-th request closes both connections
                                      // instead of being answered
  std::vector<DisconnectAfter> disconnectAfter;  // --disconnect-after
  bool disconnectKeepsOpen = false;   // a 1542 sent leaves both connections open
  uint32_t errorEveryMs = 0;          // > 0: a 1551 with --error-chain that often
  bool ignoreSigterm = false;         // else SIGTERM closes the sockets and ends with 0
};

// False with a message when a known option lacks or has a bad value.
// "STATE[@MS],..." as a sequence of state changes; false on anything else.
bool ParseStateSteps(const std::string& text, std::vector<StateStep>& steps);

bool ParseServerOptions(const std::vector<std::string>& arguments, ServerOptions& options, std::string& message);

}  // namespace corvexserver
