// zirv: the intro on the virtual PC. Everything about the command line, the machine and its
// sinks is the host's; the program itself begins at ProgramEntry.
#include "intro/program_entry.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) {
  return zirv::host::RunZirv(argc, argv, &zirv::intro::ProgramEntry);
}
