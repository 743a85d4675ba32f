#pragma once
// Internal to Platform/Process: the one way this folder starts a program.
#include <string>
#include <vector>

namespace Platform {

// posix_spawn of `path` with argv {path, arguments...}: no shell, no descriptor beyond
// standard input, output and error handed on, no blocked or ignored signals inherited.
// 0 and the child's id, or the errno value. Nobody reaps the child here.
int SpawnUnreaped(const std::string& path, const std::vector<std::string>& arguments, int& pid);

// Reaps the child on a detached thread once it ends.
void ReapWhenEnded(int pid);

}  // namespace Platform
