// The stand-in for the Corvex measuring server: a real program on the real ports that
// answers discovery and the connection handshake, records every frame it receives and
// sends, and can be told to misbehave (ServerOptions.h). One instance at a time: when
// the command port is taken it exits 0 at once.
//
// Options come from the file "<program>.options" beside the program as it was started
// (argv[0]), one argument a line, blanks and all, and then from the command line: an
// installation made for a test or the demo carries the options in that file, since the
// driver puts on the command line only the real server's parameters, split at blanks.
//
// Record entries (one a line, see tools/ToolTray/TrayRecord.h for the escaping):
//   pid <id>, arg <text>            first (the command line), then option <text> (the file)
//   listening / port-taken / listen-failed / discovery-failed
//   frame udp-group|udp-direct|command|data <class id> <number> <reply-to> <body hex> [from <host:port>]
//   sent udp|command|data <class id> <number> <reply-to> <body hex> [to <host:port>]
//   connected, closed, data-kept <token>, data-refused, bad-frame, bad-manifest
//   settings-kept <text bytes>      once the received-settings files hold the text
//   settings-failed compress|expand|write
//   request <class id> <request id>   each request 1564 to 1569, answered or not
//   subscription <group> <flag>       each readable 1570
//
// Once a client holds it (Requests.h), options (ServerOptions.h):
//   --state N                 the 1550 sent when the data connection is kept (2)
//   --settings FILE           the settings text that 1568 is answered with (1552)
//   --received-settings FILE  where the text of each 1569 is written (default:
//                             received-settings.xml beside the record)
//   --reply-delay MS          acknowledgements (and 1552) that late
//   --no-reply                requests get no acknowledgement
//   --result success|failed|none|early|other-id   what follows the acknowledgement:
//                             1545, 1546 with --result-chain, nothing, the result
//                             before the acknowledgement, a result for id + 1
//   --result-delay MS         the result that long after the acknowledgement
//   --result-chain TEXT       the chain of a failed result ("158129<A7>wrong state")
//   --busy                    requests get 1544 with --error-chain instead of 1543
//   --refuse-subscription     1570 gets 1544 with --error-chain instead of 1543
//   --refuse-request CLASS    requests of that class (1564 to 1569) get 1544 with
//                             --error-chain instead of their answer (repeatable)
//   --error-chain TEXT        ("158128<A7>Command processor is busy.")
//   --busy-times CLASS:CODE:N[:TEXT]  the first N requests of that class (1564 to 1570)
//                             get 1544 with "CODE<A7>TEXT" (TEXT: "Command processor is
//                             busy." for 158128, else "wrong state"), later ones their
//                             answer, e.g. 1568:158128:2, 1564:158129:2, 1566:158130:1
//   --on-request CLASS:LIST   each answered request of that class is followed by the
//                             state changes of LIST, "STATE[@MS],...", each MS after the
//                             one before it, the first MS after the request's last answer
//   --next-state CLASS:LIST   each answered request of that class is followed by the next
//                             state change of LIST only; once it is used up, by none
//   --no-result-for CLASS     requests of that class (1564 to 1567, 1569) get their
//                             acknowledgement only, whatever --result says (repeatable)
//   --device-change FILE      a 1554 with the file's text right after the handshake,
//                             ahead of the first 1550
//   --disconnect-after CLASS:MS  each answered request of that class is followed, MS
//                             after its last answer, by a disconnect (1542) and, unless
//                             --disconnect-keeps-open, the closing of both connections
//
// On its own, once a client holds it (the script's forms are in Script.h):
//   --script FILE             actions, one a line: pushes (1550, 1551, 1552, 1553,
//                             1554, 1544, 1542 then closing unless
//                             --disconnect-keeps-open), closings, malformed
//                             frames on either connection, cycle streams
//   --action LINE             one such line (repeatable; with --script, in the order given)
//   --states LIST             the state changes of LIST ("STATE[@MS],...") after the
//                             first 1550, as "after MS push 1550 STATE" actions
//   --close-after MS          the same as --action "after MS close"
//   --close-after-requests N  the n-th request (1564 to 1570) closes both connections
//                             instead of being answered
//   --disconnect-keeps-open   a disconnect sent (a script's push 1542, --disconnect-after)
//                             leaves both connections open, as a server may that says so
//                             and then answers nothing more
//   --error-every MS          a spontaneous error (1551) with --error-chain every MS
//                             while a client holds the server: a failure on every pass
//   --cycles SPEC             a cycle stream for subscribed groups (repeatable), e.g.
//                             "group 0 rate 200 status 5 timestamp 41 count 10",
//                             "group 0 rate 100 records 3,0,3" (three records a cycle),
//                             "group 0 flood count 1000000", "group 0 rate 1000 stamp"
//                             (each cycle carries its send time, Script.h)
//   --ignore-sigterm          SIGTERM does nothing (SIGKILL still ends it); else SIGTERM
//                             closes every socket and the program exits 0
//
// More record entries: closing, closed-by-server command|data, malformed
// command|data <bytes hex>, cycles-started|cycles-stopped|cycles-done <group> <sent>,
// sigterm. Cycles themselves are not recorded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Process/Processes.h"
#include "Platform/Process/TerminationRequest.h"
#include "tools/CorvexServer/Discovery.h"
#include "tools/CorvexServer/Handshake.h"
#include "tools/CorvexServer/ServerOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace {

