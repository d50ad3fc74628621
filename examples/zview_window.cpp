// The example host's window on an X server: the view's driver is bound to an X window for as long as
// it is open, the graphics system shows each update in it, and X input becomes the view's events.
#include "zview_window.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <poll.h>

#include <zview/core/ZBaseView.h>
#include <zview/core/ZEventInfo.h>
#include <zview/core/ZTManager.h>
#include <zview/core/ZUndoManager.h>
#include <zview/operators/ZOpCameraManipulate.h>
#include <zview/operators/ZOpCameraPan.h>
#include <zelvar/zc.h>
#include <zelvar/zcx.h>

// Last: Xlib's macros (None, Bool, Status, ...) must not reach the library's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// The view's event types and button flags, by shorter names.
enum : int {
  kLeftDown = ZEventLButtonDown, kLeftUp = ZEventLButtonUp, kMiddleDown = ZEventMButtonDown,
  kMiddleUp = ZEventMButtonUp, kRightDown = ZEventRButtonDown, kRightUp = ZEventRButtonUp,
  kMove = ZEventMouseMove, kWheel = ZEventMouseWheel
};
enum : unsigned {
  kControl = ZEventFlagControl, kShift = ZEventFlagShift, kAlt = ZEventFlagAlt, kLeft = ZEventFlagLButton,
  kMiddle = ZEventFlagMButton, kRight = ZEventFlagRButton
};

unsigned buttonBit(unsigned button) {
  if (button == Button1) return kLeft;
  if (button == Button2) return kMiddle;
  return button == Button3 ? kRight : 0u;
}

// X's state holds the buttons down before the event; the view wants them after it.
unsigned flagsOf(unsigned state, unsigned pressed = 0, unsigned released = 0) {
  unsigned f = 0;
  if (state & ControlMask) f |= kControl;
  if (state & ShiftMask) f |= kShift;
  if (state & Mod1Mask) f |= kAlt;
  if (state & Button1Mask) f |= kLeft;
  if (state & Button2Mask) f |= kMiddle;
  if (state & Button3Mask) f |= kRight;
  return (f | pressed) & ~released;
}

void inject(ZBaseView& view, int type, int x, int y, unsigned flags, int wheel = 0) {
  ZEventInfo e(&view);
  e.SetPoint(type, x, y, flags);
  if (type == kWheel) e.SetMouseWheelDelta(wheel);
  view.InjectEvent(e);
}

float now() {
  float t = 0;
  ZC_Show_Time(&t);
  return t;
}

void bindDriver(ZBaseView& view, const void* handle) {
  char option[128];
  std::snprintf(option, sizeof option, "use window id = (default = 0x%lx)",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  ZC_Open_Segment_By_Key(view.GetViewKey());
  ZC_Set_Driver_Options(option);
  ZC_Close_Segment();
}

void setTitle(Display* d, Window w, const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const std::string name = file.empty() ? "two cubes" : slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string title = name + " - zview_example";
  XStoreName(d, w, title.c_str());
  // Window managers show this one in UTF-8.
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XClassHint hint{const_cast<char*>("zview_example"), const_cast<char*>("zview_example")};
  XSetClassHint(d, w, &hint);
}

}  // namespace

