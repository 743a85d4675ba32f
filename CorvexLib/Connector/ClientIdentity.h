#pragma once
// The record that identifies a client to the measuring server, the XML document the
// manifest carries it in, and the reading of the holder's identity from a refusal.
//
// Documents are read and written with the XML document kit; texts on the wire are
// UTF-8. Only elements, their order and their texts matter, never white space.
#include <cstdint>
#include <string>
#include <string_view>

struct ClientIdentity {
  uint32_t InstanceIdentifier = 0;
  uint32_t ApplicationCode = 0;
  std::string ApplicationVersion;
  std::string ApplicationDisplayName;
  std::string CorvexTCPProtocolVersion;
};

// Who holds the server and why this client was refused.
struct DenialDetails {
  uint32_t applicationCode = 0;
  std::string applicationVersion;
  std::string applicationDisplayName;
  std::string protocolVersion;
  uint32_t status = 0;
};

// A refusal whose context names no reason.
inline constexpr uint32_t kDenialStatusOther = 7;

// Root `ClientIdentity` with exactly InstanceIdentifier, ApplicationCode,
// ApplicationVersion, ApplicationDisplayName, CorvexTCPProtocolVersion, in this order;
// numbers as signed 32-bit decimals, so a top bit set reads negative.
std::string BuildClientIdentityXml(const ClientIdentity& identity);

// Reads a refusal's context: the top-level `ClientIdentity`, then its five children
// each searched behind the one found before (so order matters), then `Status` behind
// them (kDenialStatusOther when missing). False, with `details` untouched, when the
// text does not parse or the element or any of the five children is missing.
bool ReadDenialContext(std::string_view contextText, DenialDetails& details);

// The value of the leading decimal digits of a text; 0 when it begins with none,
// INT32_MAX when they go beyond it.
int32_t LeadingDecimal(std::u16string_view text);
