// The settings messages: the client's block is its text compressed at level 9 behind
// the request id, and a server's block of the same form expands back to the text that
// the settings object reads. A block that does not expand, or claims far more than it
// holds, still leaves a whole message and costs no more memory than its text.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageCorvex.h"
#include "CorvexLib/Settings/CToolbarConfig.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Codec/KCodecZLib.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/ErrorChain.h"

namespace {

using SetSettings = KMessageCorvexClient2CorvexServer_setSettings;
using SendSettings = KMessageCorvexServer2CorvexClient_sendSettings;
using test_support::BodyBytes;
using Bytes = std::vector<uint8_t>;
using test_support::Encoded;

class SettingsMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
};


// A body decoded as the server's settings message.
void DecodeInto(SendSettings& message, const Bytes& body) {
  KValueCursor in(body.data(), body.size());
  ASSERT_EQ(message.Decode(in), 0);
  EXPECT_TRUE(in.Exhausted());
  EXPECT_EQ(message.GetBodyLength(), body.size());
}

std::string Block(const std::string& text) {
  std::string block;
  EXPECT_EQ(KCodecZLib(9).Encode(block, text), 0);
  return block;
}

TEST_F(SettingsMessages, TheClientSendsItsIdThenTheLevelNineBlockAsAText) {
  const std::string text = "<KArchiveXML version=\"2.0\"><A>1</A></KArchiveXML>";
  SetSettings message(0x0304, text);
  EXPECT_EQ(message.GetCompressResult(), 0);
  EXPECT_EQ(message.GetSettings(), text);
  const std::string block = Block(text);
  EXPECT_EQ(message.GetCompressedSettings(), block);
  EXPECT_EQ(Encoded(message), Bytes(BodyBytes().U16(0x0304).Text(block)));
  ASSERT_EQ(text.size(), 49u);
  EXPECT_EQ(block.substr(0, 6), std::string("\x31\x00\x00\x00\x78\xDA", 6)) << "the text's length, level 9";
}

TEST_F(SettingsMessages, ANewSetSettingsCarriesAnEmptyBlock) {
  SetSettings message;
  EXPECT_EQ(Encoded(message), (Bytes{0x00, 0x00, 0x00, 0x00}));
}

TEST_F(SettingsMessages, AnArchivedObjectSentByTheClientReadsBackFromTheServersForm) {
  CToolbarConfig written;
  written.EnableJump = 1;
  written.EnableExit_AL = 2;
  SetSettings sent(11, settings_texts::Written(written));

  SendSettings received;
  DecodeInto(received, Encoded(sent));
  EXPECT_EQ(received.GetValue(), 11);
  EXPECT_EQ(received.GetExpandResult(), 0);
  EXPECT_EQ(received.GetCompressedSettings(), sent.GetCompressedSettings());
  EXPECT_EQ(received.GetSettings(), sent.GetSettings());

  CToolbarConfig read;
  EXPECT_EQ(settings_texts::ReadFrom(received.GetSettings(), read), 0);
  EXPECT_TRUE(read == written);
}

// The whole settings tree as the client sends it and the server sends it back: the
// object read from the received text writes the very text the defaults wrote.
TEST_F(SettingsMessages, DefaultSettingsSentAsSetSettingsReadBackEqualFromSendSettings) {
  CorvexSettings defaults;
  const std::string text = settings_texts::Written(defaults);
  SetSettings sent(2, text);
  ASSERT_EQ(sent.GetCompressResult(), 0);

  SendSettings received;
  DecodeInto(received, Encoded(sent));
  ASSERT_EQ(received.GetSettings(), text);

  CorvexSettings read;
  read.Stylon.ScanButtonMode = defaults.Stylon.ScanButtonMode + 1;
  read.ToolbarConfiguration.EnableExit = 1 - defaults.ToolbarConfiguration.EnableExit;
  ASSERT_EQ(settings_texts::ReadFrom(received.GetSettings(), read), 0);
  EXPECT_EQ(read.Stylon.ScanButtonMode, defaults.Stylon.ScanButtonMode);
  EXPECT_TRUE(read.ToolbarConfiguration == defaults.ToolbarConfiguration);
  EXPECT_EQ(settings_texts::Written(read), text);
}

TEST_F(SettingsMessages, ABlockThatDoesNotExpandStillDecodesWithAnEmptyText) {
  std::string corrupt = Block("<KArchiveXML version=\"2.0\"></KArchiveXML>");
  corrupt[6] = static_cast<char>(corrupt[6] ^ 0x55);
  for (const std::string& block : {corrupt, std::string("\x10\x00\x00\x00" "junk", 8), std::string("ab")}) {
    SendSettings received;
    DecodeInto(received, BodyBytes().U16(3).Text(block));
    EXPECT_EQ(received.GetValue(), 3);
    EXPECT_EQ(received.GetCompressedSettings(), block);
    EXPECT_TRUE(received.GetSettings().empty());
    EXPECT_NE(received.GetExpandResult(), 0);
    EXPECT_EQ(test_support::ErrorCodes(), (std::vector<int32_t>{received.GetExpandResult()}));
  }
}

// The length field is the server's word: a block that claims 64 MiB for a short text
// must not hold that much.
TEST_F(SettingsMessages, ALengthFieldFarBeyondTheStreamCostsOnlyTheText) {
  std::string block = Block("<KArchiveXML/>");
  const uint32_t claimed = KCodecZLib::kMaxDecodedSize;
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(claimed >> (8 * i));
  SendSettings received;
  DecodeInto(received, BodyBytes().U16(1).Text(block));
  EXPECT_EQ(received.GetSettings(), "<KArchiveXML/>");
  EXPECT_LE(received.GetSettings().capacity(), 1u << 20);
}

TEST_F(SettingsMessages, AServerBodyCutShortFailsAndTakesNothing) {
  for (const Bytes& body : {Bytes{0x01}, Bytes{0x01, 0x00, 0x05}, Bytes(BodyBytes().U16(1).U16(9).Raw("abc"))}) {
    SendSettings received;
    KValueCursor in(body.data(), body.size());
    EXPECT_EQ(received.Decode(in), KMessage::kErrorBodyOverrun);
    EXPECT_EQ(in.Remaining(), body.size());
    EXPECT_TRUE(received.GetCompressedSettings().empty());
  }
}

// Random bytes barely compress: 70000 of them make a block no text field can carry.
TEST_F(SettingsMessages, ATextWhoseBlockExceedsATextFieldIsNotEncoded) {
  std::mt19937 random(7);
  std::string text(70000, '\0');
  for (char& c : text) c = static_cast<char>(random());
  SetSettings message(1, text);
  EXPECT_EQ(message.GetCompressResult(), 0);
  ASSERT_GT(message.GetCompressedSettings().size(), 0xFFFFu);
  std::vector<uint8_t> room(message.GetBodyLength());
  KBodyWriter out(room.data(), room.size());
  EXPECT_EQ(message.Encode(out), KMessage::kErrorBodyOverflow);
  EXPECT_EQ(out.Remaining(), room.size());
}

}  // namespace
