// Captioned pixel-sized subwindows and the texture picker built on them.
#include "rendering/ZSubwindow2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/ZSubwindow.h"
#include "rendering/detail/ZSubwindowOptions.h"
#include "utility/ZAbsoluteWindow.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"

namespace {

// Upper limit on the tiles a click is tested against.
const int kPickableTiles = 30;

using zv_detail::ChildNamed;
using zv_detail::SegmentPath;

// Returns a finished list, so callers may open and change other segments while they walk through
// it. The "." keeps the search to the segment itself.
std::vector<std::pair<std::string, long>> contents(long key, const char* filter) {
  std::vector<std::pair<std::string, long>> out;
  ZC_Open_Segment_By_Key(key);
  ZC_Begin_Contents_Search(".", filter);
  char type[64];
  ZC_KEY k = -1;
  while (ZC_Find_Contents(type, &k)) out.emplace_back(type, k);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return out;
}

// The segment of the first style in a segment, -1 when none.
long firstStyle(long key) {
  for (const auto& c : contents(key, "styles")) {
    char path[4096] = "";
    // A style that leads to no segment is passed over and the next one tried.
    const long styled = ZC_Show_Style_Segment(c.second, path);
    if (styled != -1) return styled;
  }
  return -1;
}

}  // namespace

// The keys stay -1 until Insert or GetFromKey sets them, and UpdateContent does nothing before
// that. Position and size are in pixels here, unlike the -1..1 edges of ZSubwindow.
ZSubwindow2::ZSubwindow2()
    : ZBaseOperator(nullptr, 0, 1),
      m_SubwindowKey(-1),
      m_WindowKey(-1),
      m_X(0),
      m_Width(100),
      m_Height(100),
      m_Y(0),
      m_Type(0),
      m_Appearance(0),
      m_DragMode(0),
      m_LastPoint(0, 0, 0),
      m_ScrollCells(10),
      m_ScrollOffset(0),
      m_MinWidth(0),
      m_MinHeight(0) {
  m_Caption[0] = '\0';
}

ZSubwindow2::ZSubwindow2(ZBaseView* view) : ZSubwindow2() {
  m_pView = view;
  zv_detail::RegisterSubwindowListeners(view, this, true);
}

ZSubwindow2::~ZSubwindow2() { zv_detail::RegisterSubwindowListeners(m_pView, this, false); }

// Takes a path of several levels, such as "border/scrollbar/box". DrawScrollBox asks for the same
// path again on each scroll step and flushes what it gets, so repeated calls have to lead to the
// same segment.
long ZSubwindow2::Child(const char* path) {
  ZC_Open_Segment_By_Key(m_WindowKey);
  const long key = ZC_Create_Segment(path);
  ZC_Close_Segment();
  return key;
}

namespace {

// A caption is host text: quoted, so a comma or "=" in it cannot cut it short or set another option.
// The option parser takes no control characters, and a caption holding all three quotes loses its
// backquotes.
std::string QuotedCaption(const char* caption) {
  std::string text(caption);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string quoted;
  if (!ZSegmentPathGuard::QuoteName(text, quoted)) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    ZSegmentPathGuard::QuoteName(text, quoted);
  }
  return quoted;
}

}  // namespace

// The value goes into the option text as it stands. Free text must be quoted by the caller, as
// ChangeType does with the caption.
void ZSubwindow2::WriteOption(const char* name, const char* value) {
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Set_User_Options(Z_FORMAT_TEXT("%s = %s", name, value).text());
  ZC_Close_Segment();
}

// A null caption keeps the present one, and a long one is cut to fit the buffer. The minimum sizes
// must be set before ChangeType, which stores and applies them through SetSize. The content comes
// last, because it is placed inside the window built there.
void ZSubwindow2::Insert(float x, float width, float height, float y, const char* caption, float minWidth,
                         float minHeight, int type, long appearance) {
  if (caption) {
    std::strncpy(m_Caption, caption, sizeof m_Caption - 1);
    m_Caption[sizeof m_Caption - 1] = '\0';
  }
  m_SubwindowKey = zv_detail::MakeSubwindowSegment(m_WindowKey);
  m_X = x, m_Width = width, m_Height = height, m_Y = y;
  m_MinWidth = minWidth, m_MinHeight = minHeight;
  ChangeType(type, appearance);
  UpdateContent();
}

