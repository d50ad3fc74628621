// Host windows on an X server: each picture a driver draws for a registered window is converted to
// the window's visual and put into it, through a shared-memory image (MIT-SHM) where the server and
// the client share memory, and XPutImage otherwise. Built only when libX11 is found.
#include "render/drivers.h"

#include "system/errors.h"

#include <cstdlib>
#include <map>
#include <string>

#include <sys/ipc.h>
#include <sys/shm.h>

// Last: Xlib's macros (None, Bool, Status, ...) must not reach our own headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zelvar {
namespace render {
namespace x11 {

namespace {

struct XWindow {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  bool shared = false;          // image lives in shared memory
  bool shareFailed = false;     // the server refused the segment once: XPutImage from then on
  XShmSegmentInfo shm{};
  unsigned long red = 0, green = 0, blue = 0, opaque = 0;  // masks; opaque: the bits of no channel
  int redShift = 0, greenShift = 0, blueShift = 0;
  int redBits = 0, greenBits = 0, blueBits = 0;
};

std::map<void*, XWindow>& xwindows() {
  static std::map<void*, XWindow> w;
  return w;
}

// Errors of the calls between trap() and untrap() are caught here instead of ending the process
// through the host's handler (Xlib's default one exits). Only our own calls run in between.
int g_trappedError = 0;
int (*g_previousHandler)(Display*, XErrorEvent*) = nullptr;
int trapHandler(Display*, XErrorEvent* e) {
  if (!g_trappedError) g_trappedError = e->error_code ? e->error_code : -1;
  return 0;
}
void trap(Display* d) {
  XSync(d, False);  // errors of the host's earlier requests go to the host's handler
  g_trappedError = 0;
  g_previousHandler = XSetErrorHandler(&trapHandler);
}
int untrap(Display* d) {
  XSync(d, False);
  XSetErrorHandler(g_previousHandler);
  return g_trappedError;
}

void maskShape(unsigned long mask, int& shift, int& bits) {
  shift = bits = 0;
  if (!mask) return;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
}

unsigned long channel(uint8_t v, int shift, int bits) {
  const unsigned long c = bits <= 8 ? static_cast<unsigned long>(v) >> (8 - bits)
                                    : static_cast<unsigned long>(v) << (bits - 8) | v >> (16 - bits);
  return c << shift;
}

void dropImage(XWindow& w) {
  if (!w.image) return;
  if (w.shared) {
    XShmDetach(w.display, &w.shm);
    XSync(w.display, False);
    w.image->data = nullptr;
    XDestroyImage(w.image);
    shmdt(w.shm.shmaddr);
    w.shm = XShmSegmentInfo{};
  } else {
    XDestroyImage(w.image);  // frees the pixels, which came from malloc
  }
  w.image = nullptr;
  w.shared = false;
}

// A shared-memory image of the window's size, or null when the server cannot use one.
XImage* sharedImage(XWindow& w, int width, int height) {
  if (w.shareFailed || !XShmQueryExtension(w.display)) return nullptr;
  // The image keeps a pointer to the segment's description: it lives as long as the window's state.
  w.shm = XShmSegmentInfo{};
  XShmSegmentInfo& info = w.shm;
  XImage* img = XShmCreateImage(w.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, nullptr, &info,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!img) return nullptr;
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(img);
    w.shareFailed = true;
    return nullptr;
  }
  info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  if (info.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    img->data = nullptr;
    XDestroyImage(img);
    w.shareFailed = true;
    return nullptr;
  }
  info.readOnly = False;
  // A server on another machine (or in another IPC namespace) refuses the segment with an error.
  trap(w.display);
  const Status attached = XShmAttach(w.display, &info);
  const bool refused = untrap(w.display) || !attached;
  // Marked for removal once the server holds it too (not before: the server attaches by id): it goes
  // when both sides have let go, also if we never get to.
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (refused) {
    img->data = nullptr;
    XDestroyImage(img);
    shmdt(info.shmaddr);
    w.shareFailed = true;
    return nullptr;
  }
  return img;
}

bool makeImage(XWindow& w, int width, int height) {
  if (w.image && w.image->width == width && w.image->height == height) return true;
  dropImage(w);
  if (XImage* img = sharedImage(w, width, height)) {
    w.image = img;
    w.shared = true;
    return true;
  }
  XImage* img = XCreateImage(w.display, w.visual, static_cast<unsigned>(w.depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!img) return false;
  img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * img->height));
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  w.image = img;
  return true;
}

// RGBA rows into the image in the visual's layout: whole 32-bit words where the image holds them in
// our byte order (the usual 24- and 32-bit visuals), XPutPixel for every other layout.
void convert(XWindow& w, const uint8_t* rgba, int width, int height) {
  XImage* img = w.image;
  const bool littleEndian = [] {
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t*>(&one) == 1;
  }();
  const bool words = img->bits_per_pixel == 32 && (img->byte_order == LSBFirst) == littleEndian;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rgba + static_cast<size_t>(y) * width * 4;
    if (words) {
      auto* dst = reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
      for (int x = 0; x < width; ++x, src += 4)
        dst[x] = static_cast<uint32_t>(channel(src[0], w.redShift, w.redBits) |
                                       channel(src[1], w.greenShift, w.greenBits) |
                                       channel(src[2], w.blueShift, w.blueBits) | w.opaque);
    } else {
      for (int x = 0; x < width; ++x, src += 4)
        XPutPixel(img, x, y,
                  channel(src[0], w.redShift, w.redBits) | channel(src[1], w.greenShift, w.greenBits) |
                      channel(src[2], w.blueShift, w.blueBits) | w.opaque);
    }
  }
}

