/*
 * Maps a card kind's name to the functions that describe and install that card. Both the
 * environment strings and the installation find their row through FindKind, so a new row in the
 * table serves the lists, the checks and the installation together. InstallCards goes through the
 * configuration twice, first to check the names and then to install.
 */
#include "platform/board/cards.h"

#include <stdexcept>

#include "platform/devices/gf1.h"
#include "platform/devices/sound_blaster.h"

namespace zirv::platform {

namespace {

// Several kinds share the same functions; these get the whole CardConfig, so they can still tell
// the kinds apart.
struct CardKind {
  const char* name;
  // The environment string for a variable, or empty.
  std::string (*environment)(const CardConfig& card, const std::string& variable);
  void (*install)(Machine& machine, const CardConfig& card);
};

// One row per card kind. The sound card models join here as they are built.
const std::vector<CardKind>& KindTable() {
  static const std::vector<CardKind> table = {
      {"sb", SoundBlasterCardEnvironment, InstallSoundBlaster},
      {"sbpro", SoundBlasterCardEnvironment, InstallSoundBlaster},
      {"sb16", SoundBlasterCardEnvironment, InstallSoundBlaster},
      {"gus", Gf1CardEnvironment, InstallGf1},
      {"gus-pit", Gf1CardEnvironment, InstallGf1},
  };
  return table;
}

// The match is exact and case-sensitive: "sb" is found, "SB" is not. The pointer stays valid
// because the static table is never changed after it is built.
const CardKind* FindKind(const std::string& name) {
  for (const CardKind& kind : KindTable()) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> CardKinds() {
  std::vector<std::string> names;
  for (const CardKind& kind : KindTable()) names.emplace_back(kind.name);
  return names;
}

bool IsCardKind(const std::string& kind) { return FindKind(kind) != nullptr; }

std::string CardKindList() {
  std::string list;
  for (const CardKind& kind : KindTable()) {
    if (!list.empty()) list += ", ";
    list += kind.name;
  }
  return list.empty() ? "none" : list;
}

std::string CardEnvironment(const CardConfig& card, const std::string& name) {
  const CardKind* kind = FindKind(card.kind);
  // An unknown kind and a row without an environment function both give an empty string.
  return kind && kind->environment ? kind->environment(card, name) : std::string();
}

Environment CardsEnvironment(const std::vector<CardConfig>& cards) {
  Environment environment;
  for (const char* name : kCardVariables) {
    for (const CardConfig& card : cards) {
      std::string value = CardEnvironment(card, name);
      if (!value.empty()) {
        environment.emplace_back(name, std::move(value));
        // Leaves only the loop over the cards: with two "sb" cards that both give a BLASTER value,
        // the first one's is kept and the next variable is then tried.
        break;
      }
    }
  }
  return environment;
}

void InstallCards(Machine& machine, const MachineConfig& config) {
  // Every kind is checked before anything is installed, so a bad list leaves no card behind.
  for (const CardConfig& card : config.cards) {
    if (!FindKind(card.kind)) {
      throw std::invalid_argument("unknown sound card kind '" + card.kind +
                                  "' (valid kinds: " + CardKindList() + ")");
    }
  }
  // The result of FindKind is used without a null test, which holds only because the loop above
  // has thrown for any unknown kind.
  for (const CardConfig& card : config.cards) FindKind(card.kind)->install(machine, card);
}

}  // namespace zirv::platform
