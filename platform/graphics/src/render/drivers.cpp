/*
 * Works out what a driver segment draws on, keeps the table of host windows with their pixels, and
 * answers device queries. The device is worked out from the options at each call, so its size
 * follows the bound image or window. One mutex guards the window table; code that can fail while
 * holding it collects a Problem and reports after release, because an error handler may call back
 * into the windows. Registering a window with a usable size bumps the scene version, which marks
 * earlier frames as out of date.
 */
#include "render/drivers.h"

#include "attrs/attribute_set.h"
#include "core/database.h"
#include "geom/geometry.h"
#include "options/option_parser.h"
#include "options/option_tree.h"
#include "render/system_link.h"
#include "system/errors.h"
#include "traverse/traversal.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace zelvar {
namespace render {

namespace {

// An entry exists only with a positive size, since registering a zero or negative one erases it.
struct HostWindow {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool drawn = false;  // the pixels are a picture of the current size
  bool onX = false;    // also shown on an X server
};
std::mutex g_windowsLock;
// Built on first use, so it does not depend on the order in which static objects are set up.
// Callers hold g_windowsLock.
std::map<void*, HostWindow>& windows() {
  static std::map<void*, HostWindow> w;
  return w;
}

void onReset() { noteSceneChange(); }

bool deviceSize(const Segment& driver, double& w, double& h) {
  // Only the driver segment itself has a device size; a segment below it gets false.
  if (driverOf(driver) != &driver) return false;
  const Device d = deviceOf(driver);
  w = d.width;
  h = d.height;
  return true;
}

// Returns true only for a real part of the window: "(-1,0,-1,1)" counts, while the full range
// "(-1,1,-1,1)" gives false like a missing option. The rect may have been written even when the
// result is false.
bool subscreen(const Segment& driver, double* rect) {
  const OptionTree* options = driverOptions(driver);
  const OptNode* n = options ? options->Find("subscreen") : nullptr;
  if (!n || n->tuple.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!ParseNumber(n->tuple[static_cast<size_t>(i)], rect[i]) || !std::isfinite(rect[i])) return false;
  if (!(rect[0] < rect[1]) || !(rect[2] < rect[3])) return false;
  return !(rect[0] == -1 && rect[1] == 1 && rect[2] == -1 && rect[3] == 1);
}

// The constructor of this file-scope object installs the hooks during static initialisation, so no
// start-up call is needed.
struct Registration {
  Registration() {
    Database::addResetHook(&onReset);
    setDeviceSizeProvider(&deviceSize);
    setSubscreenProvider(&subscreen);
  }
} g_registration;

// Two numbers of an option value: "(21, 29.7)" kept as a tuple or a scalar text.
bool optionPair(const OptNode* n, double& a, double& b) {
  if (!n) return false;
  // Numbers after the second are ignored. If the second fails to parse, a has already been set, so
  // callers must check the values or the result.
  if (n->tuple.size() >= 2) return ParseNumber(n->tuple[0], a) && ParseNumber(n->tuple[1], b);
  if (!n->hasScalar) return false;
  std::string s = n->scalar;
  // Blanking the punctuation turns "(21, 29.7)" into two numbers parted by blanks, which the two
  // parses below take in turn.
  for (char& c : s)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::string_view rest;
  if (!ParseLeadingNumber(s, a, &rest)) return false;
  return ParseLeadingNumber(Trim(rest), b);
}

bool optionNumber(const OptNode* n, double& v) {
  if (!n) return false;
  if (n->hasScalar) return ParseLeadingNumber(n->scalar, v);
  if (!n->tuple.empty()) return ParseNumber(n->tuple[0], v);
  return false;
}

// The pointer of "use window id = p", "use window id = (default = p)" or "(image key = p)".
bool windowBinding(const OptionTree& opts, const char* kid, uintptr_t& out) {
  const OptNode* n = opts.Find("use window id");
  if (!n) return false;
  for (const OptNode& k : n->kids)
    if (k.name == kid && k.hasScalar) return parsePointerText(k.scalar, out);
  // The plain form "use window id = p" stands for the default binding only, never for an image
  // key.
  if (std::string(kid) == "default" && n->hasScalar) return parsePointerText(n->scalar, out);
  return false;
}

}  // namespace

// Expects lower case: "Image" would come out as Window.
DriverKind kindOfType(const std::string& t) {
  if (t == "image") return DriverKind::Image;
  if (t == "null") return DriverKind::Null;
  if (t == "postscript" || t == "hpgl2" || t == "cgm3" || t == "cgm" || t == "pdf") return DriverKind::Hardcopy;
  return DriverKind::Window;
}

DriverState* driverState(Segment& seg) {
  // Dead segments, segments inside a driver and segments without an owner have no state.
  if (seg.dead || driverOf(seg) != &seg || !seg.owner) return nullptr;
  if (auto* st = dynamic_cast<DriverState*>(seg.extras().driver.get())) return st;
  auto st = std::make_unique<DriverState>();
  st->type = ToLower(seg.owner->name);
  st->kind = kindOfType(st->type);
  // Taken before the move, which leaves st empty; the segment's extras own the state from then on.
  DriverState* raw = st.get();
  seg.editExtras().driver = std::move(st);
  return raw;
}

// Gives null, not an empty tree, when no options are set, so callers test the pointer. It points
// into the segment's attributes and lasts no longer than they do.
const OptionTree* driverOptions(const Segment& driver) {
  if (driver.attrs && driver.attrs->Rare().driverOptions) return &*driver.attrs->Rare().driverOptions;
  return nullptr;
}

bool parsePointerText(const std::string& text0, uintptr_t& out) {
  std::string text = Trim(text0);
  while (!text.empty() && (text.front() == '(' || text.front() == '\'' || text.front() == '"')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ')' || text.back() == '\'' || text.back() == '"')) text.pop_back();
  if (text.empty()) return false;
  // strtoull sets errno on overflow but never clears it, so an old error would otherwise be taken
  // for a new one.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // The whole text must be a number: "12ab" is refused and out stays as it was. Base 0 reads
  // "0x1F" and "31" alike, but "010" as octal 8.
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = static_cast<uintptr_t>(v);
  return true;
}

