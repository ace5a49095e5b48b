// The browser front end of zirv: the same virtual PC and program as the native build, with
// the page's canvas, AudioWorklet and keys as its frame sink, audio sink and keyboard. The
// page (or node) reaches it through the hooks of the module object; see page/zirv_page.js.
#pragma once

#include <string>
#include <vector>

namespace zirv::web {

// A whole run, as `zirv` runs one: the same command line (options, then the DOS command
// line). With --headless it runs as fast as it can (the node check); otherwise it is paced
// to the page's clock, yielding to the browser while it waits. Gives the exit code.
int RunWeb(const std::vector<std::string>& args, void (*programEntry)());

}  // namespace zirv::web