void ZSubwindow2::GetFromKey(long key) {
  m_SubwindowKey = key;
  m_WindowKey = zv_detail::ReadStoredSubwindow(key, [this] { GetParameters(); });
}

// The size option holds six numbers here, in the order SetSize writes them: x, width, height, y
// and the two minimums. If they cannot all be read, the values held before stay.
void ZSubwindow2::GetParameters() {
  ZUserOptions options;
  zv_detail::ReadTypeAndAppearance(options, m_Type, m_Appearance);
  float size[6];
  if (zv_detail::ScanFloats(options.Show_One_User_Option("wsize"), size, 6) && options.IsValid()) {
    m_X = size[0], m_Width = std::max(size[1], 0.01f), m_Height = std::max(size[2], 0.01f), m_Y = size[3];
    m_MinWidth = size[4], m_MinHeight = size[5];
  }
  const char* caption = options.Show_One_User_Option("wcaption");
  if (options.IsValid() && caption) {
    // Written quoted; the caption holds 255 characters, a saved scene may hold more.
    std::string text(caption);
    // Strips one pair of matching quotes, so 'Tools' in quotes becomes Tools. The length test
    // keeps a lone quote character from being taken as both ends.
    if (text.size() >= 2 && std::strchr("'\"`", text.front()) && text.back() == text.front())
      text = text.substr(1, text.size() - 2);
    std::strncpy(m_Caption, text.c_str(), sizeof m_Caption - 1);
    m_Caption[sizeof m_Caption - 1] = '\0';
  }
}

// Type and appearance go in first because BuildBorder draws from them. The caption is written out
// again as well, so the stored options match what the border shows.
void ZSubwindow2::ChangeType(int type, long appearance) {
  m_Type = type;
  m_Appearance = appearance;
  SetSize(m_X, m_Width, m_Height, m_Y);
  BuildBorder();
  WriteOption("wtype", Z_FORMAT_TEXT("%d", m_Type).text());
  WriteOption("wappr", Z_FORMAT_TEXT("%ld", m_Appearance).text());
  WriteOption("wcaption", QuotedCaption(m_Caption).c_str());
}

// y counts pixels from the top. The minimums act on the window shown, not on the stored size: with
// a width of 50 and a minimum of 80, the window is 80 pixels wide while m_Width and the option
// keep 50.
void ZSubwindow2::SetSize(float x, float width, float height, float y) {
  m_X = x, m_Width = width, m_Height = height, m_Y = y;
  WriteOption("wsize", Z_FORMAT_TEXT("%f %f %f %f %f %f", x, width, height, y, m_MinWidth, m_MinHeight).text());
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZAbsoluteWindow::SetWindow(m_pView, x, y, std::max(width, m_MinWidth), std::max(height, m_MinHeight),
                             AbsoluteWindowPixelsFromLeft, AbsoluteWindowPixelsFromTop, AbsoluteWindowPixelsFromLeft,
                             AbsoluteWindowPixelsFromTop, true);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(m_SubwindowKey);
  ZC_Set_Visibility("cutting planes = off");
  ZC_Close_Segment();
}

