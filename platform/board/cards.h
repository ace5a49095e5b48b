// The sound cards a virtual PC can be built with. Each kind has one row in a table: its name,
// the DOS environment string that describes it (BLASTER or ULTRASND) and how it is installed
// on the machine.
#pragma once

#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/machine_config.h"

namespace zirv::platform {

// Installs every card of the configuration. An unknown kind throws std::invalid_argument
// whose message lists the valid kinds.
void InstallCards(Machine& machine, const MachineConfig& config);

// The kinds this build knows, in table order.
std::vector<std::string> CardKinds();
bool IsCardKind(const std::string& kind);
// The kinds for messages: "sb, sb16, ..." or "none" when there are none.
std::string CardKindList();

// The value of the environment variable `name` (BLASTER or ULTRASND) that describes the
// card, or empty when the card is not described by that variable or its kind is unknown.
std::string CardEnvironment(const CardConfig& card, const std::string& name);

// The variables that describe sound cards, in the order the DOS environment holds them.
inline constexpr const char* kCardVariables[] = {"BLASTER", "ULTRASND"};

// The cards' settings strings for the DOS environment: each of kCardVariables that one of
// `cards` is described by, with the value of the first such card. A card whose settings its
// kind cannot take throws std::invalid_argument (CardEnvironment).
Environment CardsEnvironment(const std::vector<CardConfig>& cards);

}  // namespace zirv::platform
