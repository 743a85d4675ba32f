/*
 * Turns the numbers in the tray's lines into fixed texts through three constant tables, one per
 * kind of line. The public functions share one binary search, Find, which gives null for a number
 * its table lacks. The two name functions replace that null with a default text, while the error
 * lookup passes it on to the caller. The returned pointers refer to string literals, so they stay
 * valid for the whole run and must not be freed.
 */
#include "Tooltray/ToolTrayClient/TrayProtocolNames.h"

#include <algorithm>
#include <iterator>

namespace ToolTrayClient {

namespace {

// One table row. Each table must stay in ascending order of `number` without duplicates, because
// Find searches by halves: a row out of place could be missed, or hide others, with no error.
struct Name {
  int number;
  const char16_t* text;
};

// Sorted by number.
constexpr Name kNotifications[] = {
    {1, u"RESET"},
    {2, u"RECONNECT"},
    {3, u"SHUTDOWN"},
    {4, u"CONNECTING"},
    {5, u"CONNECTED"},
    {6, u"DISCONNECTED"},
    {7, u"SYSINFO"},
    {8, u"ADJUSTING"},
    {9, u"TRACKING_INFO"},
    {10, u"NO_PROBE"},
    {11, u"NO_DEVICES"},
    {12, u"DEVICE_CORRUPTED"},
    {20, u"CONNECTED_PROBE"},
    {21, u"CONNECTED_SCANNER"},
    {22, u"CONNECTED_ADAPTIVE"},
    {23, u"CONNECTED_DPR"},
    {24, u"CONNECTED_SMR"},
    {30, u"REMOVED_PROBE"},
    {31, u"REMOVED_SCANNER"},
    {32, u"REMOVED_ADAPTIVE"},
    {33, u"REMOVED_DPR"},
    {34, u"REMOVED_SMR"},
    {40, u"STYLUS_CONNECTED"},
    {41, u"STYLUS_REMOVED"},
    {50, u"LAUNCH_AUTOSCALE_PROBED"},
    {51, u"LAUNCH_AUTOSCALE_DYNAMIC"},
    {52, u"LAUNCH_STYLUS_CALIBRATION"},
    {53, u"LAUNCH_DPR"},
    {54, u"LAUNCH_TARGET_VIEWER"},
    {55, u"CONTROL_GRANTED"},
    {60, u"CLIENT_CONNECTED"},
    {61, u"CLIENT_DISCONNECTED"},
    {70, u"DPR_START"},
    {71, u"DPR_ON"},
    {72, u"DPR_OFF"},
    {73, u"DPR_DISABLED"},
    {74, u"DPR_DETECTED"},
    {75, u"DPR_OBSERVED"},
    {76, u"DPR_REMOVED"},
    {77, u"DPR_MOVED"},
    {78, u"DPR_MOVED_SMR"},
    {79, u"DPR_MOVED_TARGET"},
    {80, u"DPR_NO_TARGETS"},
    {81, u"DPR_CONFIG_INFO"},
    {82, u"DPR_ENABLED"},
    {83, u"DPR_MOVEMENT"},
    {90, u"AUTOSCALE_RECOMMENDED"},
    {95, u"TCP_GENERATING"},
    {96, u"TCP_PROCESSING"},
    {97, u"TCP_CANCELED"},
    {98, u"TCP_COMPLETE"},
    {99, u"TCP_REMOVED"},
    {100, u"WIRELESS_RELEASING"},
    {101, u"WIRELESS_MODE_ON"},
    {102, u"WIRELESS_MODE_OFF"},
    {105, u"BACKGROUND_MODE_ON"},
    {106, u"BACKGROUND_MODE_OFF"},
    {107, u"BACKGROUND_MODE_ON_LIGHT"},
    {110, u"MULTITRAK_REG_REMOVED"},
};

// Numbering starts at 0 here, so 0 is a real acknowledgement and cannot serve as a mark for
// "none". Gaps such as 5 and 6 are allowed and end in the default name.
constexpr Name kAcknowledgements[] = {
    {0, u"NDI_PROT_ACK_SET_TRANSFERMODE"},
    {1, u"NDI_PROT_ACK_SET_PROTOCOL"},
    {2, u"NDI_PROT_ACK_SET_RATE_COMPLETED"},
    {3, u"NDI_PROT_ACK_PROBE_CHANGE_COMPLETED"},
    {4, u"NDI_PROT_ACK_PROBE_MODE_CHANGE_INITIATED"},
    {7, u"NDI_PROT_ACK_PROBE_RELATED_COMPLETED"},
    {10, u"NDI_PROT_ACK_EXTERNALCLOCK_PREPARE_COMPLETED"},
    {11, u"NDI_PROT_ACK_EXTERNALCLOCK_START_COMPLETED"},
    {12, u"NDI_PROT_ACK_EXTERNALCLOCK_STOP_COMPLETED"},
    {15, u"NDI_PROT_ACK_SET_WIRELESS_COMPLETED"},
    {16, u"NDI_PROT_ACK_SET_BAKGROUND_MODE_COMPLETED"},
    {20, u"NDI_PROT_ACK_SET_PROBE_RATE_INITIATED"},
    {21, u"NDI_PROT_ACK_SET_SCAN_RATE"},
    {22, u"NDI_PROT_ACK_SET_WIRELESS_MODE_INITIATED"},
    {23, u"NDI_PROT_ACK_SET_BAKGROUND_MODE_INITIATED"},
    {24, u"NDI_PROT_ACK_SET_MULTI_PROBE_INITIATED"},
    {25, u"NDI_PROT_ACK_SELECT_PROBE_INITIATED"},
    {26, u"NDI_PROT_ACK_BEEP_INITIATED"},
    {27, u"NDI_PROT_ACK_DPR_COMMAND_INITIATED"},
    {28, u"NDI_PROT_ACK_EXTERNALCLOCK_CMD_INITIATED"},
    {31, u"NDI_PROT_ACK_SEND_PROBE_STATUS"},
    {32, u"NDI_PROT_ACK_SEND_STATUS_6D"},
    {33, u"NDI_PROT_ACK_APPEND_STATUS_6D"},
    {34, u"NDI_PROT_ACK_3D_DATA_MODE"},
    {35, u"NDI_PROT_ACK_6D_DATA_MODE"},
    {36, u"NDI_PROT_ACK_DRF_DATA_MODE"},
    {40, u"NDI_PROT_ACK_DPR"},
    {41, u"NDI_PROT_ACK_DPR_DISABLE_COMPLETED"},
    {42, u"NDI_PROT_ACK_DPR_OFF_COMPLETED"},
    {43, u"NDI_PROT_ACK_DPR_ON_COMPLETED"},
    {44, u"NDI_PROT_ACK_DPR_NEW_COMPLETED"},
    {45, u"NDI_PROT_ACK_DPR_SURVEY_COMPLETED"},
    {46, u"NDI_PROT_ACK_DPR_CONFIG_COMPLETED"},
    {47, u"NDI_PROT_ACK_DPR_CONFIGADV_COMPLETED"},
    {48, u"NDI_PROT_ACK_DPR_VIEW_COMPLETED"},
    {61, u"NDI_PROT_ACK_SET_VLED"},
    {62, u"NDI_PROT_ACK_BEEP_COMPLETED"},
    {90, u"NDI_PROT_ACK_RESET_INITIATED"},
    {91, u"NDI_PROT_ACK_RESET_COMPLETED"},
    {98, u"NDI_PROT_ACK_START"},
    {99, u"NDI_PROT_ACK_STOP"},
};

// Numbers 4 to 7 have no row, so ErrorLineText returns null for them just as it does for 9.
constexpr Name kErrors[] = {
    {1, u"Probe Rate Out Of Range"},
    {2, u"Invalid Probe Selected"},
    {3, u"Error setting up External Clock"},
    {8, u"Error setting up External Clock - system not ready"},
};

// Taking the array by reference lets N be deduced, so a table can gain rows without a count to
// keep in step.
template <size_t N>
const char16_t* Find(const Name (&names)[N], int number) {
  // Yields the first row whose number is not below the wanted one, which need not be equal: 5 in
  // kErrors lands on the row for 8, and 9 lands on the end.
  const auto found = std::lower_bound(std::begin(names), std::end(names), number,
                                      [](const Name& name, int wanted) { return name.number < wanted; });
  // The end test must come first, since the end position has no row to read. The equality test
  // then rejects a neighbour, so 5 gives null and not the text of 8.
  return found != std::end(names) && found->number == number ? found->text : nullptr;
}

}  // namespace

const char16_t* NotificationName(int number) {
  const char16_t* name = Find(kNotifications, number);
  // Never null, so callers can use the result directly: 13 falls between 12 and 20 and gives
  // "NONE".
  return name != nullptr ? name : u"NONE";
}

const char16_t* AcknowledgementName(int number) {
  const char16_t* name = Find(kAcknowledgements, number);
  return name != nullptr ? name : u"NDI_PROT_ACK_UNKNOWN";
}

// The only one of the three lookups that can return null; callers must test for it before using
// the text.
const char16_t* ErrorLineText(int number) { return Find(kErrors, number); }

}  // namespace ToolTrayClient