// Each handle gets a segment of its own: "top", "top/delete", "sizefield" and "scrollbar". InArea
// finds them by these names, so a handle that is not drawn cannot be hit, and a renamed one would
// stop reacting. The border is flushed and rebuilt, while "content" keeps what it holds.
void ZSubwindow2::BuildBorder() {
  ZBaseView* view = m_pView;
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Set_Color("window = grey, window contrast = black, text = black, lines = black");
  ZC_Set_Window_Frame((m_Appearance & 0x01) ? "on" : "off");
  ZC_Open_Segment("content");
  ZAbsoluteWindow::SetWindow(view, 0, 20, 20, 0, 0, 2, 1, 3, false);
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Set_Window_Frame("inset");
  ZC_Close_Segment();
  ZC_Open_Segment("border");
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Set_Visibility("lines = on");
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Line_Weight(2);
  if (m_Appearance & 0x04) {
    ZC_Open_Segment("top");
    ZAbsoluteWindow::SetWindow(view, 0, 0, 0, 20, 0, 2, 1, 2, false);
    ZC_Set_Line_Weight(1);
    ZC_Set_Rendering_Options("anti-alias=(text,no lines)");
    ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
    ZC_Set_Window_Frame("inset");
    ZC_Insert_Text(0, 0, 0, m_Caption);
    ZC_Set_Text_Alignment("**");
    ZC_Set_Text_Font("name = sans serif, size = 10pixels");
    ZC_Set_Color("window = blue, window contrast = light blue, text = white, lines = black");
    // The delete button sits inside the title bar, so it needs both bits. OnLButtonDown tests the
    // same pair.
    if (m_Appearance & 0x10) {
      ZC_Open_Segment("delete");
      ZC_Set_Color("lines = white, window = red");
      ZC_Set_Rendering_Options("anti-alias=(no text,lines)");
      ZAbsoluteWindow::SetWindow(view, 15, 0, 0, 15, 1, 2, 1, 2, false);
      ZC_Insert_Line(-1, -1, 0, 1, 1, 0);
      ZC_Insert_Line(-1, 1, 0, 1, -1, 0);
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  if (m_Appearance & 0x02) {
    ZC_Open_Segment("sizefield");
    ZAbsoluteWindow::SetWindow(view, 20, 20, 20, 20, 1, 3, 0, 2, false);
    ZC_Set_Line_Weight(1);
    ZC_Set_Color("faces = white, lines = black, window = light grey, window contrast = grey");
    ZUtility::InsertRectangle(".", -0.9f, -0.9f, 0.9f, 0.9f, 1, false);
    ZUtility::InsertRectangle(".", -0.7f, -0.7f, 0.7f, 0.7f, 0, false);
    ZC_Close_Segment();
  }
  if (m_Appearance & 0x20) {
    ZC_Open_Segment("scrollbar");
    ZAbsoluteWindow::SetWindow(view, 18, 20, 18, 20, 1, 2, 0, 3, false);
    ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
    ZC_Set_Window_Frame("inset");
    ZC_Set_Color("window = light light grey, window contrast = light light grey, text = black, lines = black");
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Flushing the border also removed the scroll thumb, so it is drawn anew. This waits until the
  // segments are closed, as DrawScrollBox opens its own by key.
  DrawScrollBox();
}

void ZSubwindow2::GetScrollThumb(float& top, float& height) const {
  // In floating point: 2 / 10 in integers is 0, a thumb of no height.
  height = 2.0f / static_cast<float>(std::max(1, m_ScrollCells));
  // The bar runs from 1 at the top to -1 at the bottom, 2 in all. With 10 cells and an offset of
  // 3, the thumb is 0.2 high and its top is at 0.97 - 0.6 = 0.37.
  top = 0.97f - static_cast<float>(m_ScrollOffset) * height;
}

void ZSubwindow2::DrawScrollBox() {
  // Without this test, Child would create a scrollbar segment in a window that has none, and
  // InArea would then find it.
  if (!(m_Appearance & 0x20)) return;
  float t = 0, a = 0;
  GetScrollThumb(t, a);
  ZC_Open_Segment_By_Key(Child("border/scrollbar/box"));
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Visibility("edges = on");
  ZC_Set_Edge_Weight(2);
  ZC_Set_Color("faces = light light blue, lines = white, edges = white");
  ZC_Set_Line_Weight(1);
  ZUtility::InsertRectangle(".", -1, t, 0.8f, t - a, 0, true);
  ZC_Close_Segment();
}

// Asks the drawn segment itself whether it contains the point, so hit areas follow the pixel
// layout without a second set of numbers.
bool ZSubwindow2::InArea(const char* path, const ZPoint& p) {
  const long key = ChildNamed(ChildNamed(m_WindowKey, "border"), path);
  if (key == -1) return false;
  ZC_Open_Segment_By_Key(key);
  const bool in = ZAbsoluteWindow::IsPositionInWindow(m_pView, p.x, p.y);
  ZC_Close_Segment();
  return in;
}

// Turns a mouse position into a number of cells from the top of the bar. With 10 cells a cell is
// 0.2 high, so a local y of 0.3 gives 0.7 / 0.2 = 3.5 and thus offset 3. If there is no bar or the
// conversion fails, the present offset is kept.
int ZSubwindow2::ScrollOffsetAt(const ZPoint& p) {
  const long key = ChildNamed(ChildNamed(m_WindowKey, "border"), "scrollbar");
  float lx = 0, ly = 0;
  if (key == -1) return m_ScrollOffset;
  ZC_Open_Segment_By_Key(key);
  const bool ok = ZAbsoluteWindow::CalculateLocalWindowPos(m_pView, p.x, p.y, lx, ly);
  ZC_Close_Segment();
  if (!ok || !std::isfinite(ly)) return m_ScrollOffset;
  const float cell = 2.0f / static_cast<float>(std::max(1, m_ScrollCells));
  const float v = (1 - ly) / cell;
  // The wide limits keep the cast to int defined for extreme positions.
  return static_cast<int>(std::max(-1e6f, std::min(1e6f, v)));  // towards zero, not clamped to the bar
}

bool ZSubwindow2::IsSubwindow(long key) { return key != -1 && ChildNamed(key, "window") != -1; }

long ZSubwindow2::FindSubwindowFromSegment(long key) {
  // A helper without a view registers no listeners, so it can be made and dropped freely.
  ZSubwindow helper;
  return helper.FindSubwindowFromSegment(key);
}

bool ZSubwindow2::FindSubwindow(ZBaseView* view, ZPoint& point, bool& inContent) {
  // Built without a view on purpose: the constructor then registers nothing. SetView supplies the
  // view afterwards, and since the registration flag is still false, the destructor has nothing to
  // take off.
  ZSubwindow helper(nullptr);
  helper.SetView(view);
  if (!helper.FindSubwindow(view, point, inContent)) return false;
  // The helper has read the options in its own four-number layout, so just its key is used and the
  // values are read again here.
  GetFromKey(helper.GetKey());
  return true;
}

// Finds the subwindow under the mouse, loads it and picks a drag mode. Returns 999 when the click
// is taken. Scrollbar and delete button come first; the button has to precede the title bar that
// contains it.
int ZSubwindow2::OnLButtonDown(ZEventInfo& e) {
  if (OperatorStarted() || !m_pView) return 0;
  SetOperatorStarted(true);
  m_DragMode = 1;
  ZPoint p = e.GetMouseWindowPos();
  bool inContent = false;
  if (!FindSubwindow(m_pView, p, inContent)) {
    SetOperatorStarted(false);
    return 0;
  }
  if ((m_Appearance & 0x20) && InArea("scrollbar", p)) {
    // Scrolling starts with the click itself. The operator stays started, so later moves go on
    // scrolling, and they use the mouse position, not a step from m_LastPoint.
    m_DragMode = 6;
    m_ScrollOffset = ScrollOffsetAt(p);
    DrawScrollBox();
    UpdateContent();
    m_pView->Update();
    return 999;
  }
  if ((m_Appearance & 0x10) && (m_Appearance & 0x04) && InArea("top/delete", p)) {
    ZC_Delete_By_Key(m_SubwindowKey);
    Reset();
    m_pView->Update();
    SetOperatorStarted(false);
    return 999;
  }
  // Height of the click in the window's own -1..1 range. Bit 0x08 allows a content drag below
  // 0.93. If the conversion sets nothing, the 0 counts as inside.
  float top = 0;
  {
    float ox = 0, oy = 0;
    ZC_Open_Segment_By_Key(m_WindowKey);
    ZAbsoluteWindow::CalculateLocalWindowPos(m_pView, p.x, p.y, ox, oy);
    ZC_Close_Segment();
    top = oy;
  }
  if ((m_Appearance & 0x02) && InArea("sizefield", p)) {
    m_DragMode = 2;
  } else if ((m_Appearance & 0x04) && InArea("top", p)) {
    m_DragMode = 1;
  } else if ((m_Appearance & 0x08) && top < 1 - 0.07f) {
    // Mode 5 moves nothing in this class. ZTexturePickerWindow uses it to drag a texture out.
    m_DragMode = 5;
  } else {
    SetOperatorStarted(false);
    return 0;
  }
  m_LastPoint = p;
  SetFirstPoint(p);
  return 999;
}

int ZSubwindow2::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!OperatorStarted() || !m_pView || m_SubwindowKey == -1) return 0;
  const ZPoint p = e.GetMouseWindowPos();
  // Position and size are kept in pixels, so both mouse points are converted before the step is
  // taken. If either conversion fails, the step is zero and the window stays put.
  float a[3] = {m_LastPoint.x, m_LastPoint.y, 0}, b[3] = {p.x, p.y, 0}, pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
  ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
  const bool ok = ZC_Compute_Coordinates(".", "local window", a, "local pixels", pa) &&
                  ZC_Compute_Coordinates(".", "local window", b, "local pixels", pb);
  ZC_Close_Segment();
  const float dx = ok ? pb[0] - pa[0] : 0, dy = ok ? pb[1] - pa[1] : 0;
  if (m_DragMode == 6) {
    m_ScrollOffset = ScrollOffsetAt(p);
    DrawScrollBox();
    UpdateContent();
  } else if (m_DragMode == 1) {
    SetPosition(m_X + dx, m_Y + dy);
  } else if (m_DragMode == 2) {
    // dy is added, not subtracted as in ZSubwindow, because pixel rows count downwards. Border and
    // content are then rebuilt to fit the new size.
    SetSize(std::max(0.01f, m_Width + dx), std::max(0.01f, m_Height + dy));
    BuildBorder();
    UpdateContent();
  }
  m_pView->Update();
  m_LastPoint = p;
  return 999;
}

int ZSubwindow2::OnLButtonUp(ZEventInfo& e) {
  if (!OperatorStarted()) return ZBaseOperator::OnLButtonUp(e);
  SetOperatorStarted(false);
  return 999;
}

int ZSubwindow2::PreFitWorldEvent(ZBaseView* view) {
  // The handler works on the view's common "subwindows" segment and needs no state of its own, so
  // a bare helper will do.
  ZSubwindow helper;
  return helper.PreFitWorldEvent(view);
}

int ZSubwindow2::PostFitWorldEvent(ZBaseView* view) {
  ZSubwindow helper;
  return helper.PostFitWorldEvent(view);
}


int ZSubwindow2::SetupHandlesEvent(ZBaseView*, long key, bool) {
  return zv_detail::SubwindowObjectSegment(key) != -1 ? 999 : 0;
}

// Without p, the new upper left corner comes from the matrix translation, taken as pixels. This
// kind of subwindow has no magnification, so m[14] is not used.
int ZSubwindow2::ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p) {
  const long segment = zv_detail::SubwindowObjectSegment(key);
  if (segment == -1) return 0;
  float m[16];
  zv_detail::TakeModellingMatrix(segment, m);
  GetFromKey(segment);
  if (p)
    SetPosition(p->x, p->y);
  else
    SetPosition(m[12], m[13]);
  view->Update();
  return 999;
}

