// The client identity document, the reading of a refusal's context, and the reading
// of an echo reply's version and interface address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvexLib/Connector/ClientIdentity.h"
#include "CorvexLib/Connector/KDoubleConnectionConnector.h"
#include "tests/CorvexLib/Connector/XmlChildren.h"

namespace {

using test_support::ChildrenOfRoot;
using Element = test_support::XmlChild;

TEST(ClientIdentityDocument, HoldsTheFiveFieldsInOrderWithSignedNumbers) {
  // The identifier is held unsigned but written as a signed 32-bit number: 0x80000001 is
  // 2147483649, and less 4294967296 that gives the -2147483647 expected below.
  const ClientIdentity identity{0x80000001u, 21000, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  std::string root;
  const std::vector<Element> children = ChildrenOfRoot(BuildClientIdentityXml(identity), root);
  EXPECT_EQ(root, "ClientIdentity");
  const std::vector<Element> expected = {{"InstanceIdentifier", "-2147483647"},
                                         {"ApplicationCode", "21000"},
                                         {"ApplicationVersion", "4.7.2.6354"},
                                         {"ApplicationDisplayName", "OCMM Localiser Driver"},
                                         {"CorvexTCPProtocolVersion", "2.0"}};
  // Comparing whole lists checks the order and the number of the children along with their names
  // and texts, so an added, missing or moved field fails here.
  EXPECT_EQ(children, expected);
}

TEST(ClientIdentityDocument, EscapesMarkupInTexts) {
  const ClientIdentity identity{1, 2, "1<2", "A & B", "2.0"};
  std::string root;
  // The document is read back before comparing, so the test asks that markup survives the round
  // trip and does not prescribe how it is escaped.
  const std::vector<Element> children = ChildrenOfRoot(BuildClientIdentityXml(identity), root);
  // Stops the test here when a field is missing, because the lines below index the list directly.
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(children[2].text, "1<2");
  EXPECT_EQ(children[3].text, "A & B");
}

// Left without a status and without the closing tag, so that each case can append its own ending.
// It must stay above kDenials, which builds its strings from it during static initialisation in
// order of definition.
const std::string kHolderHead =
    "<ClientIdentity><InstanceIdentifier>-17</InstanceIdentifier><ApplicationCode>30500</ApplicationCode>"
    "<ApplicationVersion>3.1</ApplicationVersion><ApplicationDisplayName>Holder</ApplicationDisplayName>"
    "<CorvexTCPProtocolVersion>2.0</CorvexTCPProtocolVersion>";

struct DenialCase {
  const char* name;
  std::string context;
  bool read;
  uint32_t status;
};

// The fields are read strictly in order, and only the status may be missing. In the fourth case
// substr(16) cuts the 16 characters of the opening tag, which puts a status 3 ahead of the
// identity; it is passed over and 7 results. Where reading fails, the status 0 of the row is not
// compared.
const DenialCase kDenials[] = {
    {"status 1", kHolderHead + "<Status>1</Status></ClientIdentity>", true, 1},
    {"status 4", kHolderHead + "<Status>4</Status></ClientIdentity>", true, 4},
    {"no status", kHolderHead + "</ClientIdentity>", true, 7},
    {"status before the identity", "<ClientIdentity><Status>3</Status>" + kHolderHead.substr(16) + "</ClientIdentity>",
     true, 7},
    {"version before code",
     "<ClientIdentity><InstanceIdentifier>1</InstanceIdentifier><ApplicationVersion>3.1</ApplicationVersion>"
     "<ApplicationCode>30500</ApplicationCode><ApplicationDisplayName>H</ApplicationDisplayName>"
     "<CorvexTCPProtocolVersion>2.0</CorvexTCPProtocolVersion></ClientIdentity>",
     false, 0},
    {"no protocol version",
     "<ClientIdentity><InstanceIdentifier>1</InstanceIdentifier><ApplicationCode>30500</ApplicationCode>"
     "<ApplicationVersion>3.1</ApplicationVersion><ApplicationDisplayName>H</ApplicationDisplayName>"
     "</ClientIdentity>",
     false, 0},
    {"another root", "<Holder><ApplicationCode>1</ApplicationCode></Holder>", false, 0},
    {"not XML", "158113 Corvex is in inactive state", false, 0},
    {"empty", "", false, 0},
};

TEST(DenialContext, IsReadInOrderWithStatusSevenWhenMissing) {
  for (const DenialCase& c : kDenials) {
    SCOPED_TRACE(c.name);
    DenialDetails details;
    // A marker that shows whether a failed reading wrote anything: the details must be left as
    // they were unless the whole context could be read.
    details.applicationVersion = "untouched";
    ASSERT_EQ(ReadDenialContext(c.context, details), c.read);
    if (!c.read) {
      EXPECT_EQ(details.applicationVersion, "untouched");
      continue;
    }
    // Every readable case is built on kHolderHead, so one set of expected values serves them all
    // and only the status differs.
    EXPECT_EQ(details.applicationCode, 30500u);
    EXPECT_EQ(details.applicationVersion, "3.1");
    EXPECT_EQ(details.protocolVersion, "2.0");
    EXPECT_EQ(details.status, c.status);
  }
}

struct VersionCase {
  std::string text;
  int version;
};

TEST(EchoReplyText, VersionIsTheLeadingDigitsOfTheRootsVersionChild) {
  // An empty text counts as version 1, while a text that is present but unusable gives 0. Digits
  // are taken up to the first other character, so 2abc gives 2 and -1 gives 0. Only a direct child
  // of the root counts, a root left unclosed spoils even a complete version, and a number too
  // large for an int stops at 2147483647.
  const VersionCase cases[] = {
      {"", 1},
      {"<Reply><Version>1</Version></Reply>", 1},
      {"<AnyName><Version>2</Version></AnyName>", 2},
      {"<R><Version>0</Version></R>", 0},
      {"<R><Version>3</Version></R>", 3},
      {"<R><Version>2abc</Version></R>", 2},
      {"<R><Version>x2</Version></R>", 0},
      {"<R><Version>-1</Version></R>", 0},
      {"<R><Other>2</Other></R>", 0},
      {"<R><Inner><Version>2</Version></Inner></R>", 0},
      {"<R><Version>99999999999</Version></R>", 2147483647},
      {"<R><Version>2</Version>", 0},
      {"not xml", 0},
  };
  for (const VersionCase& c : cases)
    EXPECT_EQ(KDoubleConnectionConnector::ParseEchoReplyVersion(c.text), c.version) << c.text;
}

TEST(EchoReplyText, RemoteAddressIsKeptOnlyAsADottedIpv4Address) {
  const auto reply = [](const std::string& remote) {
    return "<R><Version>2</Version><IpAddressRemote>" + remote + "</IpAddressRemote></R>";
  };
  const std::pair<std::string, std::string> cases[] = {
      {reply("192.168.10.2"), "192.168.10.2"},
      {reply("0.0.0.0"), "0.0.0.0"},
      {reply("255.255.255.255"), "255.255.255.255"},
      {reply("999.1.1.1"), ""},
      {reply("1.2.3"), ""},
      {reply("1.2.3.4;x"), ""},
      {reply("1.2.3.4 "), ""},
      {reply(" 1.2.3.4"), ""},
      {reply("1.2.3.4."), ""},
      {reply("1..3.4"), ""},
      {reply("0001.2.3.4"), ""},
      {reply("256.0.0.1"), ""},
      {reply("a.b.c.d"), ""},
      {reply(""), ""},
      {"<R><Version>2</Version></R>", ""},
      {"", ""},
  };
  for (const auto& [text, address] : cases)
    EXPECT_EQ(KDoubleConnectionConnector::ReadEchoReplyRemoteAddress(text), address) << text;
}

}  // namespace
