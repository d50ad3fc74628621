/*
 * Places a segment's window inside its owner's window, from positions and sizes given in pixels or
 * window units. The placement lives in user options on the segment: one constructor writes them,
 * and both read them back through DecipherOptions, so AdjustAll can rebuild every placed window
 * from the scene alone. Adjust converts the stored values into the owner's window coordinates and
 * sets the window. Pixel conversions depend on keyPath finding a way from the segment up to the
 * view. The static functions work on the segment that is open when they are called.
 */
#include "utility/ZAbsoluteWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/ZBaseView.h"
#include "foundation/ZPoint.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

// A segment nested deeper than this gets no path, and its conversions fail.
const int kMaxPath = 256;

using OpenKey = zv_detail::ZOpenKey;

// A whole finite number, or false.
bool readNumber(const char* text, double& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double v = zv_detail::c_strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ') ++end;
  // Trailing spaces are accepted but other text is not: "12 " passes and "12px" fails. The bound
  // keeps the later cast to float in range, whose limit is about 3.4e38.
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  out = v;
  return true;
}

bool readOption(ZUserOptions& holder, const char* name, double& out) {
  const char* text = holder.Show_One_User_Option(name);
  return holder.IsValid() && readNumber(text, out);
}

bool readType(ZUserOptions& holder, const char* name, AbsoluteWindowType& out) {
  double v = 0;
  // Only the whole numbers 0 to 4 are accepted, so the cast cannot produce a type from a damaged
  // option.
  if (!readOption(holder, name, v) || v != std::floor(v) || v < 0 || v > 4) return false;
  out = static_cast<AbsoluteWindowType>(v);
  return true;
}

bool offOneSide(float a, float b) { return (a < -0.99f && b < -0.99f) || (a > 0.99f && b > 0.99f); }

}  // namespace

ZAbsoluteWindow::ZAbsoluteWindow(ZBaseView* view, long key, float xpos, float ypos, float width, float height,
                                 AbsoluteWindowType xposType, AbsoluteWindowType yposType,
                                 AbsoluteWindowType widthType, AbsoluteWindowType heightType, bool showBackground)
    : m_pView(view), m_Width(0), m_Height(0), m_XPos(0), m_YPos(0), m_XPosType(0), m_YPosType(0), m_WidthType(0),
      m_HeightType(0), m_bShowBackground(showBackground), m_Key(key), m_bValid(false) {
  if (key == -1) return;
  char text[1024];
  {
    // The %f format follows the C locale, and a decimal comma would be read as the separator
    // between two options.
    zv_detail::ZLocaleSwitch locale;
    std::snprintf(text, sizeof text,
                  "aw_xpos = %f, aw_ypos = %f, aw_width = %f, aw_height = %f, aw_xpost = %d,aw_ypost = %d, "
                  "aw_widtht = %d, aw_heightt = %d, showbg = %d",
                  xpos, ypos, width, height, xposType, yposType, widthType, heightType, showBackground ? 1 : 0);
  }
  {
    OpenKey segment(key);
    ZC_Set_User_Options(text);
  }
  // Reading the options back fills the members and sets m_bValid in the same way as for a window
  // found in the scene.
  DecipherOptions();
}

ZAbsoluteWindow::ZAbsoluteWindow(ZBaseView* view, long key)
    : m_pView(view), m_Width(0), m_Height(0), m_XPos(0), m_YPos(0), m_XPosType(0), m_YPosType(0), m_WidthType(0),
      m_HeightType(0), m_bShowBackground(false), m_Key(key), m_bValid(false) {
  DecipherOptions();
}

// Reads everything into locals and assigns the members only if all eight required options are
// good. After a failure m_bValid is false and Adjust leaves the segment alone.
bool ZAbsoluteWindow::DecipherOptions() {
  m_bValid = false;
  if (m_Key == -1) return false;
  double xpos = 0, ypos = 0, width = 0, height = 0, showbg = 0;
  AbsoluteWindowType xt = 0, yt = 0, wt = 0, ht = 0;
  bool ok;
  {
    OpenKey segment(m_Key);
    ZUserOptions holder;
    ok = readOption(holder, "aw_xpos", xpos) && readOption(holder, "aw_ypos", ypos) &&
         readOption(holder, "aw_width", width) && readOption(holder, "aw_height", height) &&
         readType(holder, "aw_xpost", xt) && readType(holder, "aw_ypost", yt) && readType(holder, "aw_widtht", wt) &&
         readType(holder, "aw_heightt", ht);
    // An older scene may lack the background flag: no background then.
    if (ok && !readOption(holder, "showbg", showbg)) showbg = 0;
  }
  if (!ok) return false;
  m_XPos = static_cast<float>(xpos);
  m_YPos = static_cast<float>(ypos);
  m_Width = static_cast<float>(width);
  m_Height = static_cast<float>(height);
  m_XPosType = xt;
  m_YPosType = yt;
  m_WidthType = wt;
  m_HeightType = ht;
  m_bShowBackground = showbg != 0;
  m_bValid = true;
  return true;
}