void pageSizeCm(const Segment& driver, double& width, double& height) {
  const OptionTree* opts = driverOptions(driver);
  width = 21, height = 29.7;
  const OptNode* page = opts ? opts->Find("physical size") : nullptr;
  optionPair(page, width, height);
  // One bad side resets both, so a page never mixes a given side with a default one. The negated
  // tests also catch NaN.
  if (!(width > 0) || !(height > 0) || width > 1e4 || height > 1e4) width = 21, height = 29.7;
  // Any state but off counts, so an unset state also turns the page: 21 x 29.7 becomes 29.7 x 21.
  const OptNode* landscape = opts ? opts->Find("landscape orientation") : nullptr;
  if (landscape && landscape->state != 0) std::swap(width, height);
}

// The first binding that applies wins: an image, a registered window, a page size, the system
// option "window size", and last the 640 x 480 of Device.
Device deviceOf(const Segment& driver) {
  Device d;
  const DriverKind kind = driver.owner ? kindOfType(ToLower(driver.owner->name)) : DriverKind::Window;
  const OptionTree* opts = driverOptions(driver);
  double res = 96;
  if (opts) optionNumber(opts->Find("hardcopy resolution"), res);
  if (!(res > 0) || res > 10000) res = 96;
  d.dpi = res;

  uintptr_t p = 0;
  // Window types bound to an image draw offscreen into it, like the image driver.
  if ((kind == DriverKind::Image || kind == DriverKind::Window) && opts && windowBinding(*opts, "image key", p)) {
    // Keys travel as pointers ("%p"); the low 32 bits are the key.
    d.image = static_cast<Key>(static_cast<int32_t>(static_cast<uint32_t>(p)));
    const Item* it = Database::get().resolve(d.image);
    const ImageItem* img = it ? asImage(const_cast<Item*>(it)) : nullptr;
    if (img) {
      d.width = img->d.width;
      d.height = img->d.height;
    } else {
      // A key that names no image gives an empty 0 x 0 device and does not fall back to a window
      // or page.
      d.image = kNoKey;
      d.width = d.height = 0;
    }
    return d;
  }
  if (opts && windowBinding(*opts, "default", p) && p != 0) {
    int w, h;
    // A handle that is not registered falls through to the choices below.
    if (windowSize(reinterpret_cast<void*>(p), w, h)) {
      d.window = reinterpret_cast<void*>(p);
      d.width = w;
      d.height = h;
      return d;
    }
  }
  // An image driver bound to nothing works like a window driver, unless it is given a page size.
  const OptNode* page = opts ? opts->Find("physical size") : nullptr;
  if (kind == DriverKind::Hardcopy || (kind == DriverKind::Image && page)) {
    double cw = 21, ch = 29.7;
    pageSizeCm(driver, cw, ch);
    // Centimetres become pixels through inches, cut to whole numbers: 21 cm at 96 dpi is 793.7, so
    // 793, and 29.7 cm gives 1122. The clamp keeps each side between 1 and 8192.
    d.width = static_cast<int>(std::min(8192.0, std::max(1.0, cw / 2.54 * res)));
    d.height = static_cast<int>(std::min(8192.0, std::max(1.0, ch / 2.54 * res)));
    return d;
  }
  double w = 0, h = 0;
  if (systemOptionPair("window size", w, h) && w >= 1 && h >= 1 && w <= 16384 && h <= 16384) {
    d.width = static_cast<int>(w);
    d.height = static_cast<int>(h);
  }
  return d;
}

