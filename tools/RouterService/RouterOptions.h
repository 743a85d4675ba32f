#pragma once
// What the stand-in router service is told: where to listen and record, what it
// answers, and how it misbehaves.
#include <cstdint>
#include <string>
#include <vector>

namespace routerservice {

struct RouterOptions {
  uint16_t port = 22022;
  std::string recordPath;          // empty: nothing recorded
  double lifetimeSeconds = 0;      // 0: runs until ended

  // What it answers.
  uint8_t statusByte = 1;          // in 935, the answer to 934
  bool acknowledgeStatus = false;  // 934 answered by 936 instead
  std::string gateway = "10.1.1.1";  // in 940, the answer to 941
  bool answerError = false;        // 937, 938, 942, 944 answered by 943 with errorChain
  std::string errorChain;          // bytes as given; "\xA7" joins code and text

  // Misbehaviour.
  bool silent = false;             // answers nothing
  int lateMs = 0;                  // every answer that late
  bool wrongReplyTo = false;       // reply-to = the request's number + 1
  bool junk = false;               // a datagram that is no frame before every answer
  bool otherPort = false;          // answers from another port of its own
  std::string replyFrom;           // answers from this address, on the service's port; empty: 127.0.0.1
  bool oversizeFromOtherPort = false;  // before every answer, one too long for the client, from another port
};

// Reads the arguments after the program name. False with a message on a bad option.
bool ParseRouterOptions(const std::vector<std::string>& arguments, RouterOptions& options, std::string& message);

}  // namespace routerservice
