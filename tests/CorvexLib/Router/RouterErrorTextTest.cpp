// The codes of the router-service client, its requests and the reply waiter resolve to
// exactly their registered texts; the codes raised without a text to the registry's
// default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ObjectLib/KErrorMap.h"

namespace {

// Looks up error codes in the single registry behind KErrorMap::GetInstance() and checks the
// string that comes back. A table pairs codes with their complete texts, and one test walks it row
// by row. Two further tests use codes outside the table: a pair that must give something other
// than the default text, and a group that must give the default. The tests share no state of their
// own and make no set-up call, so the texts have to be in the registry without one.
struct CodeText {
  int32_t code;
  const char* text;
};

// The whole string is compared, so the uneven spacing is part of the expectation. The 93xxx and
// 94xxx rows break with "\n \t", the 170xx rows with "\n\t", and 15026 and 15027 have extra blanks
// before the break. 15027 also has a full stop after its closing bracket.
const CodeText kTexts[] = {
    {93300, "OstrelHelperProxy::AddRoute(): Error. \n \t (OSTRELHELPERPROXY_ADDROUTE)"},
    {93301, "OstrelHelperProxy::DeleteRoute(): Error. \n \t (OSTRELHELPERPROXY_DELETEROUTE)"},
    {93302, "OstrelHelperProxy::TestNetworkConnection(): Error. \n \t (OSTRELHELPERPROXY_TESTNETWORKCONNECTION)"},
    {93303, "OstrelHelperProxy::TestNetworkConnection(): Error. \n \t The Nexnet is down. (OSTRELHELPERPROXY_TESTNETWORKCONNECTION_NOK)"},
    {93304, "OstrelHelperProxy::WaitForReplyOnNetworkConnection(): Error. \n \t (OSTRELHELPERPROXY_WAITFORREPLYONNETWORKCONNECTION)"},
    {93305, "OstrelHelperProxy::UpdateLANnetworkGateway(): Error. \n \t (OSTRELHELPERPROXY_UPDATELANNETWORKGATEWAY)"},
    {93306, "OstrelHelperProxy::ReactToEvent(): Error. \n \t (OSTRELHELPERPROXY_REACTTOEVENT)"},
    {93308, "OstrelHelperProxy::OpenSockets(): Error. \n \t (OSTRELHELPERPROXY_OPENSOCKETS)"},
    {93309, "OstrelHelperProxy::OpenSockets(): Error. \n \t Failed to create MessageEventHandler. (OSTRELHELPERPROXY_OPENSOCKETS_MSGEVENTHANDLER)"},
    {93401, "KMessage2RouterGetNetworkStatus::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERGETNETWORKSTATUS_GENERATEEVENT)"},
    {93701, "KMessage2RouterAddIPAddress::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERADDIPADDRESS_GENERATEEVENT)"},
    {93801, "KMessage2RouterDeleteIPAddress::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERDELETEIPADDRESS_GENERATEEVENT)"},
    {94101, "KMessage2RouterUpdateLANnetworkGateway::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERUPDATELANNETWORKGATEWAY_GENERATEEVENT)"},
    {94201, "KMessage2RouterDeleteRoutes::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERDELETEROUTES_GENERATEEVENT)"},
    {94301, "KMessageFromRouter_Error::ReactToEvent(): Error. \n \t (KMESSAGEFROMROUTER_ERROR_REACTTOEVENT_ERRORRECEIVED)"},
    {94401, "KMessage2RouterAddIPAddressWithInterface::GenerateEvent(): Error. \n \t (KMESSAGE2ROUTERADDIPADDRESSWITHINTERFACE_GENERATEEVENT)"},
    {17000, "KMessageEventHandler::ReactToAllPendingEvents(): Error \n\t (KMESSAGEEVENTHANDLER_ERROR_REACTTOALLPENDINGEVENTS)"},
    {17001, "KMessageEventHandler::WaitForReply(): Error \n\t (KMESSAGEEVENTHANDLER_ERROR_WAITFORREPLY)"},
    {17003, "KMessageEventHandler::WaitForReply(): Error \n\t Timeout waiting for reply. (KMESSAGEEVENTHANDLER_ERROR_TIMEOUT_WAITING_FOR_REPLY)"},
    {17004, "KMessageEventHandler::ReactToPendingEvent(): Error \n\t (KMESSAGEEVENTHANDLER_ERROR_REACTTOPENDINGEVENT)"},
    {15026, "KMessage::GenerateEvent(): Error   \n \t the OstrelHelperProxy is not a valid issuer of this event\n \t (KMESSAGE_OSTRELHELPERPROXY_IS_INVALID_SOURCE)"},
    {15027, "KMessage::ReactToEvent(): Error  \n \t the OstrelHelperProxy is not the valid destination of this message  \n \t (KMESSAGE_OSTRELHELPERPROXY_IS_INVALID_DESTINATION)."},
};

TEST(RouterErrorTexts, EveryCodeResolvesToItsText) {
  for (const CodeText& row : kTexts) {
    SCOPED_TRACE(row.code);
    // A mismatch does not stop the loop, so one run reports each wrong row, with its code from the
    // trace.
    EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(row.code), row.text);
  }
}

// The registry keeps texts for two codes the proxy never raises.
TEST(RouterErrorTexts, TheUnraisedProxyCodesHaveTexts) {
  for (const int32_t code : {93307, 93311}) {
    SCOPED_TRACE(code);
    // Just the presence of a text is checked, so the wording for 93307 and 93311 can change
    // without failing here.
    EXPECT_NE(KErrorMap::GetInstance().GetErrorText(code), KErrorMap::kDefaultText);
  }
}

TEST(RouterErrorTexts, CodesWithoutTextGiveTheDefault) {
  // 93312 comes straight after 93311, which has a text, so a lookup that fell back to a
  // neighbouring code would show up here.
  for (const int32_t code : {93312, 153719, 156701, 156801}) {
    SCOPED_TRACE(code);
    // The default is spelled out instead of using kDefaultText, so a changed constant fails this
    // test.
    EXPECT_EQ(KErrorMap::GetInstance().GetErrorText(code), "Undocumented error code");
  }
}

}  // namespace
