// Runs the real zirv for a whole-program test and reads what it leaves: the exit code, the
// console (stdout), stderr, the --report file and the files on its drive C.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/exec_program.h"

namespace zirv::whole_test {

inline std::string ZirvBinary() { return std::string(ZIRV_BINARY_DIR) + "/intro/zirv"; }
inline bool ZirvBuilt() { return std::filesystem::exists(ZirvBinary()); }

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own under the temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirv-whole-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = name.data();
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One begun scene as the report lists it.
struct Scene {
  int scene = 0;
  double seconds = 0;
  uint64_t frame = 0;
  int orderPos = 0;
  int patternRow = 0;
};

// The parts of the --report JSON the tests look at.
struct Report {
  bool read = false;
  int exitCode = -1;
  bool stopped = false;
  double virtualSeconds = 0;
  uint64_t biosTicks = 0;
  std::map<int, std::string> vectors;
  uint64_t timerDivisor = 0;
  int picMaster = -1, picSlave = -1;  // the interrupt controllers' masks at power-off
  uint64_t frames = 0;
  uint64_t audioFrames = 0;
  std::vector<std::string> driveC;
  std::vector<Scene> scenes;
};

// The number after "key": in `json` (searching from `from`), or -1.
inline double JsonNumber(const std::string& json, const std::string& key, size_t from = 0) {
  const std::string tag = "\"" + key + "\": ";
  const size_t at = json.find(tag, from);
  if (at == std::string::npos) return -1;
  return std::strtod(json.c_str() + at + tag.size(), nullptr);
}

// The quoted strings between `open` and the first `close` after it.
inline std::vector<std::string> QuotedStrings(const std::string& json, const std::string& open,
                                              char close) {
  std::vector<std::string> found;
  size_t at = json.find(open);
  if (at == std::string::npos) return found;
  at += open.size();
  const size_t end = json.find(close, at);
  while (at < end) {
    const size_t begin = json.find('"', at);
    if (begin >= end) break;
    const size_t finish = json.find('"', begin + 1);
    found.push_back(json.substr(begin + 1, finish - begin - 1));
    at = finish + 1;
  }
  return found;
}

inline Report ParseReport(const std::string& json) {
  Report r;
  if (json.empty()) return r;
  r.read = true;
  r.exitCode = int(JsonNumber(json, "exitCode"));
  r.stopped = json.find("\"stopped\":") != std::string::npos;
  r.virtualSeconds = JsonNumber(json, "virtualSeconds");
  r.biosTicks = uint64_t(JsonNumber(json, "biosTicks"));
  r.frames = uint64_t(JsonNumber(json, "frames"));
  r.audioFrames = uint64_t(JsonNumber(json, "audioFrames"));
  r.timerDivisor = uint64_t(JsonNumber(json, "divisor", json.find("\"timer0\"")));
  r.picMaster = int(JsonNumber(json, "master", json.find("\"picMask\"")));
  r.picSlave = int(JsonNumber(json, "slave", json.find("\"picMask\"")));
  // "number": "name" pairs.
  const std::vector<std::string> vectors = QuotedStrings(json, "\"vectors\": {", '}');
  for (size_t i = 0; i + 1 < vectors.size(); i += 2)
    r.vectors[std::stoi(vectors[i])] = vectors[i + 1];
  r.driveC = QuotedStrings(json, "\"driveC\": [", ']');
  for (size_t at = json.find("{\"scene\": "); at != std::string::npos;
       at = json.find("{\"scene\": ", at + 1)) {
    Scene s;
    s.scene = int(JsonNumber(json, "scene", at));
    s.seconds = JsonNumber(json, "seconds", at);
    s.frame = uint64_t(JsonNumber(json, "frame", at));
    s.orderPos = int(JsonNumber(json, "orderPos", at));
    s.patternRow = int(JsonNumber(json, "patternRow", at));
    r.scenes.push_back(s);
  }
  return r;
}

struct RunResult {
  int exitCode = -1;  // -1: killed at the deadline or ended by a signal
  int signal = 0;     // the signal that ended zirv by itself, 0 for none
  bool timedOut = false;
  std::string out;
  std::string err;
  std::string reportText;
  Report report;
  std::vector<std::string> driveCFiles;  // what the host folder holds afterwards
};

// Runs zirv headless with its own drive C (`driveC`, made if missing) and a report next to
// it in `folder`; stdin is /dev/null and the host's BLASTER and ULTRASND are not passed on,
// so only the cards of the command line describe themselves, unless `environment` sets them
// (which then stand in the DOS environment in place of the cards' own). `arguments` are
// zirv's options followed by the DOS command line.
inline RunResult RunZirv(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::filesystem::path& driveC,
                         double deadlineSeconds = 300,
                         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  std::filesystem::create_directories(driveC);
  const std::filesystem::path report = folder / "report.json";
  const std::filesystem::path out = folder / "stdout.txt";
  const std::filesystem::path err = folder / "stderr.txt";
  std::filesystem::remove(report);
  std::vector<std::string> args = {ZirvBinary(),    "--headless", "--drive-c",
                                   driveC.string(), "--report",   report.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());

  // Tests run shows side by side from threads, so the child only opens, duplicates and execs.
  const test_support::PreparedExec program(args, environment, {"BLASTER", "ULTRASND"});
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    program.Run();
  }
  RunResult result;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  result.reportText = ReadFile(report);
  result.report = ParseReport(result.reportText);
  for (const auto& entry : std::filesystem::directory_iterator(driveC)) {
    result.driveCFiles.push_back(entry.path().filename().string());
  }
  return result;
}

// The card kinds this build of zirv has, from the last line of --help.
inline std::vector<std::string> BuiltCardKinds() {
  static const std::vector<std::string> kinds = [] {
    TempFolder folder;
    const std::string command = "'" + ZirvBinary() + "' --help > '" +
                                (folder.path() / "help.txt").string() + "' 2>/dev/null";
    std::vector<std::string> found;
    if (std::system(command.c_str()) != 0) return found;
    const std::string help = ReadFile(folder.path() / "help.txt");
    const size_t at = help.find("card kinds: ");
    if (at == std::string::npos) return found;
    std::stringstream list(help.substr(at + 12, help.find('\n', at) - at - 12));
    std::string kind;
    while (std::getline(list, kind, ',')) {
      kind.erase(0, kind.find_first_not_of(' '));
      found.push_back(kind);
    }
    return found;
  }();
  return kinds;
}

inline bool CardKindBuilt(const std::string& kind) {
  for (const std::string& k : BuiltCardKinds()) {
    if (k == kind) return true;
  }
  return false;
}

// The card kinds a command line names in its --card options.
inline std::vector<std::string> CardKindsOf(const std::vector<std::string>& arguments) {
  std::vector<std::string> kinds;
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] != "--card") continue;
    std::stringstream list(arguments[i + 1]);
    std::string one;
    while (std::getline(list, one, '+')) {
      one = one.substr(0, one.find(':'));
      if (one != "none") kinds.push_back(one);
    }
  }
  return kinds;
}

inline std::string LastLine(const std::string& text) {
  std::string body = text;
  if (!body.empty() && body.back() == '\n') body.pop_back();
  const size_t at = body.rfind('\n');
  return at == std::string::npos ? body : body.substr(at + 1);
}

}  // namespace zirv::whole_test