long ZAbsoluteWindow::owner() const {
  ZC_KEY o = -1;
  if (m_Key != -1) ZC_Show_Owner_By_Key(m_Key, &o);
  return o;
}

// Collects the keys from start up to the view, start first, and returns their count, or 0 if the
// view is not reached or the path does not fit.
int ZAbsoluteWindow::keyPath(long start, long* path, int capacity) const {
  if (!m_pView || start == -1) return 0;
  const long viewKey = m_pView->GetViewKey();
  const long modelKey = m_pView->GetModelKey();
  int n = 0;
  for (long k = start;;) {
    if (n >= capacity) return 0;
    path[n++] = k;
    if (k == viewKey) return n;
    // At the model the climb continues from the view's overwrite key instead of the model's owner,
    // since the owner chain from there need not lead to this view.
    if (k == modelKey && modelKey != -1) {
      k = m_pView->GetOverwriteKey();
      continue;
    }
    ZC_KEY o = -1;
    ZC_Show_Owner_By_Key(k, &o);
    if (o == -1 || o == k) return 0;  // reached the root without meeting the view
    k = o;
  }
}

// Converts one point between two coordinate systems as seen from the start segment. On false the
// contents of out must not be used.
bool ZAbsoluteWindow::convert(long start, const char* from, const float* in, const char* to, float* out) const {
  long path[kMaxPath];
  const int n = keyPath(start, path, kMaxPath);
  if (n == 0) return false;
  ZC_KEY keys[kMaxPath];
  for (int i = 0; i < n; ++i) keys[i] = path[i];
  return ZC_Compute_Coordinates_By_Path(n, keys, from, in, to, out);
}

// Turns a pixel distance from the left or right border into the owner's window x. The result stays
// 0 for other types or if a conversion fails.
void ZAbsoluteWindow::AdjustX(float value, AbsoluteWindowType type, float& out) {
  out = 0;
  const long o = owner();
  if (type == AbsoluteWindowPixelsFromLeft) {
    const float p[3] = {value, 0, 0};
    float w[3];
    if (convert(o, "local pixels", p, "local window", w)) out = w[0];
  } else if (type == AbsoluteWindowPixelsFromRight) {
    const float edge[3] = {1, 0, 0};
    float px[3], w[3];
    if (!convert(o, "local window", edge, "local pixels", px)) return;
    // The right border, x = 1, is first converted to pixels, then moved left. In an owner 800
    // pixels wide that starts at pixel 0, a value of 100 gives pixel 700 and window x = 0.75.
    px[0] -= value;
    if (convert(o, "local pixels", px, "local window", w)) out = w[0];
  }
}

void ZAbsoluteWindow::AdjustY(float value, AbsoluteWindowType type, float& out) {
  out = 0;
  const long o = owner();
  if (type == AbsoluteWindowPixelsFromTop) {
    const float p[3] = {0, value, 0};
    float w[3];
    if (convert(o, "local pixels", p, "local window", w)) out = w[1];
  } else if (type == AbsoluteWindowPixelsFromBottom) {
    const float edge[3] = {0, -1, 0};
    float px[3], w[3];
    if (!convert(o, "local window", edge, "local pixels", px)) return;
    // Pixel rows count downwards from the top, so subtracting moves up from the bottom border.
    px[1] -= value;
    if (convert(o, "local pixels", px, "local window", w)) out = w[1];
  }
}

