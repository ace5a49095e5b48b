// zirv: the intro on the virtual PC. Everything about the command line, the machine and its
// sinks is the host's; the program itself begins at ProgramEntry.
#include "front/native/host_run.h"
#include "front/native/live_module.h"
#include "intro/program_entry.h"
#include "player/player_snapshot.h"
#include "player/song_position.h"
#include "sound/sound_view.h"

int main(int argc, char** argv) {
  // The window comes from the live module, loaded only when a run is live.
  zirv::host::SetLiveHostFactory(&zirv::host::MakeLoadedLiveHost);
  // The progress line of a headless run shows how far the song is.
  zirv::host::SetSongPositionSource(zirv::host::SongPositionFrom(&zirv::player::SongPositionNow));
  // The window's inspector shows the player's last tick and the drivers' view beside it.
  zirv::host::SetInspectorSource({&zirv::player::ReadPlayerSnapshot, &zirv::sound::ReadSoundView});
  // A drive C folder of the user's that holds a file of the program's name is refused.
  zirv::host::SetProgramDriveCFile(zirv::intro::kModuleFilePath);
  // --start scene:N must name one of the show's scenes.
  zirv::host::SetSceneCount(zirv::intro::kSceneCount);
  // A seek back in the live window runs the program again in this process, from its reset.
  return zirv::host::RunZirv(argc, argv, &zirv::intro::ProgramEntryAfterReset);
}
