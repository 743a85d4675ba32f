#pragma once
// Other processes: which are running and what program they run, and starting a
// program without a shell.
#include <string>
#include <vector>

namespace Platform {

// The ids of the processes running now, in no particular order; empty (errno set)
// when the list cannot be read.
std::vector<int> ListProcessIds();

// The file name (without folder) of the program the process runs. "" when it cannot
// be had: the process has ended or is a zombie, is a kernel thread, or belongs to a
// user whose processes this one may not inspect.
std::string ProcessProgramName(int pid);

// Starts the program at `path` with the argument vector {path, arguments...}: no shell
// reads anything, the environment and the current folder are the caller's, and no
// descriptor beyond standard input, output and error is handed on. The caller does not
// wait: the child is reaped when it ends, so an ended child never lingers as a zombie.
// 0 and the child's id, or the errno value of the failure (also when the program
// cannot be run).
[[nodiscard]] int StartProgram(const std::string& path, const std::vector<std::string>& arguments, int& pid);

// Runs the program at `path` in place of this one, with the argument vector {path,
// arguments...} and this process's environment: no shell reads anything. Answers only
// when that fails, with the errno value.
[[nodiscard]] int ReplaceProgram(const std::string& path, const std::vector<std::string>& arguments);

// Whether a process of that id exists, a zombie included (it exists until reaped).
bool ProcessExists(int pid);

// Ends the process at once (it cannot refuse); 0 or the errno value.
[[nodiscard]] int TerminateProcess(int pid);

int CurrentProcessId();

}  // namespace Platform
