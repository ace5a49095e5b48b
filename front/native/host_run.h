// Running zirv: parse the command line, power the virtual PC on with its sinks and key
// sources, run the program, power off and write the report.
#pragma once

#include <memory>
#include <string>

#include "front/core/inspector_snapshot.h"
#include "front/core/options.h"
#include "front/core/start_point.h"
#include "front/native/progress_bar.h"
#include "platform/face.h"

namespace zirv::host {

// A live front end (window, speakers, wall-clock pacing). Built by the SDL layer.
class LiveHost {
 public:
  virtual ~LiveHost() = default;
  // Attaches to the powered-on machine (frame and audio sinks, host clock, key sources).
  virtual bool Attach(platform::Machine& machine, std::string& error) = 0;
  // Called when the machine powers off.
  virtual void Detach() = 0;
  // Shows nothing before `start`: the machine runs there unpaced, with no sound.
  virtual void StartAt(const StartPoint& start) = 0;
  // A seek back re-runs the show from power-on, which captures of the live run cannot follow.
  virtual void ForbidSeekBack(const std::string& why) = 0;
  // A line the viewer must see (the show waits for music that never plays): in the window's
  // title, until the show ends.
  virtual void Say(const std::string& line) = 0;
  // Where its inspector reads the program, when it has one.
  virtual void Inspect(const InspectorSource&) {}
  // The program waits for a key (the card question): the window shows the program's text
  // screen and takes the key there, while virtual time goes on. Called at every look of the
  // program's key wait.
  virtual void AwaitKey() = 0;
  // A key the person typed on the terminal for the program, named as --press names it:
  // pressed at the next moment and logged as a key of the window is.
  virtual void TypedKey(const std::string& name) = 0;
};

using LiveHostFactory = std::unique_ptr<LiveHost> (*)(const HostOptions& options);
// The executable registers its live front end here when it has one.
void SetLiveHostFactory(LiveHostFactory factory);

// Where the song stands, for the progress line of headless runs. The executable, which knows
// the player, tells the host.
void SetSongPositionSource(SongPositionSource source);

// Where the live window's inspector reads the program's records. The executable, which knows
// the player and the sound drivers, tells the host.
void SetInspectorSource(const InspectorSource& source);

// How many scenes the program's show has (numbered from 1), so that a --start at a scene it
// does not have is refused before the PC starts. 0: not known.
void SetSceneCount(int count);

// The file the program writes into drive C and deletes again ("c:\\$$zirv$$.mod"): when a
// folder named by --drive-c holds a file of that name (in any case), which the program will
// replace and then delete, the run says so before it starts.
void SetProgramDriveCFile(std::string_view dosPath);

// The whole run; gives the process exit code.
int RunZirv(int argc, char** argv, void (*programEntry)());

}  // namespace zirv::host
