#ifndef ZELVAR_RENDER_UPDATE_H
#define ZELVAR_RENDER_UPDATE_H
// Display updates: which drivers are drawn, time budgets, interruption and update control.
#include "core/item.h"

#include <string>

namespace zelvar {
namespace render {

// Every driver under "/driver" that is not "isolated" and changed since its last complete draw (or
// was never drawn, did not finish, or was told to redraw). budget <= 0: no limit. True when all
// finished.
bool updateAll(double budget);
// One driver; `always` redraws it even when unchanged, but for a window whose kept frame still
// shows the unchanged tree (an untimed update copies that frame to it). True when it finished.
bool updateDriver(Segment& driver, double budget, bool always);
// The driver a segment belongs to, made a driver state on the way; null when it is none.
Segment* driverSegmentOf(Segment& seg);
// "redraw everything", "compute bounding volume", "clear stats", and words kept as flags.
void controlUpdate(Segment& seg, const std::string& text, const char* routine);
// Ends the running update as unfinished (from an event checker or a callback).
void interruptUpdate();
bool updateRunning();

}  // namespace render
}  // namespace zelvar

#endif
