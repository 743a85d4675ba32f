/*
 * Checks the built-in table of error texts and the map that serves it. The table tests pin counts
 * of rows, root marks and codes, for the whole table and for each block; the shared map is then
 * compared with the table and with texts typed out here. Where a code has several rows, the first
 * decides text and root mark, and a code without a text reads as kUndocumented. The last tests
 * build maps of their own, so the texts they add do not reach the shared instance.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ObjectLib/KErrorMap.h"
#include "ObjectLib/KErrorTexts.h"

namespace {

// Returned for a code that has no row and also for one whose stored text is empty.
const std::string kUndocumented = "Undocumented error code";

// There are 534 rows but 533 codes, so one code has two rows. Adding or removing a row changes
// these totals and also the counts of its block in the next test.
TEST(KErrorTextTable, HoldsAllRowsInRegistrationOrder) {
  const auto rows = KErrorTextTable();
  std::size_t roots = 0;
  std::set<int32_t> codes;
  for (const KErrorTextRow& row : rows) {
    roots += row.root ? 1 : 0;
    codes.insert(row.code);
    // The null check has to stop the test here, since the next line builds a std::string from the
    // pointer.
    ASSERT_NE(row.text, nullptr);
    EXPECT_FALSE(std::string(row.text).empty()) << row.code;
  }
  EXPECT_EQ(rows.size(), 534u);
  EXPECT_EQ(roots, 297u);
  EXPECT_EQ(codes.size(), 533u);
}

// The table is five consecutive blocks; each block's first and last code anchor it.
struct TableBlock {
  const char* name;
  std::size_t rows;
  std::size_t roots;
  std::size_t codes;
  // First and last go by position in the table, not by value: the last block starts at 153700 and
  // ends at 17004.
  int32_t firstCode;
  int32_t lastCode;
};

// The blocks start at rows 0, 114, 177, 323 and 444 and end at 534. Their code counts add up to
// the 533 of the whole table, so no code is shared between blocks; the repeated one has both its
// rows in the last block.
TEST(KErrorTextTable, EachBlockHasItsStatedCounts) {
  const TableBlock blocks[] = {
      {"object model and archives", 114, 59, 114, 0, 1100207},
      {"settings and probe models", 63, 23, 63, 58400, 1250704},
      {"sockets and transports", 146, 103, 146, 2000, 4603},
      {"Corvex messages", 121, 71, 121, 15000, 157004},
      {"Corvex connection layers", 90, 41, 89, 153700, 17004},
  };
  const auto rows = KErrorTextTable();
  std::size_t begin = 0;
  for (const TableBlock& block : blocks) {
    SCOPED_TRACE(block.name);
    // Keeps subspan within the table if the stated counts exceed the rows there are.
    ASSERT_LE(begin + block.rows, rows.size());
    const auto part = rows.subspan(begin, block.rows);
    std::size_t roots = 0;
    std::set<int32_t> codes;
    for (const KErrorTextRow& row : part) {
      roots += row.root ? 1 : 0;
      codes.insert(row.code);
    }
    EXPECT_EQ(part.front().code, block.firstCode);
    EXPECT_EQ(part.back().code, block.lastCode);
    EXPECT_EQ(roots, block.roots);
    EXPECT_EQ(codes.size(), block.codes);
    begin += block.rows;
  }
  // Fails when rows were added behind the last block, which the checks inside the loop would not
  // notice.
  EXPECT_EQ(begin, rows.size());
}

// The 297 root codes equal the 297 rows marked root, so no code is marked by two rows. The loop
// checks both directions: a marked code must be root and an unmarked one must not.
TEST(KErrorMap, AfterStartUpHoldsEveryCodeAndOnlyTheMarkedRootCodes) {
  const KErrorMap& map = KErrorMap::GetInstance();
  EXPECT_EQ(map.GetTextCount(), 533u);
  EXPECT_EQ(map.GetRootCodeCount(), 297u);
  std::set<int32_t> marked;
  for (const KErrorTextRow& row : KErrorTextTable()) {
    if (row.root) marked.insert(row.code);
  }
  for (const KErrorTextRow& row : KErrorTextTable()) {
    EXPECT_EQ(map.IsRootCode(row.code), marked.count(row.code) != 0) << row.code;
  }
  EXPECT_FALSE(map.IsRootCode(17000));
}

TEST(KErrorMap, EverySocketErrorCodeIsARootCode) {
  const KErrorMap& map = KErrorMap::GetInstance();
  int socketCodes = 0;
  // The range has 61 codes. 4017 and 4050 have no row and must read the default text, which leaves
  // the 59 counted below.
  for (int32_t code = 4000; code <= 4060; ++code) {
    if (code == 4017 || code == 4050) {
      EXPECT_EQ(map.GetErrorText(code), kUndocumented) << code;
      continue;
    }
    EXPECT_TRUE(map.IsRootCode(code)) << code;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(map.GetErrorText(code).rfind("Socket error  \n\t ", 0), 0u) << code;
    ++socketCodes;
  }
  EXPECT_EQ(socketCodes, 59);
}

TEST(KErrorMap, EveryCodeReadsTheTextOfItsFirstRow) {
  const KErrorMap& map = KErrorMap::GetInstance();
  std::set<int32_t> seen;
  for (const KErrorTextRow& row : KErrorTextTable()) {
    // insert reports false for a code met before, so the later row of a repeated code is skipped;
    // the map does not serve its text.
    if (!seen.insert(row.code).second) continue;
    EXPECT_EQ(map.GetErrorText(row.code), row.text) << row.code;
  }
}

// Texts as peers and logs show them, typed independently of the table.
struct SpotText {
  int32_t code;
  const char* text;
};

// Spacing, line breaks and spelling are all part of the comparison, including a leading blank as
// in 153615 and the differing orders of blank, newline and tab. Placeholders such as ${filepath}
// are expected unfilled. Adjacent literals are joined with nothing between them, so a blank at a
// split has to stand inside one of the quotes.
TEST(KErrorMap, SpotTextsMatchByteForByte) {
  const SpotText spots[] = {
      {0, "No Error (VELA_SUCCESS)"},
      {1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"},
      {2, "KErrorHandler::SetError() Error \n\t Maximum Number of error messages exceeded. "
          "(ERRORTREE_MAX_REACHED)"},
      {4, "KErrorMap::GetFirstRootEntry() or KErrorMap::GetNextRootEntry() Error \n\t (Deprecated.) "
          "(ROOTERROR_MAX_REACHED)"},
      {1108, "KArchiveXML::ReadObject(KAnyObject** objectArray) Error  \n\t objectArray not found in "
             "archive\n\t(KARCHIVEXML_READOBJECT_ANYOBJECTARRAY_OBJECTNOTFOUND)"},
      {1111, "KArchiveXML::ReadFixedArray(string settingName, T *value, int size) Error  \n\t Could not "
             "find object in archive \n \t (KARCHIVEXML_READFIXEDARRAY_SIZEMISMATCH)"},
      {1125, "KArchiveXML::Open() Error  \n\t The file ${filepath} does not exist\n\t "
             "(KARCHIVEXML_OPEN_NOFILEFORREADING)"},
      {1126, "KArchiveXML::Open() Error  \n\t The XML document in the file  ${filepath} is not "
             "well-formed. \n\t Offending text: ${xmlError} \n\t (KARCHIVEXML_XMLPARSER)"},
      {1127, "KArchiveXML::WriteContainer() Error. (KARCHIVEXML_WRITESIMPLECONTAINER)"},
      {1136, "KArchiveXML::ReadMatrix(size,columns) Error\n\t size%columns != 0 \n\t"
             "(KARCHIVEXML_READMATRIX_INVALID_SIZE)"},
      {1000131, "KArchiveM::ReadFirstFltMatrix() Error  \n\t  (KARCHIVEM_READFIRSTFLTMATRIX)"},
      {58400, "VelaExposureCalculatorSettings::ReadObject() Error  \n\t "
              "(VELAEXPOSURECALCULATORSETTINGS_READOBJECT)"},
      {92400, "KProbeSelection::ReadObject() Error \n\t (KPROBESELECTIONREDUX_READOBJECT)"},
      {92401, "KProbeSelection::WriteObject() Error \n\t (KPROBESELECTIONREDUX_WRITEOBJECT)"},
      {92500, "KUserProbeSettings::WriteObject() Error \n\t (KUSERPROBESETTINGS_WRITEOBJECT)"},
      {92501, "KUserProbeSettings::ReadObject() Error \n\t (KUSERPROBESETTINGS_READOBJECT)"},
      {1250303, "KUnifiedLumedaProbeModel::WriteObject () Error. \n\t Failed to write the "
                "KUnifiedLumedaProbeModel object. \n\t (KUNIFIEDLUMEDAPROBEMODEL_WRITEOBJECT_FAILED)"},
      {2101, "KNetObjectEthernet::Send(): Error:  \n\t Attempting to send a non-message object. "
             "(KNETOBJECTETHERNET_ATTEMPT_TO_SEND_NONMESSAGE_OBJECT)"},
      {2200, "KNetObjectEthernetTCP(): error opening server socket\n \t"
             "(KNETOBJECTETHERNETTCP_ERROR_OPENING_SERVER_SOCKET)"},
      {2202, "KNetObjectEthernetTCP::AcceptConnectionToOpenServerSocket(): Error \n \t"
             "(KNETOBJECTETHERNETTCP_ACCEPTCONNECTIONTOOPENSERVERSOCKET)"},
      {4000, "Socket error  \n\t  (VELA_EINTR)"},
      {4002, "Socket error  \n\t Permission to create a socket of the specified type and/or protocol "
             "is denied. For file sockets, search permission is denied for a component of the path "
             "prefix, or write permission is denied on the directory containing the directory entry. "
             "(VELA_EACCES)"},
      {4048, "Socket error  \n\t Unknown socket error. (VELA_SOMESOCKETERROR)"},
      {4116, "KSocket::GetIpAddresOfInterface() Error \n\t Failed to get the ip address from the "
             "interface. (KSOCKET_GETIPADDRESSOFINTERFACE_ERRORQUERYINGADDRESS)"},
      {4601, "KSocketLocalDGram::Open() Error  \n\t Failed to connect before timeout. "
             "(KSOCKETLOCALDGRAMCONNECTED_OPEN_TIMEOUT)"},
      {15000, "KMessage::ReactToEvent(): Error \n \t the VelaCamera is not the valid destination of "
              "this message \n \t (KMESSAGE_VELACAMERA_IS_INVALID_DESTINATION)."},
      {15009, "KMessage::GenerateEvent(): Error   \n \t the VelaCamera is not a valid issuer of this "
              "event\n \t (KMESSAGE_VELACAMERA_IS_INVALID_SOURCE)"},
      {15046, "KMessage::ReactToEvent(): Error \n\t a KArchiveKMatStreamedRemoteServerClientConnection "
              "is not a valid destination of this event\n \t "
              "(KMESSAGE_KARCHIVEKMATSTREAMEDREMOTESERVERCLIENTCONNECTION_IS_INVALID_DESTINATION)"},
      {154201, "KMessageCorvexServer2CorvexClient_disconnect::GenerateEvent(): Error. \n\t No "
               "connection. (KMESSAGECORVEXSERVER2CORVEXCLIENT_DISCONNECT_GENERATEEVENT_NOCONNECTION)"},
      {154901, "KMessageCorvexServer2CorvexClient_cycle::GenerateEvent(): Error. \n\t No connection."
               "(KMESSAGECORVEXSERVER2CORVEXCLIENT_CYCLE_GENERATEEVENT_NOCONNECTION)"},
      {155200, "KMessageCorvexClient2CorvexServer_sendSettings::GenerateEvent(): Error. \n\t "
               "(KMESSAGECORVEXSERVER2CORVEXCLIENT_SENDSETTINGS_GENERATEEVENT)"},
      {157003, "KMessageCorvexClient2CorvexServer_subscribeToOutputChannelGroup::Encode() \n\t Invalid "
               "output channel group number. \n\t "
               "(KMESSAGECORVEXCLIENT2CORVEXSERVER_SUBSCRIBETOOUTPUTCHANNELGROUP_ENCODE)"},
      {142115, "KDoubleConnectionConnector::OnEchoReply(): Error \n\t The serial number of the "
               "EchoReply does not match the serial number from the scan message.. "
               "(KDOUBLECONNECTIONCONNECTOR_ONECHOREPLY_INVALIDSERIALNUMBER)"},
      {153615, " CorvexTCPConnectionClient::ConnectToServer(): Error\n\t ${applicationName} "
               "(${applicationVersion}) is already connected to Corvex. "
               "(CORVEXTCPCONNECTIONCLIENT_CONNECTTOSERVER_ALREADYCONNECTED)"},
      {153621, " CorvexTCPConnectionClient::ConnectToServer(): Error\n\t Could not connect to Corvex "
               "due to time out. (CORVEXTCPCONNECTIONCLIENT_CONNECTTOSERVER_TIMEOUT)"},
      {153720, "CorvexTCPConnection::OnResult() Error  \n\t No requests are currently pending. "
               "(CORVEXTCPCONNECTION_ONRESULT_NOPENDINGREQUESTS)"},
      {17000, "KMessageEventHandler::ReactToAllPendingEvents(): Error \n\t "
              "(KMESSAGEEVENTHANDLER_ERROR_REACTTOALLPENDINGEVENTS)"},
  };
  const KErrorMap& map = KErrorMap::GetInstance();
  for (const SpotText& spot : spots) {
    EXPECT_EQ(map.GetErrorText(spot.code), spot.text) << spot.code;
  }
}

// Each code is read twice, so that a first lookup which left something behind would show in the
// second. The unchanged text count then proves that no lookup inserted an entry.
TEST(KErrorMap, CodesWithoutRowReadTheDefaultTextAndAddNoEntry) {
  const int32_t codes[] = {3,     107400, 107401, 1000105, 90002,  90003,  91800,  91801,
                           4017,  4050,   2112,   2116,    2117,   2203,   15036,  15037,
                           15028, 156701, 156801, 153719,  153604, 154000, 93310,  17002,
                           -1,    100000000};
  const KErrorMap& map = KErrorMap::GetInstance();
  const std::size_t before = map.GetTextCount();
  for (int32_t code : codes) {
    EXPECT_EQ(map.GetErrorText(code), kUndocumented) << code;
    EXPECT_EQ(map.GetErrorText(code), kUndocumented) << code;
  }
  EXPECT_EQ(map.GetTextCount(), before);
}

TEST(KErrorMap, ContextFollowsTheTextDirectlyInParentheses) {
  const KErrorMap& map = KErrorMap::GetInstance();
  EXPECT_EQ(map.GetErrorTextWithContext(1, "$a=\"b\""),
            "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)($a=\"b\")");
  // Placeholders stay; the context is only appended.
  EXPECT_EQ(map.GetErrorTextWithContext(153619, "$protocolVersion=\"7\""),
            map.GetErrorText(153619) + "($protocolVersion=\"7\")");
  // Shows that the registered text really holds the placeholder; otherwise the comparison above
  // would say nothing about placeholders being left alone.
  EXPECT_NE(map.GetErrorText(153619).find("${protocolVersion}"), std::string::npos);
  // The parentheses are added even around an empty context, and a code without a row gets them
  // after the default text.
  EXPECT_EQ(map.GetErrorTextWithContext(3, ""), kUndocumented + "()");
}

// Code 10 stays a plain code because the root mark is on its second row, which is ignored as a
// whole. Code 11 is root by its first row, and the unmarked second row does not take that back.
// That makes two texts and one root code from four rows.
TEST(KErrorMap, FirstRowOfACodeWinsAndOnlyItMayMarkTheCodeRoot) {
  const KErrorTextRow rows[] = {
      {10, "first", false},
      {10, "second", true},
      {11, "eleven", true},
      {11, "eleven again", false},
  };
  const KErrorMap map(rows);
  EXPECT_EQ(map.GetTextCount(), 2u);
  EXPECT_EQ(map.GetErrorText(10), "first");
  EXPECT_FALSE(map.IsRootCode(10));
  EXPECT_EQ(map.GetErrorText(11), "eleven");
  EXPECT_TRUE(map.IsRootCode(11));
  EXPECT_EQ(map.GetRootCodeCount(), 1u);
}

TEST(KErrorMap, AddErrorTextStoresOnlyOverAMissingOrEmptyText) {
  KErrorMap map({});
  EXPECT_EQ(map.GetErrorText(7), kUndocumented);
  EXPECT_EQ(map.GetTextCount(), 0u);  // the lookup left no entry behind
  // The result tells whether the text was stored: true here as code 7 was missing, false below as
  // it already has a text, which is then kept.
  EXPECT_TRUE(map.AddErrorText(7, "seven"));
  EXPECT_FALSE(map.AddErrorText(7, "other"));
  EXPECT_EQ(map.GetErrorText(7), "seven");

  // Storing an empty text succeeds but does not claim the code, so a later call can still put a
  // real text there.
  EXPECT_TRUE(map.AddErrorText(8, ""));
  EXPECT_EQ(map.GetErrorText(8), kUndocumented);  // an empty text reads as the default
  EXPECT_TRUE(map.AddErrorText(8, "eight"));
  EXPECT_EQ(map.GetErrorText(8), "eight");
}

// Lookups go through a hash index beside the ordered map: every code must find its
// own text whatever codes share its neighbourhood, also after the index has grown.
TEST(KErrorMap, EveryCodeFindsItsOwnTextAmongMany) {
  std::vector<std::string> texts;
  std::vector<KErrorTextRow> rows;
  // Holds both ends of the int32 range, negative codes and zero. 0, INT32_MIN, 1024, 2048, 4096
  // and -1024 agree in their low ten bits, so a lookup that went by low bits alone would confuse
  // them.
  const int32_t special[] = {0, -1, 1, INT32_MIN, INT32_MAX, 1024, 2048, 4096, -1024};
  std::vector<int32_t> codes(std::begin(special), std::end(special));
  // Steps of 512 give all 3000 codes the same low nine bits (100000 % 512 is 160), which crowds an
  // index that leans on low bits. The last code is 100000 + 512 * 2999 = 1635488.
  for (int32_t i = 0; i < 3000; ++i) codes.push_back(100000 + 512 * i);  // far past the first size
  texts.reserve(codes.size());
  for (const int32_t code : codes) texts.push_back("text " + std::to_string(code));
  // The rows point into the strings of texts, so they are built only once texts has its final
  // size; growing it later could move the strings and leave the pointers dangling.
  for (size_t i = 0; i < codes.size(); ++i) rows.push_back(KErrorTextRow{codes[i], texts[i].c_str(), false});
  // A repeat of a code already listed: 3010 rows must still give 3009 texts, and 2048 must keep
  // the text of its first row.
  rows.push_back(KErrorTextRow{2048, "second row of 2048", false});

  const KErrorMap map(rows);
  EXPECT_EQ(map.GetTextCount(), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(map.GetErrorText(codes[i]), texts[i]) << codes[i];
  // These codes lie next to stored ones: 2 follows 1, 100001 follows 100000, -2 precedes -1, and
  // 100000 + 512 * 3000 is one step past the end of the series. A search that ends on a
  // neighbour's slot must not return its text.
  for (const int32_t absent : {2, 100001, 100000 + 512 * 3000, -2}) EXPECT_EQ(map.GetErrorText(absent), kUndocumented);
}

}  // namespace
