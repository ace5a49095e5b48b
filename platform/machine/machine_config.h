// What a virtual PC is built with: memory sizes, drivers, cards, drive C, the DOS command line
// and environment. Filled from the command line by the host, or directly by tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zirv::platform {

// One sound card of the virtual PC: a kind ("sb", "sbpro", "sb16", "gus", "gus-pit") and the
// settings that override the kind's defaults (port, irq, dma, hdma).
struct CardConfig {
  std::string kind;
  std::map<std::string, uint32_t> settings;
};

// DOS environment variables as name and value, in order.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct MachineConfig {
  uint32_t conventionalKb = 640;
  bool xms = true;
  uint32_t xmsKb = 8192;
  bool ems = true;
  uint32_t emsKb = 4096;
  std::vector<CardConfig> cards;

  // The folder that stands for drive C. Empty: a private per-user folder is made.
  std::string driveC;
  // The DOS command line, split into arguments as DOS programs see them.
  std::vector<std::string> dosArguments;
  // The DOS environment, in order. Built by the host from the cards and the host environment.
  Environment environment;
};

}  // namespace zirv::platform