bool RunViewWindow(ZBaseView& view, const std::string& file, bool quiet) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "zview_example: cannot open the X display \"%s\"\n", XDisplayName(nullptr));
    return false;
  }
  // As large as the picture the view draws offscreen.
  int width = 800, height = 600;
  char pixels[64] = "";
  ZC_Show_Device_Info(view.GetDriverPath(), "pixels", pixels);
  if (std::sscanf(pixels, "%d,%d", &width, &height) != 2 || width < 1 || height < 1) width = 800, height = 600;
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;  // every pixel is ours: no flash of a background on exposure or resize
  attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | KeyPressMask;
  const Window window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
  setTitle(d, window, file);
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, window, &deleteWindow, 1);
  XMapWindow(d, window);

  // The window id is the handle the graphics system knows the window by.
  void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(window));
  ZCX_Register_Window(handle, width, height);
  if (!ZCX_Set_Window_Display(handle, d))
    std::fprintf(stderr, "zview_example: the graphics system cannot show pictures in this window\n");
  bindDriver(view, handle);

  // Left drag orbits, right drag pans, and the middle button's sub-operator pans too.
  auto camera = std::make_unique<ZOpCameraManipulate>(&view, 0, 1, nullptr, nullptr, nullptr, new ZOpCameraPan(&view));
  ZBaseOperator* previous = view.GetCurrentOperator();
  view.SetCurrentOperator(camera.get());
  view.Update();
  if (!quiet)
    std::fprintf(stderr, "left drag orbits, middle drag pans, the wheel zooms, f fits, z/Z undo/redo, q quits\n");

  bool quit = false, gone = false, pressed = false;
  while (!quit) {
    if (!XPending(d)) {
      // Idle: timers (eased camera moves, the operator's click timer) until the next event.
      ZTManager::GetCurrentZTManager()->Tick(now());
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0 && !ZCX_Present_Window(handle)) view.Update();
        break;
      case ConfigureNotify: {
        // Only the last of a run of sizes is drawn.
        while (XCheckTypedWindowEvent(d, window, ConfigureNotify, &ev)) {
        }
        const XConfigureEvent& c = ev.xconfigure;
        if (c.width != width || c.height != height) {
          width = c.width, height = c.height;
          ZCX_Register_Window(handle, width, height);
          view.Update();
        }
        break;
      }
      case MotionNotify:
        // Drags follow the newest of the moves queued one after another (never past a button); the
        // ones in between would only be drawn and thrown away. Not the first move after a press: the
        // camera operators start there.
        if (!pressed)
          while (XPending(d)) {
            XEvent next;
            XPeekEvent(d, &next);
            if (next.type != MotionNotify || next.xmotion.window != window) break;
            XNextEvent(d, &ev);
          }
        pressed = false;
        inject(view, kMove, ev.xmotion.x, ev.xmotion.y, flagsOf(ev.xmotion.state));
        break;
      case ButtonPress:
      case ButtonRelease: {
        const XButtonEvent& b = ev.xbutton;
        const bool press = ev.type == ButtonPress;
        if (b.button == Button4 || b.button == Button5) {
          if (press) inject(view, kWheel, b.x, b.y, flagsOf(b.state), b.button == Button4 ? 120 : -120);
          break;
        }
        const unsigned bit = buttonBit(b.button);
        if (!bit) break;
        pressed = press;
        const int type = bit == kLeft ? kLeftDown : bit == kMiddle ? kMiddleDown : kRightDown;
        inject(view, press ? type : type + 1, b.x, b.y, press ? flagsOf(b.state, bit) : flagsOf(b.state, 0, bit));
        break;
      }
      case KeyPress: {
        char text[8] = "";
        KeySym key = 0;
        XLookupString(&ev.xkey, text, sizeof text, &key, nullptr);
        if (key == XK_q) {
          quit = true;
        } else if (key == XK_f) {
          view.ZoomToExtents();
          view.Update();
        } else if (key == XK_z || key == XK_Z) {
          // Camera steps come back as they were, at once.
          if (key == XK_z) view.GetUndoManager()->Undo(1, false, true);
          else view.GetUndoManager()->Redo(1, false, true);
          view.Update();
        }
        break;
      }
      case ClientMessage:
        if (static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) quit = true;
        break;
      case DestroyNotify:
        quit = gone = true;
        break;
      default:
        break;
    }
  }

  view.SetCurrentOperator(previous);
  camera.reset();
  // Offscreen again, on the view's own window.
  ZCX_Register_Window(handle, 0, 0);
  bindDriver(view, view.GetWindowHandle());
  if (!gone) XDestroyWindow(d, window);
  XCloseDisplay(d);
  return true;
}
