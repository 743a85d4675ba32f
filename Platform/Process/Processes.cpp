/*
 * Reads facts about other processes out of /proc, and starts, replaces or kills programs through
 * system calls. StartProgram is SpawnUnreaped followed by ReapWhenEnded; a caller of SpawnUnreaped
 * alone still has the child to reap. Spawning and replacing share ArgumentVector, whose pointers
 * hold only while the caller's strings do. Starting and killing report errno values, while the
 * /proc readers answer a failure with an empty result.
 */
#include "Platform/Process/Processes.h"
#include "Platform/Process/Spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

extern char** environ;

namespace Platform {

namespace {

std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  char buffer[512];
  for (;;) {
    // Reads in pieces until end of file. EINTR is retried, any other error ends the loop with the
    // text so far, and the loop stops once more than 4096 bytes are held.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > 4096) break;
  }
  close(fd);
  return text;
}

// The state letter of /proc/<pid>/stat: after the last ')' (the command may hold one).
bool IsZombie(int pid) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  // In "7 (a) b) Z 1" the last ')' is followed by a space and then the letter, hence + 2. A
  // process that has gone gives empty text and so counts as no zombie.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string ReadLink(const std::string& link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // readlink cuts a long target without saying so, so a completely filled buffer may hold a cut
    // path: only a shorter answer is taken, otherwise the buffer doubles, up to 1 MiB.
    if (static_cast<size_t>(length) < buffer.size()) return buffer.substr(0, static_cast<size_t>(length));
    if (buffer.size() >= (size_t{1} << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// Owns the two spawn objects. The first failing call leaves its number in error and the later
// steps are skipped; the two flags tell the destructor which objects were really initialised.
// Copying is barred because two destructors would destroy the same objects.
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool haveAttributes = false;
  bool haveActions = false;
  int error = 0;

  SpawnAttributes() {
    error = posix_spawnattr_init(&attributes);
    haveAttributes = error == 0;
    if (error == 0) error = posix_spawn_file_actions_init(&actions);
    haveActions = haveAttributes && error == 0;
    // The child starts with no blocked signals and no ignored ones, whatever this
    // process or the calling thread has set up for itself.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Closes descriptors from 3 upwards in the child, even those opened without close-on-exec.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  }
  ~SpawnAttributes() {
    if (haveActions) posix_spawn_file_actions_destroy(&actions);
    if (haveAttributes) posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// {path, arguments..., null}, pointing into the caller's strings.
std::vector<char*> ArgumentVector(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  // The casts only satisfy the char* interface of the exec family, which does not write to the
  // strings.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::vector<int> ListProcessIds() {
  std::vector<int> ids;
  DIR* folder = opendir("/proc");
  if (folder == nullptr) return ids;
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    int pid = 0;
    bool digits = true;
    for (const char* p = name; *p != '\0'; ++p) {
      // Testing before the multiplication keeps pid within nine digits, so it cannot overflow: at
      // the tenth digit of 1234567890 pid is 123456789 and the name is refused.
      if (*p < '0' || *p > '9' || pid > 99999999) {
        digits = false;
        break;
      }
      pid = pid * 10 + (*p - '0');
    }
    if (digits) ids.push_back(pid);
  }
  closedir(folder);
  return ids;
}

std::string ProcessProgramName(int pid) {
  if (pid <= 0 || IsZombie(pid)) return std::string();
  const std::string target = ReadLink("/proc/" + std::to_string(pid) + "/exe");
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

void ReapWhenEnded(int pid) {
  try {
    // pid is captured by value because the thread outlives this call. It blocks in waitpid until
    // the child ends.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by nobody and stays a zombie after it
    // ends, which the process list skips.
  }
}

int SpawnUnreaped(const std::string& path, const std::vector<std::string>& arguments, int& pid) {
  pid = 0;
  std::vector<char*> argv = ArgumentVector(path, arguments);

  SpawnAttributes spawn;
  if (spawn.error != 0) return spawn.error;
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno.
  const int error = posix_spawn(&child, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
  if (error != 0) return error;
  pid = child;
  return 0;
}

int StartProgram(const std::string& path, const std::vector<std::string>& arguments, int& pid) {
  const int error = SpawnUnreaped(path, arguments, pid);
  // Only after success: pid is 0 on failure, and waitpid(0) would wait for any child in the
  // caller's process group.
  if (error == 0) ReapWhenEnded(pid);
  return error;
}

int ReplaceProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = ArgumentVector(path, arguments);
  execve(path.c_str(), argv.data(), environ);
  // Reached only when execve failed. Unlike a spawned child, the new program keeps ignored
  // signals, blocked signals and descriptors not marked close-on-exec.
  return errno;
}

// Signal 0 sends nothing and only checks. EPERM means the process is there but may not be
// signalled.
bool ProcessExists(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

int TerminateProcess(int pid) {
  // kill gives 0 and negative ids a wider meaning: 0 would strike this process's own group.
  if (pid <= 0) return EINVAL;
  return kill(pid, SIGKILL) == 0 ? 0 : errno;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace Platform