int ZSubwindow2::ObjectScaledEvent(ZBaseView* view, long key, ZPoint& p) {
  const long segment = zv_detail::SubwindowObjectSegment(key);
  if (segment == -1) return 0;
  float m[16];
  zv_detail::TakeModellingMatrix(segment, m);
  GetFromKey(segment);
  // p holds the new width and height in pixels; SetSize applies the minimums to the window shown.
  SetSize(p.x, p.y);
  view->Update();
  return 999;
}

// ---- texture picker --------------------------------------------------------------------------

void ZTexturePickerWindow::SetupPreviewScene() {
  // Fills whichever segment is open, so the caller must open one first. Tiles and drag image both
  // use it and therefore look alike.
  ZC_Set_Camera_Position(0, 0, -4.2f);
  ZC_Set_Camera_Target(0, 0, 0);
  ZC_Set_Camera_Up_Vector(0, 1, 0);
  ZC_Set_Camera_Field(2, 2);
  ZC_Set_Camera_Projection("stretched");
  ZC_Orbit_Camera(45, 45);
  ZC_Flush_Contents(".", "geometry, segments");
  ZUtilityGeometryCreation::CreateSphere(ZPoint(0, 0, 0), 0.8f, 25, ZPoint(0, 1, 0), ZPoint(0, 0, 1));
  ZC_Insert_Line(-1, -1, -1, 1, 1, 1);
  ZC_Insert_Line(-1, 1, -1, 1, -1, 1);
  ZC_Insert_Distant_Light(0, 0, -1);
}