void release(XWindow& w) {
  dropImage(w);
  if (w.gc) XFreeGC(w.display, w.gc);
  w.gc = nullptr;
  XFlush(w.display);
}

}  // namespace

bool bind(void* handle, void* display, Problem& problem) {
  XWindow w;
  w.display = static_cast<Display*>(display);
  w.window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
  XWindowAttributes attrs{};
  trap(w.display);
  const Status got = XGetWindowAttributes(w.display, w.window, &attrs);
  if (untrap(w.display) || !got) {
    problem = {specific::kNotFound, "the handle names no window on that X display"};
    return false;
  }
  if (!attrs.visual || (attrs.visual->c_class != TrueColor && attrs.visual->c_class != DirectColor)) {
    problem = {specific::kUnsupported, "the X window's visual is not a true-colour one: pictures are not shown in it"};
    return false;
  }
  w.visual = attrs.visual;
  w.depth = attrs.depth;
  w.red = w.visual->red_mask, w.green = w.visual->green_mask, w.blue = w.visual->blue_mask;
  const unsigned long all = w.depth >= 32 ? 0xFFFFFFFFul : (1ul << w.depth) - 1;
  w.opaque = all & ~(w.red | w.green | w.blue);
  maskShape(w.red, w.redShift, w.redBits);
  maskShape(w.green, w.greenShift, w.greenBits);
  maskShape(w.blue, w.blueShift, w.blueBits);
  w.gc = XCreateGC(w.display, w.window, 0, nullptr);
  xwindows()[handle] = w;
  return true;
}

bool present(void* handle, const uint8_t* rgba, int width, int height, Problem& problem) {
  auto it = xwindows().find(handle);
  if (it == xwindows().end()) return false;
  if (width <= 0 || height <= 0) return true;
  XWindow& w = it->second;
  if (!makeImage(w, width, height)) {
    problem = {specific::kInternal, "no memory for the X window's picture"};
    return true;
  }
  convert(w, rgba, width, height);
  // Synchronous either way: the shared image is ours again once the server has read it, and an error
  // (the window destroyed behind our back) is caught here rather than by the host's handler.
  trap(w.display);
  if (w.shared)
    XShmPutImage(w.display, w.window, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
  else
    XPutImage(w.display, w.window, w.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
  if (untrap(w.display)) {
    problem = {specific::kNotFound, "the X window is gone: pictures are no longer shown in it"};
    release(w);
    xwindows().erase(it);
    return false;
  }
  return true;
}

void forget(void* handle) {
  auto it = xwindows().find(handle);
  if (it == xwindows().end()) return;
  release(it->second);
  xwindows().erase(it);
}

}  // namespace x11
}  // namespace render
}  // namespace zelvar
