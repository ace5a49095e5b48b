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

// What a child of a process with other threads needs to become the program, all made before
// the fork. Such a child may only make calls that take no lock until it execs: another thread
// may have held the allocator's or the environment's lock at the fork, and a copy of a held
// lock is never released, so an allocation or a setenv there can wait for ever. This holds
// the arguments and the whole environment the program gets: the parent's, less the names in
// `unset` and those `env` sets, plus `env`.
class PreparedExec {
 public:
  PreparedExec(std::vector<std::string> args,
               const std::vector<std::pair<std::string, std::string>>& env,
               const std::vector<std::string>& unset)
      : args_(std::move(args)) {
    auto named = [](const std::string& entry, const std::string& name) {
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    };
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool keep = true;
      for (const std::string& name : unset) keep = keep && !named(entry, name);
      for (const auto& pair : env) keep = keep && !named(entry, pair.first);
      if (keep) entries_.push_back(entry);
    }
    for (const auto& [name, value] : env) entries_.push_back(name + "=" + value);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : entries_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }

  // In the child: replaces it with the program, or ends it with exit code 127.
  [[noreturn]] void Run() const {
    execve(argv_[0], argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> entries_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace zirv::test_support
