// For tests that run a program in a child process: the last step in the child after fork.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace zirv::test_support {

// Sets the environment entries and replaces the child with the program args[0] and its
// arguments; a program that cannot be run ends the child with exit code 127.
[[noreturn]] inline void ExecProgram(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace zirv::test_support