void registerWindow(void* handle, int width, int height) {
  if (!handle) return;
  // Allocated before the lock is taken and before the table is touched, so a failure leaves the
  // old window whole.
  std::vector<uint8_t> pixels;
  if (width > 0 && height > 0) {
    // At the limit of 16384 a side the buffer takes 1 GiB.
    width = std::min(width, 16384);
    height = std::min(height, 16384);
    try {
      pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
      // The window stays as it was (unknown, or of its old size); said outside the lock, as a handler
      // may ask about windows.
      const std::string what =
          "a window of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
      reportOutOfMemory(category::kDrivers, what, "ZCX_Register_Window");
      return;
    }
  }
  std::lock_guard<std::mutex> lock(g_windowsLock);
  if (width <= 0 || height <= 0) {
    auto it = windows().find(handle);
    // The X side must let go of the handle before its entry, which holds the onX mark, is erased.
    if (it != windows().end() && it->second.onX) x11::forget(handle);
    windows().erase(handle);
    return;
  }
  // Registering a known handle again changes its size and pixels but keeps onX, so a resized
  // window stays on its display.
  HostWindow& w = windows()[handle];
  w.width = width;
  w.height = height;
  w.pixels.swap(pixels);  // the old ones are freed outside the lock
  // The new buffer is blank, so presentWindow refuses until a frame of this size has been copied
  // in.
  w.drawn = false;
  noteSceneChange();
}

bool windowSize(void* handle, int& width, int& height) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  auto it = windows().find(handle);
  if (it == windows().end()) return false;
  width = it->second.width;
  height = it->second.height;
  return true;
}

// The lock is released on return, so the pointer holds only until the window is registered again,
// removed or drawn to.
const uint8_t* windowPixels(void* handle) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  auto it = windows().find(handle);
  return it == windows().end() || it->second.pixels.empty() ? nullptr : it->second.pixels.data();
}

namespace {

void report(const x11::Problem& problem, const char* routine) {
  if (problem.specific) reportError(category::kDrivers, problem.specific, kError, problem.text, routine);
}

// Shows the window's pixels on its X server; the lock is held.
void presentLocked(void* handle, HostWindow& w, x11::Problem& problem) {
  // After a failure later frames no longer try to present; setWindowDisplay has to bind the window
  // again.
  if (!x11::present(handle, w.pixels.data(), w.width, w.height, problem)) w.onX = false;
}

}  // namespace

