/*
 * Converts identifier texts to GUIDs and holds the event hooking identifier, filled once during
 * start-up.
 */
#include "BasicLib/MGuidFromString.h"

#include <cstdio>
#include <string>

#include "Platform/Text/Utf.h"

GUID GuidFromString(const char16_t* text) {
  GUID guid = GUID_NULL;
  const std::u16string_view view = text != nullptr ? std::u16string_view(text) : std::u16string_view();
  if (!UuidFromString(view, guid)) {
    const std::string narrow = Platform::Utf16ToUtf8(view);
    std::fputs("!!!!!!!!!!!UuidFromString does not work!!!!!!!!!!!\n", stderr);
    std::fprintf(stderr, "%s\n", narrow.c_str());
  }
  return guid;
}

namespace {
GUID g_eventHookingIid = GUID_NULL;
// The comma expression stores the GUID, then yields true; g_eventHookingIid must stay defined
// above, as initialisers run in definition order.
const bool g_eventHookingIidFilled = (g_eventHookingIid = GuidFromString(kEventHookingIidText), true);
}  // namespace

const GUID& EventHookingIid() {
  (void)g_eventHookingIidFilled;
  return g_eventHookingIid;
}
