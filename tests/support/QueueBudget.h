#pragma once
// This user's message-queue budget (RLIMIT_MSGQUEUE: room for about 23 channels) is
// shared by every test program and fuzz replay running at the same time, so making a
// channel may find it used up for a moment: mq_open answers EMFILE (or ENOMEM). What
// only that can refuse is tried again for a while. For tests and fuzz targets; needs
// only the standard library and Platform.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "Platform/Ipc/IpcChannel.h"

namespace test_support {

// A guard against a budget that never frees up, not a timing check.
inline constexpr auto kQueueBudgetPatience = std::chrono::seconds(20);

// Calls `make` (0 or an errno value) again while it answers EMFILE or ENOMEM, for at
// most the patience; its last answer.
template <class Make>
int32_t WithinQueueBudget(Make make) {
  const auto deadline = std::chrono::steady_clock::now() + kQueueBudgetPatience;
  for (;;) {
    const int32_t result = make();
    if ((result != EMFILE && result != ENOMEM) || std::chrono::steady_clock::now() > deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// For a maker that tells no reason (a driver's channel object, which only says whether
// it is initialised), where the budget is all that can refuse it: calls `made` again
// while it answers false, for at most the patience; its last answer.
template <class Made>
bool MadeWithinQueueBudget(Made made) {
  return WithinQueueBudget([&] { return made() ? 0 : EMFILE; }) == 0;
}

// This process's own channel of the name, made within the budget.
inline int32_t CreateChannelWithinBudget(std::string_view name, uint32_t* handle) {
  return WithinQueueBudget([&] { return Platform::IpcCreateChannel(name, handle); });
}

}  // namespace test_support
