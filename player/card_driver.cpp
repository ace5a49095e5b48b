/*
 * Holds the shared card record and driver table, both initially empty.
 */
#include "player/card_driver.h"

namespace zirv::player {

SoundCard soundCard;
CardDriver cardDriver;

}  // namespace zirv::player
