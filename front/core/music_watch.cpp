/*
 * Compares virtual time with the first scene mark and hands a prepared line to a callback if no
 * audio frame has been emitted by then. The constructor registers the object as a clock, and
 * CatchUp does the looking, with next_ holding the earliest moment worth another look.
 * MusicWaitLine builds the text separately, from the DOS arguments and the card list.
 */
#include "front/core/music_watch.h"

#include <cctype>

namespace zirv::host {

MusicWatch::MusicWatch(platform::Machine& machine, std::string line,
                       std::function<void(const std::string&)> onSilence)
    : machine_(machine), line_(std::move(line)), onSilence_(std::move(onSilence)) {
  machine_.AddClock(this);
}

void MusicWatch::CatchUp(platform::Ticks now) {
  if (fired_ || now < next_) return;
  // This ends the watch unless the branch below sets a new moment, so one emitted frame stops it
  // for good.
  next_ = platform::kNever;
  if (machine_.audioFramesEmitted() > 0) return;  // the music plays: nothing to watch
  const std::vector<platform::SceneMark> marks = platform::SceneMarks(machine_);
  if (marks.empty() || now < marks.front().at + kSilence) {
    // The show has not begun, or not long enough ago: look again a little later.
    next_ = now + platform::kPitHz / 2;
    // A scene begun at 10 s and seen at 10.2 s moves the next look from 10.7 s to 13 s.
    if (!marks.empty()) next_ = std::max(next_, marks.front().at + kSilence);
    return;
  }
  // Set before the call, because the callback may throw and must not run twice.
  fired_ = true;
  onSilence_(line_);
}

std::string MusicWaitLine(const std::vector<std::string>& dosArguments,
                          const std::vector<platform::CardConfig>& cards) {
  std::string cardList;
  for (const platform::CardConfig& card : cards) {
    cardList += (cardList.empty() ? "" : ",") + card.kind;
  }
  if (cardList.empty()) cardList = "none";
  std::string wanted = "the card it chose";
  if (!dosArguments.empty()) {
    std::string upper;
    for (char c : dosArguments.front()) upper += char(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "-SB") wanted = "a Sound Blaster (" + dosArguments.front() + ")";
    if (upper == "-GUS") wanted = "a Gravis UltraSound (" + dosArguments.front() + ")";
  }
  return "the show waits for its music, and no card plays it: the program was told to use " +
         wanted + ", and the PC has --card " + cardList;
}

}  // namespace zirv::host
