// Who owns a channel's name: a channel whose owner lives, in this process or another,
// is never replaced nor removed by a second maker; one left by a process that ended is
// replaced; with LOCALISER_ROOT set, the names are those of that root only.
#include <gtest/gtest.h>

#include <mqueue.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Ipc/IpcChannel.h"
#include "tests/support/Child.h"
#include "tests/support/ProcessLimits.h"
#include "tests/support/QueueBudget.h"
#include "tests/support/TempRoot.h"

namespace {

using Platform::IpcCloseChannel;
using Platform::IpcCreateChannel;
using Platform::IpcOpenChannel;
using Platform::IpcReadChannel;
using Platform::IpcWriteChannel;
using Platform::kIpcInvalidHandle;

std::string UniqueName(const char* stem) {
  static int counter = 0;
  return std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The code of the next record of an own channel, waiting for it up to a guard against
// hangs (not a timing check); 0 when none came.
uint32_t NextCode(uint32_t handle) {
  std::vector<char> buffer(Platform::kIpcRecordSize);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    uint32_t size = 0;
    if (IpcReadChannel(buffer.data(), buffer.size(), handle, &size) == 0) {
      uint32_t code = 0;
      for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
      return code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// Writes one record with no data to the channel of the name; the write's result.
int32_t SendCode(const std::string& name, uint32_t code) {
  uint32_t handle = kIpcInvalidHandle;
  const int32_t opened = IpcOpenChannel(name, &handle);
  if (opened != 0) return opened;
  const int32_t written = IpcWriteChannel(handle, nullptr, 0, code);
  EXPECT_EQ(IpcCloseChannel(handle), 0);
  return written;
}

int32_t Create(const std::string& name, uint32_t& handle) { return IpcCreateChannel(name, &handle); }

TEST(IpcChannelOwnerTest, ASecondMakerInThisProcessIsRefusedAndTheOwnersChannelStays) {
  const std::string name = UniqueName("Owned");
  uint32_t owner = kIpcInvalidHandle;
  ASSERT_EQ(Create(name, owner), 0);

  uint32_t second = 0;
  EXPECT_EQ(Create(name, second), EADDRINUSE);
  EXPECT_EQ(second, kIpcInvalidHandle);
  // The name still leads to the owner's queue.
  ASSERT_EQ(SendCode(name, 41), 0);
  EXPECT_EQ(NextCode(owner), 41u);

  // Once the owner closes, the name is free for the next maker.
  ASSERT_EQ(IpcCloseChannel(owner), 0);
  EXPECT_EQ(SendCode(name, 42), ENOENT);
  ASSERT_EQ(Create(name, second), 0);
  EXPECT_EQ(IpcCloseChannel(second), 0);
}

// A child process holds the channel until the parent has tried to make it and written
// to it; the child's exit status tells whether the parent's record reached it.
TEST(IpcChannelOwnerTest, AChannelOfAnotherLiveProcessIsNeitherReplacedNorRemoved) {
  const std::string name = UniqueName("Held");
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint32_t handle = kIpcInvalidHandle;
    const bool made = IpcCreateChannel(name, &handle) == 0;
    char byte = made ? 'r' : 'f';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(done[0], &byte, 1);  // the parent has written its record
    const bool received = made && NextCode(handle) == 43;
    if (made) (void)IpcCloseChannel(handle);
    ::_exit(received ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'r') << "the child could not make its channel";

  uint32_t second = 0;
  EXPECT_EQ(Create(name, second), EADDRINUSE);
  EXPECT_EQ(SendCode(name, 43), 0);
  byte = 'd';
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the record did not reach the owner";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  // The child closed its channel: nothing of it is left.
  EXPECT_EQ(SendCode(name, 44), ENOENT);
}

// Processes that make the same channel at the same moment, each finding the others'
// queues half made: exactly one of them owns the channel, every other is refused, and
// the name leads to the owner's queue. Several rounds, each with a name of its own.
TEST(IpcChannelOwnerTest, MakersAtTheSameMomentLeaveExactlyOneOwner) {
  constexpr int kMakers = 4;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string name = UniqueName("Raced");
    int go[2], results[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> makers;
    for (int m = 0; m < kMakers; ++m) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(go[1]);
        ::close(done[1]);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // all start when the parent closes its end
        uint32_t handle = kIpcInvalidHandle;
        const int32_t made = test_support::CreateChannelWithinBudget(name, &handle);
        (void)!::write(results[1], &made, sizeof made);
        (void)!::read(done[0], &byte, 1);  // the parent has written to the owner
        const bool received = made != 0 || NextCode(handle) == 48;
        if (made == 0) (void)IpcCloseChannel(handle);
        ::_exit(received ? 0 : 1);
      }
      makers.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(results[1]);
    ::close(done[0]);
    int owners = 0;
    for (int m = 0; m < kMakers; ++m) {
      int32_t made = -1;
      ASSERT_EQ(::read(results[0], &made, sizeof made), static_cast<ssize_t>(sizeof made));
      if (made == 0) {
        ++owners;
      } else {
        EXPECT_EQ(made, EADDRINUSE) << std::strerror(made);
      }
    }
    EXPECT_EQ(owners, 1);
    EXPECT_EQ(SendCode(name, 48), 0);
    ::close(done[1]);
    ::close(results[0]);
    for (const pid_t maker : makers) {
      int status = 0;
      ASSERT_EQ(::waitpid(maker, &status, 0), maker);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner's channel lost the record";
    }
    EXPECT_EQ(SendCode(name, 49), ENOENT) << "nothing is left under the name";
  }
}

TEST(IpcChannelOwnerTest, AChannelLeftByAProcessThatEndedIsReplaced) {
  const std::string name = UniqueName("Left");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Made, written to and left behind without closing: its owner ends here.
    uint32_t handle = kIpcInvalidHandle;
    const bool made = IpcCreateChannel(name, &handle) == 0 && SendCode(name, 45) == 0;
    ::_exit(made ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  uint32_t replacement = kIpcInvalidHandle;
  ASSERT_EQ(Create(name, replacement), 0);
  uint32_t waiting = 1;
  EXPECT_EQ(Platform::IpcGetNumberOfMessages(replacement, &waiting), 0);
  EXPECT_EQ(waiting, 0u) << "the ended owner's queue was kept";
  EXPECT_EQ(IpcCloseChannel(replacement), 0);
}

TEST(IpcChannelOwnerTest, UnderADataRootTheNamesAreThatRootsOwn) {
  const std::string plain = Platform::IpcQueueName("Sextant");
  EXPECT_EQ(plain.rfind("/localiser-" + std::to_string(::geteuid()) + "-", 0), 0u) << plain;

  const std::string name = UniqueName("Rooted");
  uint32_t first = kIpcInvalidHandle;
  std::string firstQueue;
  {
    test_support::TempRoot root("ipc-root-a");
    firstQueue = Platform::IpcQueueName(name);
    EXPECT_NE(firstQueue, "/localiser-" + std::to_string(::geteuid()) + "-" + name);
    ASSERT_EQ(Create(name, first), 0);
    EXPECT_EQ(SendCode(name, 46), 0);
  }
  {
    // Another root neither sees the first root's channel nor is kept from its own.
    test_support::TempRoot root("ipc-root-b");
    EXPECT_NE(Platform::IpcQueueName(name), firstQueue);
    EXPECT_EQ(SendCode(name, 47), ENOENT);
    uint32_t second = kIpcInvalidHandle;
    ASSERT_EQ(Create(name, second), 0);
    EXPECT_EQ(IpcCloseChannel(second), 0);
  }
  EXPECT_EQ(NextCode(first), 46u);
  EXPECT_EQ(IpcCloseChannel(first), 0);
}

// A maker short of descriptors, at each count of free ones up to a few, makes its channel
// or fails as the shortage it is, leaving no queue under the name, and a channel made is
// closed without a descriptor free and still takes its name with it: a queue left there
// would take the user's queue budget until a channel of the name is made again. The
// limit is the process's: run in a child.
void MakeChannelsShortOfDescriptors() {
  for (size_t slots = 0; slots < 8; ++slots) {
    SCOPED_TRACE(std::to_string(slots) + " descriptors free");
    const std::string name = UniqueName("Short");
    uint32_t handle = kIpcInvalidHandle;
    int32_t result = 0;
    {
      const test_support::LoweredLimit lowered(RLIMIT_NOFILE, test_support::LimitLeavingFree(slots));
      result = IpcCreateChannel(name, &handle);
    }
    if (result == 0) {
      // Closed with no descriptor free at all: the one the channel kept checks the name.
      {
        const test_support::LoweredLimit lowered(RLIMIT_NOFILE, test_support::LimitLeavingFree(0));
        EXPECT_EQ(IpcCloseChannel(handle), 0);
      }
      uint32_t writer = kIpcInvalidHandle;
      EXPECT_EQ(IpcOpenChannel(name, &writer), ENOENT) << "the close left the queue under the name";
      if (writer != kIpcInvalidHandle) {
        EXPECT_EQ(IpcCloseChannel(writer), 0);
        ::mq_unlink(Platform::IpcQueueName(name).c_str());
      }
      continue;
    }
    EXPECT_EQ(result, EMFILE);
    uint32_t writer = kIpcInvalidHandle;
    EXPECT_EQ(IpcOpenChannel(name, &writer), ENOENT) << "a queue was left under the name";
    if (writer != kIpcInvalidHandle) {
      EXPECT_EQ(IpcCloseChannel(writer), 0);
      ::mq_unlink(Platform::IpcQueueName(name).c_str());
    }
  }
}

TEST(IpcChannelOwnerTest, AMakerShortOfDescriptorsLeavesNoQueueBehind) {
  if (test_support::SanitizerChecksTypesThroughDescriptors())
    GTEST_SKIP() << "the sanitizer's type checks need descriptors that the limit takes away";
  EXPECT_EQ(test_support::InChild([] {
              MakeChannelsShortOfDescriptors();
              return !::testing::Test::HasFailure();
            }),
            0);
}

}  // namespace
