#pragma once
// The names the tray's numbers carry in the trace, and the texts of its error lines.

namespace ToolTrayClient {

// "NDI 6000 n": the notification's name, "NONE" for a number without one.
const char16_t* NotificationName(int number);
// "NDI 9000 n": the acknowledgement's name, "NDI_PROT_ACK_UNKNOWN" for a number
// without one.
const char16_t* AcknowledgementName(int number);
// "E n": the error's text; null for a number without one ("Unkown error code : %d").
const char16_t* ErrorLineText(int number);

}  // namespace ToolTrayClient
