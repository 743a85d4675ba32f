#pragma once
// Links beside loopback, made with the system's `ip` program inside the private network
// namespace of the test run (scripts/netns-run), for tests that need the interfaces a
// real site has: one without multicast, one without carrier. Each link goes again with
// its owner. Never use outside that namespace: the links would be the machine's.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PrivateNetwork.h"

extern char** environ;

namespace test_support {

// Reaps the child, waiting at most `limitMs`; one still running then is killed and
// reaped. True when it exited by itself with status 0.
inline bool ReapWithin(pid_t pid, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  int status = 0;
  for (;;) {
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (reaped < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// Runs `ip` with the arguments, its output left to the test's; true when it exited 0
// within 10 s (a hung one is killed).
inline bool RunIp(const std::vector<std::string>& arguments) {
  static const std::string program = [] {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
      if (std::filesystem::exists(path)) return std::string(path);
    return std::string();
  }();
  if (program.empty() || !InPrivateNetwork()) return false;
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  return ReapWithin(pid, 10000);
}

// A veth pair: `name`, up and holding `address`/32, and its peer `name`p. Without
// `multicast` the link lacks the multicast flag; without `carrier` the peer stays down,
// so the link is up but not running; without `up` the link itself stays down.
class VethLink {
 public:
  VethLink(std::string name, const std::string& address, bool multicast, bool carrier, bool up = true)
      : m_name(std::move(name)) {
    const std::string peer = m_name + "p";
    m_made = RunIp({"link", "add", m_name, "type", "veth", "peer", "name", peer}) &&
             RunIp({"link", "set", m_name, "multicast", multicast ? "on" : "off"}) &&
             RunIp({"addr", "add", address + "/32", "dev", m_name}) && (!up || RunIp({"link", "set", m_name, "up"})) &&
             (!carrier || RunIp({"link", "set", peer, "up"}));
  }
  ~VethLink() { (void)RunIp({"link", "del", m_name}); }
  VethLink(const VethLink&) = delete;
  VethLink& operator=(const VethLink&) = delete;

  bool Made() const { return m_made; }

 private:
  std::string m_name;
  bool m_made = false;
};

}  // namespace test_support
