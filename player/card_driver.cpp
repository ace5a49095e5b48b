#include "player/card_driver.h"

namespace zirv::player {

SoundCard soundCard;
CardDriver cardDriver;

void ResetSoundCard() { soundCard = SoundCard{}; }

}  // namespace zirv::player