// Returns true if the window was not set, because the options are invalid or the result is
// rejected, and false if it was set.
bool ZAbsoluteWindow::Adjust() {
  if (!m_bValid) return true;
  float left = 0, top = 0, right = 0, bottom = 0;
  if (m_XPosType == AbsoluteWindowWindowUnits)
    left = m_XPos;
  else
    AdjustX(m_XPos, m_XPosType, left);
  AdjustY(m_YPos, m_YPosType, top);

  // With this type the width is a size, added to the left edge: x = 10 and width = 200 put the
  // right edge at pixel 210. When x is measured from the right border the width is subtracted
  // instead, so 210 and 200 leave the right edge 10 pixels from that border.
  if (m_WidthType == AbsoluteWindowPixelsFromLeft) {
    if (m_XPosType == AbsoluteWindowPixelsFromLeft) {
      AdjustX(m_XPos + m_Width, AbsoluteWindowPixelsFromLeft, right);
    } else if (m_XPosType == AbsoluteWindowPixelsFromRight) {
      AdjustX(m_XPos - m_Width, AbsoluteWindowPixelsFromRight, right);
    } else {
      // The left edge is in window units here, so it is converted to pixels before the width in
      // pixels can be added.
      const float edge[3] = {m_XPos, 0, 0};
      float px[3] = {0, 0, 0};
      convert(owner(), "local window", edge, "local pixels", px);
      AdjustX(px[0] + m_Width, AbsoluteWindowPixelsFromLeft, right);
    }
  } else {
    // With the other types the width is no size but the position of the right edge itself.
    AdjustX(m_Width, m_WidthType, right);
  }

  if (m_HeightType == AbsoluteWindowPixelsFromTop) {
    if (m_YPosType == AbsoluteWindowPixelsFromTop)
      AdjustY(m_YPos + m_Height, AbsoluteWindowPixelsFromTop, bottom);
    else
      AdjustY(m_YPos - m_Height, AbsoluteWindowPixelsFromBottom, bottom);
  } else {
    AdjustY(m_Height, m_HeightType, bottom);
  }

  // All four edges are 0 when every conversion fails, for example without a path to the view. The
  // window then keeps its former place.
  const bool rejected = offOneSide(left, right) || offOneSide(top, bottom) ||
                        (left == 0 && right == 0 && top == 0 && bottom == 0) || top < bottom;
  if (!rejected) {
    OpenKey segment(m_Key);
    ZC_Set_Window(left, right, bottom, top);
  }
  if (m_bShowBackground && !rejected) {
    const long o = owner();
    if (o != -1) {
      OpenKey ownerSegment(o);
      // Removes the box drawn by an earlier call, so repeated adjusting does not pile up shadows.
      // Other geometry directly in the owner segment goes with it.
      ZC_Flush_Contents(".", "geometry");
      // Makes the owner's camera span -1 to 1, so the box can use the window coordinates computed
      // above.
      ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
      // Offset right and down, so it reads as a shadow behind the window.
      ZPoint a(left + 0.005f, top - 0.007f, 0), b(right + 0.005f, bottom - 0.007f, 0);
      ZUtility::InsertBox(&a, &b);
      ZC_Set_Color("faces = dark grey");
      ZC_Set_Visibility("cutting planes = off");
    }
  }
  return rejected;
}

bool ZAbsoluteWindow::CalculateLocalWindowPos(float x, float y, float& lx, float& ly) {
  const float in[3] = {x, y, 0};
  float out[3];
  if (!convert(m_Key, "outer window", in, "local window", out)) return false;
  lx = out[0];
  ly = out[1];
  return true;
}

// Points exactly on the border count as inside; a failed conversion counts as outside.
bool ZAbsoluteWindow::IsPositionInWindow(float x, float y) {
  float lx = 0, ly = 0;
  if (!CalculateLocalWindowPos(x, y, lx, ly)) return false;
  return lx >= -1 && lx <= 1 && ly >= -1 && ly <= 1;
}

// Ignores the position passed in and returns the window's lower left corner in outer window
// coordinates.
bool ZAbsoluteWindow::CalculateOuterWindowPos(float, float, float& ox, float& oy) {
  const float corner[3] = {-1, -1, -1};
  float out[3];
  if (!convert(m_Key, "local window", corner, "outer window", out)) return false;
  ox = out[0];
  oy = out[1];
  return true;
}

bool ZAbsoluteWindow::SetWindow(ZBaseView* view, float xpos, float ypos, float width, float height,
                                AbsoluteWindowType xposType, AbsoluteWindowType yposType,
                                AbsoluteWindowType widthType, AbsoluteWindowType heightType, bool showBackground) {
  // The object is temporary, but its constructor stores the placement on the open segment, where
  // AdjustAll finds it later.
  ZAbsoluteWindow window(view, ZC_Create_Segment("."), xpos, ypos, width, height, xposType, yposType, widthType,
                         heightType, showBackground);
  return window.Adjust();
}

bool ZAbsoluteWindow::IsPositionInWindow(ZBaseView* view, float x, float y) {
  if (!ZUtility::ShowOneUserOption("aw_xpos")) return false;
  ZAbsoluteWindow window(view, ZC_Create_Segment("."));
  return window.IsPositionInWindow(x, y);
}

bool ZAbsoluteWindow::CalculateLocalWindowPos(ZBaseView* view, float x, float y, float& lx, float& ly) {
  ZAbsoluteWindow window(view, ZC_Create_Segment("."));
  return window.CalculateLocalWindowPos(x, y, lx, ly);
}

bool ZAbsoluteWindow::CalculateOuterWindowPos(ZBaseView* view, float x, float y, float& ox, float& oy) {
  ZAbsoluteWindow window(view, ZC_Create_Segment("."));
  return window.CalculateOuterWindowPos(x, y, ox, oy);
}

void ZAbsoluteWindow::AdjustAll(ZBaseView* view) {
  // Keys first: adjusting may add background geometry, which must not disturb the search.
  std::vector<long> found;
  // The search covers the segments below the open one, so the caller chooses its scope by what it
  // opens.
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) found.push_back(key);
  ZC_End_Contents_Search();
  for (long k : found) {
    // Keeps only segments that hold the option themselves; a lookup answered by another key does
    // not make this segment a placed window.
    if (ZUtility::UserOptionExists(k, "aw_xpos") != k) continue;
    ZAbsoluteWindow window(view, k);
    window.Adjust();
  }
}
