// The show waits for its music: scenes end when the song reaches a position, and the song
// moves only when a card plays it. On a PC without the card the program was told to use
// (`--card none -sb`, `--card gus -sb`) nothing ever plays, and the show would wait for ever,
// its captures growing. That is the program's rule and stays; the watch only notices, from
// outside, that the show has begun and no card has made a single sound for a while, and says
// so in one line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/face.h"

namespace zirv::host {

class MusicWatch : public platform::Component, public platform::ClockedDevice {
 public:
  // How long after the first scene began the silence must have lasted; the music starts
  // within a fraction of a second of it on every card.
  static constexpr platform::Ticks kSilence = 3 * platform::kPitHz;

  // `onSilence` is called once, with the line to show, from wherever the machine's time
  // moves; it may throw MachineStopped to end the run there.
  MusicWatch(platform::Machine& machine, std::string line,
             std::function<void(const std::string&)> onSilence);

  // It looks as time moves and never makes an event of its own: a wait of the program's must
  // end at the moments it would end at without the watch.
  platform::Ticks NextEvent() const override { return platform::kNever; }
  void RunEvent(platform::Ticks) override {}
  void CatchUp(platform::Ticks until) override;
  bool fired() const { return fired_; }

 private:
  platform::Machine& machine_;
  std::string line_;
  std::function<void(const std::string&)> onSilence_;
  platform::Ticks next_ = kSilence;
  bool fired_ = false;
};

// The line for a PC on which the program's card does not play: which card the DOS command
// line asks for and which cards the PC has.
std::string MusicWaitLine(const std::vector<std::string>& dosArguments,
                          const std::vector<platform::CardConfig>& cards);

}  // namespace zirv::host
