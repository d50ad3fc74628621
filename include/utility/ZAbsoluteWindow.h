#pragma once
// ZAbsoluteWindow: a subwindow segment of a view placed in pixels from the edges of the view window
// (or, for its left edge, in window units), so that it keeps its pixel geometry when the view is
// resized. The placement lives on the subwindow segment as user options ("aw_xpos" and its
// siblings), so it travels with saved scenes; values read back from a scene are numbers parsed in
// the "C" locale and checked, and a segment whose options are unusable is left alone.
#include "../foundation/ZExport.h"

class ZBaseView;

// 0 pixels from the left edge, 1 pixels back from the right edge, 2 pixels down from the top edge,
// 3 pixels up from the bottom edge, 4 window units (left edge only: used as it stands).
typedef int AbsoluteWindowType;
enum {
  AbsoluteWindowPixelsFromLeft = 0,
  AbsoluteWindowPixelsFromRight = 1,
  AbsoluteWindowPixelsFromTop = 2,
  AbsoluteWindowPixelsFromBottom = 3,
  AbsoluteWindowWindowUnits = 4
};

class Z_API ZAbsoluteWindow {
 public:
  // Writes the placement to the segment's user options and reads it back.
  ZAbsoluteWindow(ZBaseView* view, long key, float xpos, float ypos, float width, float height,
                  AbsoluteWindowType xposType, AbsoluteWindowType yposType, AbsoluteWindowType widthType,
                  AbsoluteWindowType heightType, bool showBackground);
  // Reads the placement from the segment's user options.
  ZAbsoluteWindow(ZBaseView* view, long key);

  // Reads the nine user options; false (and an all-zero placement) when "aw_xpos" is missing or a
  // value is not a finite number or a known type.
  bool DecipherOptions();
  // The pixel value as window units of the subwindow's owner; 0 for a type of the other axis.
  void AdjustX(float value, AbsoluteWindowType type, float& out);
  void AdjustY(float value, AbsoluteWindowType type, float& out);
  // Sets the subwindow from the placement. True when the window was rejected (off the view, empty
  // or upside down, or unreadable); the segment then keeps the window it had.
  bool Adjust();
  // Whether the outer-window point lies in the subwindow, its border included.
  bool IsPositionInWindow(float x, float y);
  // False when the segment cannot be reached from the view.
  bool CalculateLocalWindowPos(float x, float y, float& lx, float& ly);
  // The subwindow's lower-left corner in outer-window units; x and y are not used.
  bool CalculateOuterWindowPos(float x, float y, float& ox, float& oy);

  // Static forms on the open segment.
  static bool SetWindow(ZBaseView* view, float xpos, float ypos, float width, float height,
                        AbsoluteWindowType xposType, AbsoluteWindowType yposType, AbsoluteWindowType widthType,
                        AbsoluteWindowType heightType, bool showBackground);
  static bool IsPositionInWindow(ZBaseView* view, float x, float y);
  static bool CalculateLocalWindowPos(ZBaseView* view, float x, float y, float& lx, float& ly);
  static bool CalculateOuterWindowPos(ZBaseView* view, float x, float y, float& ox, float& oy);
  // Adjusts every absolute window at or below the open segment.
  static void AdjustAll(ZBaseView* view);

  float GetXPos() const { return m_XPos; }
  float GetYPos() const { return m_YPos; }
  float GetWidth() const { return m_Width; }
  float GetHeight() const { return m_Height; }
  long GetKey() const { return m_Key; }

 private:
  // The keys from start up to the view's driver segment, through the overwrite segment where the
  // model is included; 0 when the segment is not below the view or the path is too deep.
  int keyPath(long start, long* path, int capacity) const;
  bool convert(long start, const char* from, const float* in, const char* to, float* out) const;
  long owner() const;

  ZBaseView* m_pView;
  float m_Width;
  float m_Height;
  float m_XPos;
  float m_YPos;
  AbsoluteWindowType m_XPosType;
  AbsoluteWindowType m_YPosType;
  AbsoluteWindowType m_WidthType;
  AbsoluteWindowType m_HeightType;
  bool m_bShowBackground;
  long m_Key;
  bool m_bValid;
};
