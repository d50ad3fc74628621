#include "render/update.h"

#include "bounding/bounding.h"
#include "core/database.h"
#include "core/path.h"
#include "geom/geometry.h"
#include "hardcopy/vector_common.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/draw_hooks.h"
#include "render/drivers.h"
#include "render/renderer.h"
#include "render/system_link.h"
#include "system/errors.h"
#include "zelvar/zc_system.h"

#include <algorithm>
#include <new>
#include <cmath>
#include <vector>

namespace zelvar {
namespace render {

namespace {

std::vector<Segment*> g_drawing;     // drivers being drawn, innermost last
std::vector<Renderer*> g_renderers;  // their renderers

double now() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

bool isolated(const Segment& driver) {
  const OptionTree* o = driverOptions(driver);
  const OptNode* n = o ? o->Find("isolated") : nullptr;
  return n && n->state != 0;
}

Segment* driversRoot() { return findChild(*Database::get().root(), "driver"); }

}  // namespace

bool updateRunning() { return !g_drawing.empty(); }

void interruptUpdate() {
  if (!g_renderers.empty()) g_renderers.back()->interrupt();
}

Segment* driverSegmentOf(Segment& seg) {
  const Segment* d = driverOf(seg);
  return d ? const_cast<Segment*>(d) : nullptr;
}

namespace {

RenderLimits limitsFor(Segment& driver, double budget) {
  RenderLimits lim;
  lim.budget = budget;
  double cost = 0;
  if (systemOptionNumber("debug = segment cost", cost) && cost > 0 && std::isfinite(cost)) lim.segmentCost = cost;
  if (drawHooks().eventChecker) {
    Segment* d = &driver;
    lim.checkEvents = [d](int) { return drawHooks().eventChecker(*d); };
  }
  return lim;
}

// An update that leaves geometry out for the renderer's fill bound says so, once until an update
// keeps everything again (a view redrawn while it turns would repeat it every frame).
void noteLeftOut(DriverState& st, const std::string& leftOut) {
  if (!leftOut.empty() && !st.leftOut) reportError(category::kDrivers, specific::kLeftOut, kInfo, leftOut, "ZC_Update_Display");
  st.leftOut = !leftOut.empty();
}

// A hardcopy file is written whole on each update; no time budget applies to a page.
bool writeHardcopyDriver(Segment& driver, DriverState& st, double) {
  RenderLimits lim = limitsFor(driver, 0);
  g_drawing.push_back(&driver);
  int segments = 0;
  std::string leftOut;
  hardcopy::writeHardcopy(driver, lim, segments, leftOut);
  g_drawing.pop_back();
  if (driver.dead) return true;
  noteLeftOut(st, leftOut);
  st.draws++;
  st.segmentsDrawn = segments;
  st.unfinished = false;
  st.drawn = true;
  st.forceRedraw = false;
  st.drawnVersion = sceneVersion();
  return true;
}

}  // namespace

bool updateDriver(Segment& driver, double budget, bool always) {
  // Held across the whole draw: a callback may delete the driver itself, which must stay readable
  // (marked dead) until we are done with it.
  Database::TraversalGuard guard;
  DriverState* st = driverState(driver);
  if (!st) return true;
  if (std::find(g_drawing.begin(), g_drawing.end(), &driver) != g_drawing.end()) {
    reportError(category::kDrivers, specific::kUnsupported, kWarning,
                "a driver cannot be updated again while it is being drawn", "ZC_Update_Display");
    return true;
  }
  if (st->kind == DriverKind::Null) {
    st->drawn = true;
    st->drawnVersion = sceneVersion();
    return true;
  }
  const bool unchanged = st->drawn && !st->unfinished && !st->forceRedraw && st->drawnVersion == sceneVersion();
  if (!always && unchanged) return true;
  if (st->kind == DriverKind::Hardcopy) return writeHardcopyDriver(driver, *st, budget);

  const Device dev = deviceOf(driver);
  if (dev.width <= 0 || dev.height <= 0) return true;
  // A window is shown its kept frame again when that frame came from the tree alone and neither the
  // tree (camera, attributes, user options, driver options, definitions) nor the window's size has
  // changed since: a host's update right after an operator's then costs a copy, not a frame. An image
  // is filled on every call, and a timed update still draws, as its callers time the frame.
  if (unchanged && st->selfContained && budget <= 0 && dev.image == kNoKey && st->frame.width == dev.width &&
      st->frame.height == dev.height) {
    if (dev.window) copyToWindow(dev.window, st->frame);
    return true;
  }
  auto ranOut = [st] {
    // Another update tries again: the picture is not whole.
    reportOutOfMemory(category::kDrivers, "drawing", "ZC_Update_Display");
    st->unfinished = true;
    return false;
  };
  if (st->frame.width != dev.width || st->frame.height != dev.height) {
    try {
      st->frame.reset(dev.width, dev.height, {1, 1, 1, 1});
    } catch (const std::bad_alloc&) {
      return ranOut();
    }
  }

  const uint64_t outsideBefore = outsideInputs();
  Renderer r(driver, st->frame, limitsFor(driver, budget));
  g_drawing.push_back(&driver);
  g_renderers.push_back(&r);
  bool done = false, failed = false;
  try {
    done = r.run();
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  g_renderers.pop_back();
  g_drawing.pop_back();
  if (failed) return ranOut();
  if (driver.dead) return done;

  st->draws++;
  st->segmentsDrawn = r.segmentsDrawn();
  // An unfinished draw is not a whole picture either way: only a finished one changes the note.
  if (done) noteLeftOut(*st, r.leftOut());
  st->unfinished = !done;
  st->selfContained = outsideInputs() == outsideBefore;
  if (done) {
    st->drawn = true;
    st->forceRedraw = false;
  }
  if (dev.image != kNoKey) {
    Item* it = Database::get().resolve(dev.image);
    ImageItem* img = it ? asImage(it) : nullptr;
    if (img) {
      bool changed = false;
      if (writeFrameToImage(st->frame, *img, &changed) && changed) noteSceneChange();
    }
  }
  if (dev.window) copyToWindow(dev.window, st->frame);
  st->drawnVersion = sceneVersion();
  return done;
}

bool updateAll(double budget) {
  Segment* root = driversRoot();
  if (!root) return true;
  const double start = now();
  // A snapshot: callbacks may add or delete drivers while we draw.
  std::vector<Segment*> drivers;
  for (const auto& type : root->children) {
    if (type->kind != Kind::Segment || type->dead) continue;
    for (const auto& inst : static_cast<Segment*>(type.get())->children)
      if (inst->kind == Kind::Segment && !inst->dead) drivers.push_back(static_cast<Segment*>(inst.get()));
  }
  Database::TraversalGuard guard;
  bool finished = true;
  for (Segment* d : drivers) {
    if (d->dead || isolated(*d)) continue;
    double left = 0;
    if (budget > 0) {
      left = budget - (now() - start);
      if (left <= 0) {
        // Out of time before this driver: it stays due for the next update.
        DriverState* st = driverState(*d);
        if (st && (!st->drawn || st->unfinished || st->forceRedraw || st->drawnVersion != sceneVersion()))
          finished = false;
        continue;
      }
    }
    if (!updateDriver(*d, budget > 0 ? left : 0, false)) finished = false;
  }
  return finished;
}

void controlUpdate(Segment& seg, const std::string& text, const char* routine) {
  OptionList list;
  OptionError err;
  if (!ParseOptionList(text, list, &err)) {
    reportError(category::kOptionText, specific::kBadOptionText, kError, err.message, routine);
    return;
  }
  // The drivers at or below the segment, and the one it belongs to.
  std::vector<Segment*> drivers;
  if (Segment* d = driverSegmentOf(seg)) drivers.push_back(d);
  std::vector<Segment*> stack{&seg};
  while (!stack.empty()) {
    Segment* s = stack.back();
    stack.pop_back();
    for (const auto& c : s->children)
      if (c->kind == Kind::Segment && !c->dead) {
        Segment* cs = static_cast<Segment*>(c.get());
        if (driverOf(*cs) == cs) drivers.push_back(cs);
        else if (!driverOf(*cs)) stack.push_back(cs);
      }
  }
  for (const OptionItem& it : list) {
    std::string word = it.name;
    if (it.no) word = "no " + word;
    if (word == "redraw everything") {
      // Whatever shows this segment (through includes too) draws again.
      for (Segment* d : drivers)
        if (DriverState* st = driverState(*d)) st->forceRedraw = true;
      noteSceneChange();
    } else if (word == "compute bounding volume") {
      invalidateBounding(seg);
      segmentBox(seg);
    } else if (word == "clear stats") {
      for (Segment* d : drivers)
        if (DriverState* st = driverState(*d)) st->segmentsDrawn = 0;
    } else {
      for (Segment* d : drivers)
        if (DriverState* st = driverState(*d)) st->flags.insert(it.value == OptionItem::Value::None ? word : word + "=" + it.raw);
    }
  }
}

}  // namespace render
}  // namespace zelvar