// Rebuilds the list of tiles from the model's "styles" segment. The old tiles are flushed before
// the styles are looked up, so the picker ends up empty if there are none.
void ZTexturePickerWindow::UpdateContent() {
  if (!m_pView || !m_pView->GetModel() || m_WindowKey == -1) return;
  const long textures = Child("content/textures");
  ZC_Open_Segment_By_Key(textures);
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Visibility("lights = on");
  ZC_Close_Segment();
  const long styles = ChildNamed(m_pView->GetModel()->GetModelKey(), "styles");
  if (styles == -1) return;
  int i = 0, n = 0;
  for (const auto& s : contents(styles, "segments")) {
    if (SegmentPath(s.second).find("textures") != std::string::npos) continue;
    // i counts the styles that qualify, n the tiles made. With an offset of 2 and five styles, the
    // third to fifth become tiles 0 to 2. Names without gaps matter, as OnLButtonDown stops at the
    // first missing number.
    if (i++ < m_ScrollOffset) continue;
    ZC_Open_Segment_By_Key(textures);
    ZC_Open_Segment(Z_FORMAT_TEXT("%d", n).text());
    SetupPreviewScene();
    // Tiles are stacked 80 pixels apart, so tile 2 starts at 160.
    ZAbsoluteWindow::SetWindow(m_pView, 0, 80.0f * n, 0, 80, 0, 2, 1, 2, false);
    ZC_Style_Segment_By_Key(s.second);
    ZC_Close_Segment();
    ZC_Close_Segment();
    ++n;
  }
}

