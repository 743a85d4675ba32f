#pragma once
// Fixed settings of the Corvex library.
#include <string_view>

namespace CorvexLibSettings {

// The text under "DiagnosticMode" that switches the measuring server's diagnostic mode
// on. It travels to and from the server, so it never changes; it is compared byte for
// byte.
inline constexpr std::string_view kDiagnosticAccessWord = "vesdrip";

}  // namespace CorvexLibSettings
