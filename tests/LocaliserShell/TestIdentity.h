/*
 * Supplies one made-up driver identity that the shell tests hand to the code under test. The
 * identifiers differ only in their last byte, and kIdentity combines them with the names that the
 * tests expect in registry entries and error codes.
 */
#pragma once
// The identities of a driver that exists only in these tests.
#include "LocaliserShell/ShellIdentity.h"

namespace shell_test {

inline constexpr char kDriverClass[] = "CCoMTestDriver";
inline constexpr char kHandleClass[] = "CCoMTestCalibrationHandle";

// {5B0E9D7A-1C2F-4E3B-8A4D-6F7081920A01} and following: identifiers of these tests only.
inline constexpr CLSID kDriverClsid{0x5B0E9D7A, 0x1C2F, 0x4E3B, {0x8A, 0x4D, 0x6F, 0x70, 0x81, 0x92, 0x0A, 0x01}};
inline constexpr CLSID kHandleClsid{0x5B0E9D7A, 0x1C2F, 0x4E3B, {0x8A, 0x4D, 0x6F, 0x70, 0x81, 0x92, 0x0A, 0x02}};
inline constexpr IID kCalibrationIid{0x5B0E9D7A, 0x1C2F, 0x4E3B, {0x8A, 0x4D, 0x6F, 0x70, 0x81, 0x92, 0x0A, 0x03}};
inline constexpr IID kHandleIid{0x5B0E9D7A, 0x1C2F, 0x4E3B, {0x8A, 0x4D, 0x6F, 0x70, 0x81, 0x92, 0x0A, 0x04}};
inline constexpr GUID kAppId{0x5B0E9D7A, 0x1C2F, 0x4E3B, {0x8A, 0x4D, 0x6F, 0x70, 0x81, 0x92, 0x0A, 0x05}};

// The values are matched to the fields by position. Neighbours often share a type, so a swapped
// pair would still compile. The calibration interface identifier fills two fields.
inline const LocaliserShellIdentity kIdentity{
    kDriverClass,
    kHandleClass,
    kDriverClsid,
    kHandleClsid,
    kCalibrationIid,
    kCalibrationIid,
    u"Zelto.Localiser.Test.Driver.1",
    u"Zelto.Localiser.Test.Driver",
    u"TestDriver",
    kAppId,
    u"ShellTest",
    u"ShellTest",
    u"Alpha / Beta",
};

}  // namespace shell_test
