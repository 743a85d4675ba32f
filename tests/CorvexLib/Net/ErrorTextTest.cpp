// Every code that the sockets, the messages and the network objects record resolves to
// exactly its registered text; the one code without a text to the registry's default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ObjectLib/KErrorMap.h"

namespace {

// Pairs one error code with the text it must resolve to. The rows of kTexts fill it by position,
// code first and text second, and the test at the end of the file feeds the code to the error map
// and compares the answer with the text. It has no constructor, so a row stays a plain braced pair
// and the table needs no set-up before it is read.
struct CodeText {
  // The key handed to GetErrorText, and also the number printed when a row fails. It is the same
  // signed 32-bit type in which the frame tests of this directory compare their recorded error
  // chains, so a code seen there, such as 2107, can be looked up here by its number.
  int32_t code;
  // Points at a string literal, which lives as long as the program, so the row owns nothing and
  // frees nothing. The text is matched character for character, including its line breaks, tabs
  // and doubled spaces.
  const char* text;
};

// Spacing differs between the rows and has to be kept when one is edited: 2103 has newline, tab,
// space before its bracket, while 2201 has newline, space, tab and then the bracket at once. Rows
// 4000 and 4051 show two spaces before the bracket, because the description that would stand
// between them is empty; compare 4048, where "Unknown socket error." fills that place. Row 15027
// ends with a full stop after its bracket. The order of the rows has no effect, as the test treats
// each one by itself, so code 1 can stand between 4310 and 15026.
const CodeText kTexts[] = {
    {2000, "KNetObject::WaitForIncomingData(): Error \n\t Timeout waiting for incoming message. (KNETOBJECT_WAITFORINCOMINGDATA_TIMEOUT)"},
    {2100, "KNetObjectEthernet::Receive(): Error \n\t Attempting to receive a nonmessage object. (KNETOBJECTETHERNET_ATTEMPT_TO_RECEIVE_NONMESSAGE_OBJECT)"},
    {2102, "KNetObjectEthernet::Send(): Error \n\t The encoded message exceeds the send buffer size. (KNETOBJECTETHERNET_ERROR_MAXIMUM_MESSAGE_LENGTH_EXCEEDED)"},
    {2103, "KNetObjectEthernet::Send(): Error \n\t (KNETOBJECTETHERNET_ERROR_SEND)"},
    {2104, "KNetObjectEthernet::Send(): Error \n\t Nothing has been sent (KNETOBJECTETHERNET_ZERO_BYTES_SENT)"},
    {2105, "KNetObjectEthernet::Receive(): Error \n\t (KNETOBJECTETHERNET_ERROR_RECEIVE)"},
    {2106, "KNetObjectEthernet::Receive(): Error \n\t Dynamic cast of instantiated object to object of specific classId failed. (KNETOBJECTETHERNET_RECEIVE_DYNAMIC_CAST_FAILED)"},
    {2107, "KNetObjectEthernet::Receive(): Error \n\t The bodylength of the received message object is not equal to the length specified in the message header. (KNETOBJECTETHERNET_ERROR_BADLY_ENCODED_OBJECT)"},
    {2111, "KNetObjectEthernet::Receive(): Error \n\t Connection closed by peer. (KNETOBJECTETHERNET_NOTHING_RECEIVED)"},
    {2113, "KNetObjectEthernet::WaitForIncomingData(): Error \n\t (KNETOBJECTETHERNET_WAITFORINCOMINGDATA)"},
    {2114, "KNetObjectEthernet::Send(): Error \n\t The encoded message is too long. (KNETOBJECTETHERNET_ERROR_MESSAGELENGTH_EXCEEDS_USHRT_MAX)"},
    {2115, "KNetObjectEthernet::Receive(): Error \n\t Timeout waiting for remainder of message. (KNETOBJECTETHERNET_RECEIVE_TIMEOUT)"},
    {2118, "KNetObjectEthernet::Send(): Error \n\t Timeout waiting for flow control to clear sending of message. (KNETOBJECTETHERNET_SEND_TIMEOUT)"},
    {2201, "KNetObjectEthernetTCP(): error opening client socket\n \t(KNETOBJECTETHERNETTCP_ERROR_OPENING_CLIENT_SOCKET)"},
    {2206, "KNetObjectEthernetTCP::WaitForIncomingData(): Error  \n\t Socket is null. (KNETOBJECTETHERNETTCP_WAITFORINCOMINGDATA_NOSOCKET)"},
    {2207, "KNetObjectEthernetTCP::Send_interfaceFunction(): Error  \n\t Socket is null. (KNETOBJECTETHERNETTCP_SEND_INTERFACEFUNCTION_NOSOCKET)"},
    {2208, "KNetObjectEthernetTCP::Receive_interfaceFunction(): Error  \n\t Socket is null. (KNETOBJECTETHERNETTCP_RECEIVE_INTERFACEFUNCTION_NOSOCKET)"},
    {2300, "KNetObjectEthernetUDP(): error opening socket\n \t(KNETOBJECTETHERNETUDP_OPENING_SOCKET)"},
    {2301, "KNetObjectEthernetUDP::Send_interfaceFunction(): Error  \n\t Socket is null. (KNETOBJECTETHERNETUDP_SEND_INTERFACEFUNCTION_NOSOCKET)"},
    {2302, "KNetObjectEthernetUDP::Receive_interfaceFunction(): Error  \n\t Socket is null. (KNETOBJECTETHERNETUDP_RECEIVE_INTERFACEFUNCTION_NOSOCKET)"},
    {2303, "KNetObjectEthernetUDP::JoinMulticastGroup(): Error \n\t (KNETOBJECTETHERNETUDP_JOINMULTICASTGROUP)"},
    {2304, "KNetObjectEthernetUDP::LeaveMulticastGroup(): Error \n\t (KNETOBJECTETHERNETUDP_LEAVEMULTICASTGROUP)"},
    {4100, "KSocket::AcquireSocketLibrary() Error  \n\t Windows networking is not ready. (KSOCKET_ACQUIRESOCKETLIBRARY_NOTREADY)"},
    {4101, "KSocket::AcquireSocketLibrary() Error  \n\t Windows socket library does not support requested version. (KSOCKET_ACQUIRESOCKETLIBRARY_NOTSUPPORTED)"},
    {4102, "KSocket::AcquireSocketLibrary() Error  \n\t Windows socket library 1.1 is busy. (KSOCKET_ACQUIRESOCKETLIBRARY_INPROGRESS)"},
    {4103, "KSocket::AcquireSocketLibrary() Error  \n\t Windows socket library task limit exceeded. (KSOCKET_ACQUIRESOCKETLIBRARY_PROCLIM)"},
    {4104, "KSocket::AcquireSocketLibrary() Error  \n\t Invalid pointer starting Windows socket library. (KSOCKET_ACQUIRESOCKETLIBRARY_INVALID)"},
    {4105, "KSocket::AcquireSocketLibrary() Error  \n\t Unrecognised error code starting Windows socket library. (KSOCKET_ACQUIRESOCKETLIBRARY_UNKNOWN)"},
    {4106, "KSocket::AcquireSocketLibrary() Error  \n\t Windows socket library reports wrong version. (KSOCKET_ACQUIRESOCKETLIBRARY_WRONGVERSION)"},
    {4109, "KSocket::SetNonBlocking() Error  \n\t (KSOCKET_SETNONBLOCKING)"},
    {4110, "KSocket::SetMinimumLatency() Error  \n\t (KSOCKET_SETMINIMUMLATENCY)"},
    {4111, "KSocket::SetBigReceiveBuffer() Error  \n\t (KSOCKET_SETBIGRECEIVEBUFFER)"},
    {4112, "KSocket::GetHostByName() Error  \n\t (KSOCKET_GETHOSTBYNAME)"},
    {4120, "KSocket::SetBlockingMode() Error  \n\t (KSOCKET_SETBLOCKINGMODE)"},
    {4121, "KSocket::SetBlocking() Error  \n\t (KSOCKET_SETBLOCKING)"},
    {4202, "KSocketTCP::OpenClientSocket() Error  \n\t (KSOCKETTCP_OPENCLIENTSOCKET)"},
    {4203, "KSocketTCP::OpenClientSocket() Error  \n\t Socket is already open. (KSOCKETTCP_OPENCLIENTSOCKET_ALREADYOPEN)"},
    {4207, "KSocketTCP::Send() Error  \n\t (KSOCKETTCP_SEND)"},
    {4208, "KSocketTCP::Receive() Error  \n\t (KSOCKETTCP_RECEIVE)"},
    {4209, "KSocketTCP::WaitForIncomingData() Error  \n\t (KSOCKETTCP_WAITFORINCOMINGDATA)"},
    {4210, "KSocketTCP::OpenClientSocket() Error  \n\t Failed to connect before timeout. (KSOCKETTCP_OPENCLIENTSOCKET_TIMEOUT)"},
    {4300, "KSocketUDP::Open() Error  \n\t (KSOCKETUDP_OPEN)"},
    {4301, "KSocketUDP::Open() Error  \n\t Socket is already open. (KSOCKETUDP_OPEN_ALREADYOPEN)"},
    {4302, "KSocketUDP::Send() Error  \n\t (KSOCKETUDP_SEND)"},
    {4303, "KSocketUDP::Receive() Error  \n\t (KSOCKETUDP_RECEIVE)"},
    {4304, "KSocketUDP::JoinMulticastGroup() Error  \n\t (KSOCKETUDP_JOINMULTICASTGROUP)"},
    {4305, "KSocketUDP::JoinMulticastGroup() Error  \n\t IP address must be a class D multicast address. (KSOCKETUDP_JOINMULTICASTGROUP_INVALIDADDRESS)"},
    {4306, "KSocketUDP::LeaveMulticastGroup() Error  \n\t (KSOCKETUDP_LEAVEMULTICASTGROUP)"},
    {4307, "KSocketUDP::LeaveMulticastGroup() Error  \n\t IP address must be a class D multicast address. (KSOCKETUDP_LEAVEMULTICASTGROUP_INVALIDADDRESS)"},
    {4308, "KSocketUDP::JoinMulticastGroup() Error  \n\t Gateway not found. (KSOCKETUDP_JOINMULTICASTGROUP_GATEWAY)"},
    {4309, "KSocketUDP::SendToCurrentInterface() Error  \n\t (KSOCKETUDP_SENDTOCURRENTINTERFACE)"},
    {4310, "KSocketUDP::SendToAllInterfaces() Error  \n\t (KSOCKETUDP_SENDTOALLINTERFACES)"},
    {1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"},
    {15026, "KMessage::GenerateEvent(): Error   \n \t the OstrelHelperProxy is not a valid issuer of this event\n \t (KMESSAGE_OSTRELHELPERPROXY_IS_INVALID_SOURCE)"},
    {15027, "KMessage::ReactToEvent(): Error  \n \t the OstrelHelperProxy is not the valid destination of this message  \n \t (KMESSAGE_OSTRELHELPERPROXY_IS_INVALID_DESTINATION)."},
    {15040, "KMessage::GenerateEvent(): Error   \n \t a CorvexTCPConnectionClient is not a valid issuer of this event\n \t (KMESSAGE_CORVEXTCPCONNECTIONCLIENT_IS_INVALID_SOURCE)"},
    {15041, "KMessage::ReactToEvent(): Error   \n \t a CorvexTCPConnectionClient is not a valid destination of this event\n \t (KMESSAGE_CORVEXTCPCONNECTIONCLIENT_IS_INVALID_DESTINATION)"},
    {15064, "KMessage::GenerateEvent(): Error \n\t Sender is not a valid issuer of this event\n \t (KMESSAGE_INVALID_SOURCE)"},
    {15065, "KMessage::GenerateEvent(): Error \n\t Recipient is not a valid destination of this event\n \t (KMESSAGE_INVALID_DESTINATION)"},
    // Socket errors: empty descriptions, and those the system meets most.
    {4000, "Socket error  \n\t  (VELA_EINTR)"},
    {4051, "Socket error  \n\t  (VELA_EWOULDBLOCK)"},
    {4010, "Socket error  \n\t Message too long. (VELA_EMSGSIZE)"},
    {4020, "Socket error  \n\t Network is down. Communication services indicate that the network or the remote host is down. (VELA_ENETDOWN)"},
    {4021, "Socket error  \n\t Network is unreachable. (VELA_ENETUNREACH)"},
    {4024, "Socket error  \n\t Connection reset by peer. The remote peer forced the session to be closed. (VELA_ECONNRESET)"},
    {4030, "Socket error  \n\t Timeout connecting internet domain socket. Remote host down or network losing transmissions. (VELA_ETIMEDOUT)"},
    {4031, "Socket error  \n\t Connection refused. (VELA_ECONNREFUSED)"},
    {4034, "Socket error  \n\t No route to host. Network or host is unknown. (VELA_EHOSTUNREACH)"},
    {4048, "Socket error  \n\t Unknown socket error. (VELA_SOMESOCKETERROR)"},
    {4052, "Socket error  \n\t Broken pipe. (VELA_EPIPE)"},
    // The refused oversized frame has no text of its own.
    {2117, "Undocumented error code"},
};

// Walks the table once and looks up each code on its own. A mismatch is reported with EXPECT, not
// ASSERT, so the loop goes on and a single run lists the rows that differ instead of stopping at
// the first. The test knows only the codes in the table: a text registered under a code without a
// row is not compared with anything, so a new code needs a new row to be covered. The last row,
// 2117, passes only while that code resolves to the default text; giving it a text of its own
// means changing the row too.
TEST(CorvexErrorTexts, EveryCodeResolvesToExactlyItsText) {
  // Bound as a const reference, so the lookups go to the shared instance itself and not to a copy,
  // and the test can't register or alter texts while it checks them. Nothing is registered here
  // first: the texts have to be in place by the time GetInstance returns.
  const KErrorMap& map = KErrorMap::GetInstance();
  // The code is streamed after the comparison because many texts differ only in a few words; with
  // it, a failure names its row directly. EXPECT_EQ compares contents when at least one side is a
  // string object, whereas two plain char pointers would be compared by address, which matters if
  // the return type of GetErrorText is ever changed.
  for (const CodeText& row : kTexts) EXPECT_EQ(map.GetErrorText(row.code), row.text) << row.code;
}

}  // namespace