void copyToWindow(void* handle, const Frame& f) {
  x11::Problem problem;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto it = windows().find(handle);
    // A frame drawn for an earlier size is dropped, so pixels and size in the table stay in step.
    if (it == windows().end() || it->second.width != f.width || it->second.height != f.height) return;
    HostWindow& w = it->second;
    w.pixels = f.color;
    w.drawn = true;
    if (w.onX) presentLocked(handle, w, problem);
  }
  report(problem, "ZC_Update_Display");
}

bool presentWindow(void* handle) {
  x11::Problem problem;
  bool shown = false;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto it = windows().find(handle);
    if (it == windows().end() || !it->second.onX || !it->second.drawn) return false;
    presentLocked(handle, it->second, problem);
    shown = problem.specific == 0;
  }
  report(problem, "ZCX_Present_Window");
  return shown;
}

bool setWindowDisplay(void* handle, void* display) {
  x11::Problem problem;
  bool done = false;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    auto it = windows().find(handle);
    if (!handle || it == windows().end()) {
      problem = {specific::kNotFound, "no window is registered with that handle"};
    } else {
      HostWindow& w = it->second;
      // The old binding goes first, so if the new display refuses, the window ends up on none.
      if (w.onX) x11::forget(handle);
      w.onX = display && x11::bind(handle, display, problem);
      // A null display asks to stop presenting, which counts as success without a bind.
      done = w.onX || !display;
    }
  }
  report(problem, "ZCX_Set_Window_Display");
  return done;
}

#ifndef ZELVAR_HAVE_X11
namespace x11 {
// As bind refuses, onX never becomes true in this build, so the two below are not reached.
bool bind(void*, void*, Problem& problem) {
  problem = {specific::kUnsupported, "built without X11: windows are drawn offscreen only"};
  return false;
}
bool present(void*, const uint8_t*, int, int, Problem&) { return false; }
void forget(void*) {}
}  // namespace x11
#endif

uint64_t sceneVersion() { return Database::sceneVersion(); }

uint64_t contentStamp(const Segment& seg) { return seg.contentStamp; }
void noteSceneChange() { Database::bumpSceneVersion(); }

namespace {
std::atomic<uint64_t> g_outsideInputs{0};
}
// Relaxed order is enough for a bare count, but it orders no other memory between threads.
void noteOutsideInput() { g_outsideInputs.fetch_add(1, std::memory_order_relaxed); }
uint64_t outsideInputs() { return g_outsideInputs.load(std::memory_order_relaxed); }

// Leaves out unchanged when the segment is no driver or the item is unknown.
bool deviceInfo(Segment& driver, const std::string& item0, std::string& out) {
  DriverState* st = driverState(driver);
  if (!st) return false;
  const std::string item = CanonicalName(item0);
  const Device d = deviceOf(driver);
  char buf[128];
  if (item == "pixels") {
    std::snprintf(buf, sizeof buf, "%d,%d", d.width, d.height);
  } else if (item == "size") {
    // to_chars ignores the process locale: the text always has a point.
    char* e = std::to_chars(buf, buf + 60, d.width / d.dpi * 2.54, std::chars_format::fixed, 6).ptr;
    *e++ = ',';
    // At 96 dpi a 640 x 480 device gives "16.933333,12.700000". The limits of 60 and 120 leave
    // room in the 128 bytes for the comma and the closing zero.
    e = std::to_chars(e, buf + 120, d.height / d.dpi * 2.54, std::chars_format::fixed, 6).ptr;
    *e = '\0';
  } else if (item == "resolution") {
    std::snprintf(buf, sizeof buf, "%s", FormatNumber(d.dpi).c_str());
  } else if (item == "phong lighting") {
    std::snprintf(buf, sizeof buf, "%s", st->type == "opengl" || st->type == "opengl2" ? "yes" : "no");
  } else if (item == "quick moves method") {
    std::snprintf(buf, sizeof buf, "spriting");
  } else if (item == "alive") {
    std::snprintf(buf, sizeof buf, "yes");
  } else if (item == "segments") {
    std::snprintf(buf, sizeof buf, "%d", st->segmentsDrawn);
  } else if (item == "driver type") {
    std::snprintf(buf, sizeof buf, "%s", st->type.c_str());
  } else {
    return false;
  }
  out = buf;
  return true;
}

}  // namespace render
}  // namespace zelvar