// The base class runs first, since it loads the subwindow and sets the drag mode. Only a content
// drag, mode 5, goes on to look for a tile.
int ZTexturePickerWindow::OnLButtonDown(ZEventInfo& e) {
  const int result = ZSubwindow2::OnLButtonDown(e);
  if (m_DragMode != 5 || !OperatorStarted()) return result;
  const ZPoint p = e.GetMouseWindowPos();
  const long textures = ChildNamed(ChildNamed(m_WindowKey, "content"), "textures");
  long style = -1;
  for (int n = 0; n < kPickableTiles && style == -1; ++n) {
    const long tile = ChildNamed(textures, Z_FORMAT_TEXT("%d", n).text());
    if (tile == -1) break;
    ZC_Open_Segment_By_Key(tile);
    const bool in = ZAbsoluteWindow::IsPositionInWindow(m_pView, p.x, p.y);
    ZC_Close_Segment();
    if (in) style = firstStyle(tile);
  }
  if (style == -1) {
    // No tile was hit. Leaving mode 5 keeps the move and release handlers from treating this as a
    // texture drag, while the operator stays started until the button comes up.
    m_DragMode = 0;
    return result;
  }
  ZC_Open_Segment_By_Key(m_pView->GetSceneKey());
  ZC_Open_Segment("tempwindow");
  ZC_Flush_Contents(".", "everything");
  SetupPreviewScene();
  // The drag image also serves as memory: the move and release handlers read the chosen style back
  // from this segment, as no member keeps it.
  ZC_Style_Segment_By_Key(style);
  ZC_Set_Rendering_Options("attribute lock = color");
  ZC_Set_Color("transmission = light grey");
  ZC_Set_Window_Pattern("clear");
  ZC_Close_Segment();
  ZC_Close_Segment();
  // Places the image at once, so it appears under the cursor before the mouse first moves.
  MoveDragImage(e);
  return result;
}

