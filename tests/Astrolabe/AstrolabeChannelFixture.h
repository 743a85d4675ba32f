#pragma once
// Astrolabe's driver with its channel, owned as the COM class owns them, and a control
// panel on the other end: the records a panel sends reach the driver's answers on the
// channel's thread, and what those raise is kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Astrolabe/Com/OptotrakIpcCommands.h"
#include "DeviceDriver/DriversIpc.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/ChannelErrorLog.h"
#include "tests/support/IpcClient.h"
#include "tests/support/QueueBudget.h"

namespace astrolabe_test {

class AstrolabeChannelFixture : public AstrolabeDriverFixture {
 protected:
  class ChannelOwner : public Zelto::DriversIpcLib::DriversIpcSupplement {
   public:
    explicit ChannelOwner(MOptotrakDriver& driver) : m_commands(MakeOptotrakChannelCommands(driver, this)) {}
    void HandleCommand(uint32_t code, const std::string& text) override { m_commands->HandleCommand(code, text); }

   private:
    std::unique_ptr<ShellChannelCommands> m_commands;
  };

  void TearDown() override {
    // The channel's thread calls into the driver: it goes first.
    channel.reset();
    owner.reset();
    panel.reset();
    AstrolabeDriverFixture::TearDown();
  }

  // After MakeDriver: the driver's channel and a panel connected to it (not announced).
  void OpenChannel() {
    const std::string name = test_support::UniqueName("optotrak");
    owner = std::make_unique<ChannelOwner>(*driver);
    ASSERT_TRUE(test_support::MadeWithinQueueBudget([&] {
      channel = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(owner.get(), MString(Platform::Utf8ToUtf16(name)),
                                                                    &channelErrors);
      return channel->IsInitialized();
    }));
    panel = std::make_unique<test_support::Client>(test_support::UniqueName("panel"));
    ASSERT_EQ(panel->Created(), 0);
    ASSERT_TRUE(panel->Connect(name));
  }

  // The root codes the channel's owner raised, with their parameters.
  std::vector<std::string> ChannelErrors() { return channelErrors.Errors(); }
  bool ChannelErrorCame(const std::string& described) {
    return test_support::Eventually([&] {
      for (const std::string& error : ChannelErrors())
        if (error == described) return true;
      return false;
    });
  }

  test_support::ChannelErrorLog channelErrors;
  std::unique_ptr<ChannelOwner> owner;
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> channel;
  std::unique_ptr<test_support::Client> panel;
};

}  // namespace astrolabe_test
