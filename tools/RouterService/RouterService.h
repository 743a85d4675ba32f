#pragma once
// The stand-in router service's loop: one frame per datagram on 127.0.0.1, each
// request recorded and answered to its source with reply-to = its number:
//   934 -> 935 with the status byte (or 936 when told); 941 -> 940 with the gateway text;
//   937, 938, 942, 944 -> 936, or 943 with the error chain when one is given.
// Anything else is recorded and left unanswered. Frames are written here, byte by
// byte, so the client under test is checked against the wire, not against itself.
//
// Record entries (tools/ToolTray/TrayRecord.h has the escaping):
//   listening <port> | listen-failed
//   request <class id> <message number> <source port>, then "text <t>" per text field
//   reply <class id> <reply-to>
//   junk, oversize <length>, bad-frame <length>
#include "tools/RouterService/RouterOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace routerservice {

// Runs until the lifetime is over; the program's exit code.
int RunRouterService(const RouterOptions& options, tooltray::TrayRecord& record);

}  // namespace routerservice
