// The inspector panel on the page: the same snapshots and the same panel as the window's,
// drawn into RGBA pixels in the wasm memory for the page's canvas. The page's host hands it
// the machine and every picture it will show; the page's script asks it (through the
// functions the wasm exports, see page_inspector.cpp) to show or hide the panel and to lay
// out and draw the snapshot of the picture it puts on the screen.
#pragma once

#include "front/core/inspector_snapshot.h"
#include "platform/face.h"

namespace zirv::web {

// Where the program's records are read (the page's main knows the program).
void SetInspectorSource(const host::InspectorSource& source);
// A machine (the first, or a re-run's) joins; the snapshots of the last are of no use.
void InspectorAttach(platform::Machine& machine);
// The machine goes (its run ended).
void InspectorDetach();
// A picture the page will show: its snapshot is taken now, at its moment.
void InspectorTook(platform::Machine& machine, const platform::Picture& picture);

}  // namespace zirv::web
