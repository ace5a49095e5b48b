// zirv in the browser: the program's entry handed to the web front end.
#include <string>
#include <vector>

#include "front/web/web_host.h"
#include "intro/program_entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The seek bar's first fast run and every seek back run the program again, from its reset.
  return zirv::web::RunWeb(args, &zirv::intro::ProgramEntryAfterReset);
}