void ZTexturePickerWindow::MoveDragImage(ZEventInfo& e) {
  const ZPoint& px = e.GetMousePixelPos();
  const long temp = ChildNamed(m_pView->GetSceneKey(), "tempwindow");
  if (temp == -1) return;
  ZC_Open_Segment_By_Key(temp);
  // Centres the 80 pixel image on the cursor: at (200, 150) it starts at (160, 110).
  ZAbsoluteWindow::SetWindow(m_pView, px.x - 40, px.y - 40, 80, 80, 0, 2, 0, 2, false);
  ZC_Close_Segment();
}

// Applies a style, given by its path, to the segment under the cursor. If nothing is hit, the
// scene stays unchanged.
void ZTexturePickerWindow::StyleUnderCursor(ZEventInfo& e, const char* style) {
  const ZPoint& p = e.GetMouseWindowPos();
  const long hit = ZUtility::SelectUnderCursor(m_pView, p.x, p.y, false, false);
  if (hit == -1) return;
  const long segment = ZUtility::GrabSegment(hit);
  // Nothing inside a subwindow takes a texture, the picker's own tiles included.
  if (segment == -1 || FindSubwindowFromSegment(segment) != -1 || IsSubwindow(segment)) return;
  ZC_Open_Segment_By_Key(segment);
  // The old styles go first, so the new one replaces them and does not join them.
  ZC_Flush_Contents(".", "styles");
  ZC_Style_Segment(style);
  ZC_Close_Segment();
}

int ZTexturePickerWindow::OnLButtonDownAndMove(ZEventInfo& e) {
  if (m_DragMode != 5 || !OperatorStarted() || !m_pView) return ZSubwindow2::OnLButtonDownAndMove(e);
  MoveDragImage(e);
  // With flag 0x4 set, the style is applied at each step of the drag as well as at release.
  if (e.GetFlags() & 0x4) {
    const long temp = ChildNamed(m_pView->GetSceneKey(), "tempwindow");
    const long style = temp == -1 ? -1 : firstStyle(temp);
    if (style != -1) StyleUnderCursor(e, SegmentPath(style).c_str());
  }
  m_pView->Update();
  return 999;
}

// The order matters. The style path is copied out while the drag image still exists, then the
// image is deleted so that the selection cannot hit it, and then the style is applied.
int ZTexturePickerWindow::OnLButtonUp(ZEventInfo& e) {
  if (m_DragMode == 5 && OperatorStarted() && m_pView) {
    const long temp = ChildNamed(m_pView->GetSceneKey(), "tempwindow");
    const long style = temp == -1 ? -1 : firstStyle(temp);
    const std::string stylePath = style == -1 ? std::string() : SegmentPath(style);
    if (temp != -1) ZC_Delete_By_Key(temp);
    if (!stylePath.empty()) StyleUnderCursor(e, stylePath.c_str());
    m_pView->Update();
  }
  // Comes last because it clears the started flag, which the test at the top depends on.
  return ZSubwindow2::OnLButtonUp(e);
}
