#ifndef ZELVAR_RENDER_DRIVERS_H
#define ZELVAR_RENDER_DRIVERS_H
// Driver segments ("/driver/<type>/<instance>"), the devices they draw on and their state between
// updates.
//
//   types         which display type does what: window drivers and "image" draw with the software
//                 renderer, "null" draws nothing
//   DriverState   kept on the driver segment: the frame, change tracking, counters, control flags
//   Device        pixel size, resolution and where the pixels go (a host window, an image item, or
//                 the driver's own frame)
//   windows       the host windows registered by ZCX_Register_Window, and those of them shown on an
//                 X server (drivers_x11.cpp, built when libX11 is found)
//   scene version a counter bumped by every change of the tree; a driver drawn at the current value
//                 needs no redraw
#include "core/item.h"
#include "render/raster.h"

#include <cstdint>
#include <set>
#include <string>

namespace zelvar {

class OptionTree;

namespace render {

enum class DriverKind : uint8_t { Window, Image, Null, Hardcopy };

// "opengl", "msw", any unknown type: Window; "image": Image; "null": Null; "postscript", "hpgl2",
// "cgm3", "cgm", "pdf": Hardcopy.
DriverKind kindOfType(const std::string& lowerType);

struct DriverState : Extension {
  std::string type;             // lower case
  DriverKind kind = DriverKind::Window;
  Frame frame;                  // the picture of the last update
  uint64_t drawnVersion = 0;    // scene version of the last complete draw
  bool drawn = false;           // completed at least once
  bool unfinished = false;      // the last draw ran out of time or was interrupted
  bool forceRedraw = false;     // "redraw everything"
  // The last frame came from the tree alone: no host routine (callback, event checker, texture
  // source) and no earlier picture ("window pattern = clear") went into it, so it can be shown again
  // while the tree and the window size stay as they were.
  bool selfContained = false;
  int segmentsDrawn = 0;        // by the last update ("segments" device information)
  bool leftOut = false;         // the last update left geometry out for the fill bound
  uint64_t draws = 0;           // draws started, for hosts and tests
  std::set<std::string> flags;  // control-update words kept without effect
};

// The driver segment's state, made on first use; null when `seg` is no driver segment.
DriverState* driverState(Segment& seg);

struct Device {
  int width = 640, height = 480;
  double dpi = 96;
  Key image = kNoKey;            // Image drivers bound to an image item
  void* window = nullptr;        // bound to a registered host window
};
// What the driver draws on now (sizes follow the image or window as they change).
Device deviceOf(const Segment& driver);

// The page of a hardcopy or paged image driver in cm: "physical size" (A4 portrait by default),
// turned by "landscape orientation".
void pageSizeCm(const Segment& driver, double& width, double& height);
// The driver options set on the driver segment (empty tree when none).
const OptionTree* driverOptions(const Segment& driver);
// "0x7ffd…" or a decimal number as a pointer-sized value.
bool parsePointerText(const std::string& text, uintptr_t& out);

// Host windows: a size and RGBA pixels, written by each update of a driver bound to the handle.
void registerWindow(void* handle, int width, int height);
bool windowSize(void* handle, int& width, int& height);
const uint8_t* windowPixels(void* handle);
// Copies the frame and, for a window on an X server, shows it there.
void copyToWindow(void* handle, const Frame& frame);
// Shows the window's last picture again (an exposed X window); false when it has none since its last
// size change, or it is on no X server.
bool presentWindow(void* handle);
// The X display the registered window's handle (an X Window id) lives on; null stops presenting.
// False with a report when the window is not registered or cannot be shown on that display.
bool setWindowDisplay(void* handle, void* display);

// The X11 side of the host windows (drivers_x11.cpp; without libX11 bind refuses and the others do
// nothing). Called with the windows' lock held, so they report nothing themselves: a failure gives
// its specific error code and text for the caller to report once the lock is released (a host's
// error handler may call back into the windows).
namespace x11 {
struct Problem {
  int specific = 0;  // 0: none
  std::string text;
};
bool bind(void* handle, void* display, Problem& problem);
// A window that is gone is forgotten (the return is then false).
bool present(void* handle, const uint8_t* rgba, int width, int height, Problem& problem);
void forget(void* handle);
}  // namespace x11

// Bumped by every change of the tree (segments, geometry, attributes: see Database::changed).
uint64_t sceneVersion();
void noteSceneChange();
// Something besides the tree went into the frame being drawn: a host routine was looked up to be
// called (callback, event checker, texture source) or the earlier picture was kept under the new one.
// Such a frame is drawn again on every update, as the tree cannot tell whether it is still right.
void noteOutsideInput();
uint64_t outsideInputs();
// A stamp that changes whenever the segment's own contents change (insert, delete, edit).
uint64_t contentStamp(const Segment& seg);

// "pixels", "size", "resolution", "phong lighting", "quick moves method", "alive", "segments",
// "driver type"; false for an unknown item.
bool deviceInfo(Segment& driver, const std::string& item, std::string& out);

}  // namespace render
}  // namespace zelvar

#endif
