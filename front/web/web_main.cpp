// zirv in the browser: the program's entry handed to the web front end.
#include <string>
#include <vector>

#include "front/web/page_inspector.h"
#include "front/web/web_host.h"
#include "intro/program_entry.h"
#include "intro/scene_words.h"
#include "player/player_snapshot.h"
#include "sound/sound_view.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The page's inspector shows the player's last tick, the drivers' view and what the scene
  // draws, as the window's does.
  zirv::web::SetInspectorSource(
      {&zirv::player::ReadPlayerSnapshot, &zirv::sound::ReadSoundView, &zirv::intro::SceneWords});
  // The seek bar's first fast run and every seek back run the program again, from its reset.
  return zirv::web::RunWeb(args, &zirv::intro::ProgramEntryAfterReset);
}