// The lines of the options file beside the program: each line one argument (a final line
// end closes the last one, a "\r" before a line end is dropped); none without the file.
std::vector<std::string> OptionsBeside(const char* program) {
  std::vector<std::string> lines;
  if (program == nullptr) return lines;
  std::ifstream file(std::string(program) + ".options", std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const std::vector<std::string> fromFile = OptionsBeside(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> arguments = fromFile;
  arguments.insert(arguments.end(), argv + (argc > 0 ? 1 : 0), argv + argc);
  corvexserver::ServerOptions options;
  std::string message;
  if (!corvexserver::ParseServerOptions(arguments, options, message)) {
    std::fprintf(stderr, "CorvexServer: %s\n", message.c_str());
    return 2;
  }
  tooltray::TrayRecord record(options.recordPath);
  record.Write("pid", std::to_string(Platform::CurrentProcessId()));
  for (int i = 0; i < argc; ++i) record.Write("arg", argv[i]);
  for (const std::string& option : fromFile) record.Write("option", option);
  if ((options.ignoreSigterm ? Platform::IgnoreTerminationRequest() : Platform::CatchTerminationRequest()) != 0)
    return 2;

  corvexserver::Handshake handshake(options, record);
  switch (handshake.Open()) {
    case corvexserver::Handshake::Outcome::PortTaken:
      return 0;
    case corvexserver::Handshake::Outcome::Failed:
      return 2;
    case corvexserver::Handshake::Outcome::Listening:
      break;
  }
  corvexserver::Discovery discovery(options, record);
  if (!discovery.Open()) return 2;
  record.Write("listening");

  const Clock::time_point end =
      options.lifetimeSeconds > 0
          ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.lifetimeSeconds))
          : Clock::time_point::max();
  std::vector<Platform::SocketWait> waits;
  while (Clock::now() < end && !Platform::TerminationRequested()) {
    const auto wait = handshake.Release(std::chrono::milliseconds(100));
    waits.clear();
    discovery.AddWaits(waits);
    handshake.AddWaits(waits);
    if (Platform::WaitForSockets(waits.data(), waits.size(), static_cast<uint32_t>(wait.count())) != 0) continue;
    discovery.Serve(waits.data());
    handshake.Serve(waits.data() + 2);
  }
  if (Platform::TerminationRequested()) record.Write("sigterm");
  handshake.Shutdown();
  return 0;
}
