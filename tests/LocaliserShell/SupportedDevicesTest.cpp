// The device lists as clients get them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocaliserShell/SupportedDevices.h"

namespace {

// The two lists belong together by index: "Alpha-S" is shown as "Alpha S".
const std::vector<MString> kDevices{MString(u"Alpha-S"), MString(u"Alpha"), MString(u"Alpha-X")};
const std::vector<MString> kDisplays{MString(u"Alpha S"), MString(u"Alpha"), MString(u"Alpha \u00c9")};

// Reads a one-dimensional array of strings back into a vector. The bounds start at -1, so a call
// that fails to set the lower one also fails the check for 0. The upper bound is inclusive.
std::vector<std::u16string> Texts(SAFEARRAY* array) {
  std::vector<std::u16string> texts;
  int32_t lower = -1;
  int32_t upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  for (int32_t i = lower; i <= upper; ++i) {
    // Each element arrives as a copy that the caller owns; the holder frees it at the end of every
    // round.
    ComBstr text;
    EXPECT_EQ(SafeArrayGetElement(array, &i, text.ReleaseAndGetAddressOf()), S_OK);
    texts.emplace_back(text.View());
  }
  return texts;
}

TEST(SupportedDevices, BothListsInOrder) {
  SAFEARRAY* devices = nullptr;
  SAFEARRAY* displays = nullptr;
  ASSERT_EQ(SupportedDevicesToClient(kDevices, kDisplays, &devices, &displays), S_OK);
  EXPECT_EQ(Texts(devices), (std::vector<std::u16string>{u"Alpha-S", u"Alpha", u"Alpha-X"}));
  EXPECT_EQ(Texts(displays), (std::vector<std::u16string>{u"Alpha S", u"Alpha", u"Alpha \u00c9"}));
  // The arrays belong to the client after the call, so the test destroys them.
  EXPECT_EQ(SafeArrayDestroy(devices), S_OK);
  EXPECT_EQ(SafeArrayDestroy(displays), S_OK);
}

TEST(SupportedDevices, NullOutputIsEPointerAndTheOtherIsCleared) {
  // A non-null value that is never followed; it shows that the remaining output is cleared even
  // though the call fails.
  SAFEARRAY* stale = reinterpret_cast<SAFEARRAY*>(8);
  EXPECT_EQ(SupportedDevicesToClient(kDevices, kDisplays, nullptr, &stale), E_POINTER);
  EXPECT_EQ(stale, nullptr);
  stale = reinterpret_cast<SAFEARRAY*>(8);
  EXPECT_EQ(SupportedDevicesToClient(kDevices, kDisplays, &stale, nullptr), E_POINTER);
  EXPECT_EQ(stale, nullptr);
}

TEST(SupportedDevices, OnlyExactWholeNamesAreSupported) {
  struct Row {
    const char16_t* name;
    int32_t expected;
  };
  // "Alpha S" is a display name and so not a device. Case and surrounding spaces count as
  // differences.
  const Row kRows[] = {{u"Alpha", 1}, {u"Alpha-X", 1}, {u"alpha", 0}, {u"Alpha ", 0},
                       {u" Alpha", 0}, {u"Alpha S", 0}, {u"", 0},     {nullptr, 0}};
  for (const Row& row : kRows) {
    ComBstr name(row.name == nullptr ? std::u16string_view() : std::u16string_view(row.name));
    int32_t supported = -1;
    // Null is passed as a null pointer, separately from the empty string, and both give S_OK with
    // 0. The -1 above shows that the 0 was really written.
    EXPECT_EQ(IsDeviceInList(kDevices, row.name == nullptr ? nullptr : name.Get(), &supported), S_OK);
    EXPECT_EQ(supported, row.expected) << (row.name == nullptr ? "null" : "");
  }
  EXPECT_EQ(IsDeviceInList(kDevices, nullptr, nullptr), E_POINTER);
}

}  // namespace
