// Subwindows: each one a segment whose user options hold its state; one object per view serves all.
#include "rendering/ZSubwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/detail/ZSubwindowOptions.h"
#include "utility/ZUserOptions.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

// Straight-line distance between two points. Magnify uses it as the unit of its dolly steps.
float length(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Holds a full copy of one segment's camera, so a method can read it, change it and write it back
// in a single call.
struct Camera {
  float position[3] = {0, 0, -5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  float width = 1, height = 1;
  char projection[128] = "perspective";
  // Returns false when the segment has no camera, and most callers go on with the defaults then.
  // Magnify tests the result for the saved camera, because default sizes must not replace real
  // ones.
  bool Read(long key) {
    ZC_Open_Segment_By_Key(key);
    // A snapshot not yet taken has no camera: keep the defaults quietly.
    const bool ok = ZC_Show_Existence("camera") > 0 && ZC_Show_Camera(position, target, up, &width, &height, projection);
    ZC_Close_Segment();
    return ok;
  }
  void Write() const { ZC_Set_Camera(position, target, up, width, height, projection); }
};

using zv_detail::ChildSegments;

}  // namespace

ZSubwindow::ZSubwindow()
    : ZBaseOperator(nullptr, 0, 1),
      m_SubwindowKey(-1),
      m_WindowKey(-1),
      m_Left(-0.5f),
      m_Right(0.5f),
      m_Bottom(-0.5f),
      m_Top(0.5f),
      m_Type(0),
      m_Magnification(0),
      m_PreviousMagnification(0),
      m_Appearance(0),
      m_Pointer(0, 0, 0),
      m_DragMode(0),
      m_LastPoint(0, 0, 0),
      m_bRegistered(false) {}

// The view is set first because Register does nothing without one.
ZSubwindow::ZSubwindow(ZBaseView* view) : ZSubwindow() {
  m_pView = view;
  Register();
}

ZSubwindow::ZSubwindow(const ZSubwindow& other)
    : ZObject(other),
      ZBaseOperator(other),
      ZUpdateListener(other),
      ZFitWorldListener(other),
      ZObjectManipulationListener(other) {
  *this = other;
  // A copy is not a listener yet. If the flag were taken over, the copy's destructor would take
  // off a registration that was not made for it.
  m_bRegistered = false;
}

// Copies the subwindow state and the state of the drag in progress, but neither m_pView nor
// m_bRegistered. The target therefore stays registered exactly as it was.
ZSubwindow& ZSubwindow::operator=(const ZSubwindow& other) {
  if (this == &other) return *this;
  m_SubwindowKey = other.m_SubwindowKey;
  m_WindowKey = other.m_WindowKey;
  m_Left = other.m_Left, m_Right = other.m_Right, m_Bottom = other.m_Bottom, m_Top = other.m_Top;
  m_Type = other.m_Type;
  m_Magnification = other.m_Magnification;
  m_PreviousMagnification = other.m_PreviousMagnification;
  m_Appearance = other.m_Appearance;
  m_Pointer = other.m_Pointer;
  m_DragMode = other.m_DragMode;
  m_LastPoint = other.m_LastPoint;
  m_bOpStarted = other.m_bOpStarted;
  m_ptFirst = other.m_ptFirst;
  return *this;
}

// Registration hands out this raw pointer, so it has to be taken back before the object goes. The
// view must still be alive here if the object is registered.
ZSubwindow::~ZSubwindow() { UnRegister(); }

// The flag makes repeated calls harmless: a second Register or a second UnRegister returns early,
// so the two stay paired.
void ZSubwindow::Register() {
  if (!m_pView || m_bRegistered) return;
  zv_detail::RegisterSubwindowListeners(m_pView, this, true);
  m_bRegistered = true;
}

void ZSubwindow::UnRegister() {
  if (!m_pView || !m_bRegistered) return;
  zv_detail::RegisterSubwindowListeners(m_pView, this, false);
  m_bRegistered = false;
}

// Gets the key by opening the name below the window segment. Two opens need two closes here, or
// later calls would write into the wrong segment.
long ZSubwindow::Child(const char* name) {
  ZC_Open_Segment_By_Key(m_WindowKey);
  const long key = ZC_Open_Segment(name);
  ZC_Close_Segment();
  ZC_Close_Segment();
  return key;
}

// Options are stored on the window segment, as "name = value" text. GetFromKey reads them back
// when this object is pointed at that subwindow again, so a changed member must be written here or
// it is lost at the next switch.
void ZSubwindow::WriteOption(const char* text) {
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Set_User_Options(text);
  ZC_Close_Segment();
}

// Gives -1 without a view or model. Event handlers pass create as false so that merely looking
// does not add an empty segment to the model; a result of -1 then means there is nothing to do.
long ZSubwindow::SubwindowsSegment(ZBaseView* view, bool create) {
  if (!view || !view->GetModel()) return -1;
  const long model = view->GetModel()->GetModelKey();
  const long found = zv_detail::ChildNamed(model, "subwindows");
  if (found != -1 || !create) return found;
  ZC_Open_Segment_By_Key(model);
  const long key = ZC_Create_Segment("subwindows");
  ZC_Close_Segment();
  return key;
}

// Magnification and pointer are reset before ChangeType because that call writes them out as
// options and draws from them. The segment must exist by then too, since ChangeType opens both
// keys.
void ZSubwindow::Insert(float left, float right, float bottom, float top, int type, long appearance) {
  m_Magnification = m_PreviousMagnification = 0;
  m_Pointer = ZPoint(0, 0, 0);
  m_SubwindowKey = zv_detail::MakeSubwindowSegment(m_WindowKey);
  m_Left = left, m_Right = right, m_Bottom = bottom, m_Top = top;
  ChangeType(type, appearance);
}

// Points this object at another stored subwindow by replacing its keys and members. Any unsaved
// change to the former subwindow's members is dropped.
void ZSubwindow::GetFromKey(long key) {
  m_SubwindowKey = key;
  m_WindowKey = zv_detail::ReadStoredSubwindow(key, [this] { GetParameters(); });
}

// The type is read first, since it decides whether a magnification or a pointer is looked for.
// Size, magnification and pointer keep the values this object already held when their option is
// missing or cannot be scanned.
void ZSubwindow::GetParameters() {
  ZUserOptions options;
  zv_detail::ReadTypeAndAppearance(options, m_Type, m_Appearance);
  float size[4];
  // The scan runs before IsValid, so IsValid answers for the lookup just made. The four numbers
  // come in the order SetSize writes them: left, right, bottom, top.
  if (zv_detail::ScanFloats(options.Show_One_User_Option("wsize"), size, 4) && options.IsValid()) {
    m_Left = size[0], m_Right = size[1], m_Bottom = size[2], m_Top = size[3];
    // A stored window of no width would make every conversion divide by zero.
    if (!(m_Right - m_Left >= 0.01f)) m_Right = m_Left + 0.01f;
    // The negated test also catches a NaN top, for which any comparison is false. With bottom and
    // top both 0.2, top becomes 0.21.
    if (!(m_Top - m_Bottom >= 0.01f)) m_Top = m_Bottom + 0.01f;
  }
  if (m_Type >= 1 && m_Type <= 3) {
    float m = 0;
    if (zv_detail::ScanFloats(options.Show_One_User_Option("wmag"), &m, 1) && options.IsValid())
      m_Magnification = m_PreviousMagnification = std::max(m, 0.0f);  // 1 + 128 m divides the field
  }
  if (m_Type == 3) {
    // A missing pointer option is passed over silently. The error is reported when the option is
    // there but does not hold two numbers.
    const char* text = options.Show_One_User_Option("wpointer");
    float p[2];
    if (options.IsValid()) {
      if (zv_detail::ScanFloats(text, p, 2))
        m_Pointer.x = p[0], m_Pointer.y = p[1];
      else
        ZDB::ReportError("unexpected formatting of ZSubwindow option", 1, 1, 0);
    }
  }
}

// Type and appearance are stored before anything is drawn, because SetSize and BuildBorder both
// read them. The options written afterwards let GetFromKey restore the same state later.
void ZSubwindow::ChangeType(int type, long appearance) {
  m_Type = type;
  m_Appearance = appearance;
  SetSize(m_Left, m_Right, m_Bottom, m_Top);
  BuildBorder();
  WriteOption(Z_FORMAT_TEXT("wtype = %d", m_Type).text());
  WriteOption(Z_FORMAT_TEXT("wappr = %ld", m_Appearance).text());
  if (m_Type >= 1 && m_Type <= 3) {
    BuildMagnifyController(m_Magnification);
    WriteOption(Z_FORMAT_TEXT("wmag = %f", m_Magnification).text());
  }
  if (m_Type == 3) WriteOption(Z_FORMAT_TEXT("wpointer = %f %f", m_Pointer.x, m_Pointer.y).text());
}

// Takes the four edges in the view's window coordinates. It redraws the backing box, stores the
// edges and moves the window itself, so these three agree after each call.
void ZSubwindow::SetSize(float left, float right, float bottom, float top) {
  m_Left = left, m_Right = right, m_Bottom = bottom, m_Top = top;
  const ZPoint a(left + 0.007f, top - 0.007f, 0);
  // Bit 0x40 shifts the box right and down instead of insetting it. For edges at -0.5 and 0.5 the
  // lower right corner is (0.507, -0.507) with the bit and (0.493, -0.493) without; the upper left
  // is (-0.493, 0.493) in both cases.
  const ZPoint b = (m_Appearance & 0x40) ? ZPoint(right + 0.007f, bottom - 0.007f, 0)
                                          : ZPoint(right - 0.007f, bottom + 0.007f, 0);
  ZC_Open_Segment_By_Key(m_SubwindowKey);
  // Geometry alone is flushed: the window segment with its options and content hangs below this
  // one and has to survive a resize.
  ZC_Flush_Contents(".", "geometry");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZUtility::InsertBox(&a, &b);
  ZC_Set_Color("faces = dark grey");
  ZC_Set_Visibility("cutting planes = off");
  ZC_Close_Segment();
  WriteOption(Z_FORMAT_TEXT("wsize = %f %f %f %f", left, right, bottom, top).text());
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Set_Window(left, right, bottom, top);
  ZC_Close_Segment();
  // The pointer's triangles start at the window edges, so they must be drawn again once the edges
  // have changed.
  if (m_Type == 3) ShowPointer();
}

// The point given is the upper left corner, and the size is kept. A window from -0.5 to 0.5 in
// both directions, moved to (0, 0.2), gets left 0, right 1, bottom -0.8 and top 0.2.
void ZSubwindow::SetPosition(float x, float y) {
  const float w = m_Right - m_Left, h = m_Top - m_Bottom;
  SetSize(x, x + w, y - h, y);
}

// Keeps the upper left corner fixed, so growth goes right and down. From left -0.5 and top 0.5, a
// size of 0.4 by 0.3 gives right -0.1 and bottom 0.2.
void ZSubwindow::SetSize(float width, float height) { SetSize(m_Left, m_Left + width, m_Top - height, m_Top); }

// Draws the handles that the appearance bits ask for. The IsIn...Area methods test the same bits,
// so a handle's bit must mean the same in both places. Flushing first lets the border be rebuilt
// after a change of appearance without piling up lines.
void ZSubwindow::BuildBorder() {
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Set_Window_Frame((m_Appearance & 0x01) ? "on" : "off");
  ZC_Open_Segment("border");
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
  ZC_Set_Visibility("lines = on");
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Line_Weight(2);
  // Ten lines, 0.005 apart, form a bar from y = 1 down to 0.955. They end at x = 0.9, which leaves
  // the right end free for the close cross.
  if (m_Appearance & 0x04)
    for (int i = 0; i < 10; ++i) ZC_Insert_Line(-1, 1 - 0.005f * i, 0, 0.9f, 1 - 0.005f * i, 0);
  // Ten diagonals hatch the lower right corner, shrinking from (0.9, -1)-(1, -0.9) to (0.99,
  // -1)-(1, -0.99).
  if (m_Appearance & 0x02)
    for (int i = 0; i < 10; ++i) ZC_Insert_Line(0.9f + 0.01f * i, -1, 0, 1, -0.9f - 0.01f * i, 0);
  if (m_Appearance & 0x10) {
    ZC_Insert_Line(0.95f, 0.99f, 0, 0.99f, 0.95f, 0);
    ZC_Insert_Line(0.95f, 0.95f, 0, 0.99f, 0.99f, 0);
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Draws the slider mark at height 2m - 1: m = 0 sits on the bottom edge, 0.5 in the middle and 1
// on the top edge. ChangeMagnification with a point does the reverse, so the two formulas must
// change together. The flush comes before the bit test, so turning bit 0x20 off removes the mark.
void ZSubwindow::BuildMagnifyController(float m) {
  ZC_Open_Segment_By_Key(m_WindowKey);
  ZC_Open_Segment("magnifier");
  ZC_Flush_Contents(".", "everything");
  if (m_Appearance & 0x20) {
    ZC_Set_Rendering_Options("depth range=(0,0.1)");
    ZC_Set_Camera_By_Volume("stretched", -1, 1, -1, 1);
    ZC_Set_Line_Weight(2);
    ZC_Set_Visibility("lines = on");
    ZC_Insert_Line(-1, 2 * m - 1, 0, -0.9f, 2 * m - 1, 0);
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Draws the marker at the pointer and joins it to the window with triangles. Both are rebuilt from
// m_Pointer and the current edges, so it has to run after either changes.
void ZSubwindow::ShowPointer() {
  ZC_Open_Segment_By_Key(m_SubwindowKey);
  ZC_Open_Segment("mag");
  ZC_Set_Selectability("everything = off");
  ZC_Set_Color("faces = (transmission = light grey)");
  ZC_Flush_Contents(".", "geometry");
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Set_Heuristics("no polygon handedness");
  ZC_Set_Visibility("lines = on, edges =off, faces = on");
  ZC_Open_Segment("marker");
  // Selection was switched off for the whole "mag" segment above and comes back for the marker
  // alone, so that a click cannot land on the triangles.
  ZC_Set_Selectability("markers = on");
  ZC_Set_Visibility("markers = on");
  ZC_Flush_Contents(".", "geometry");
  ZC_Insert_Marker(m_Pointer.x, m_Pointer.y, 0);
  ZC_Close_Segment();
  const float px = m_Pointer.x, py = m_Pointer.y;
  auto triangle = [&](float x0, float y0, float x1, float y1) {
    const float pts[9] = {x0, y0, 0, x1, y1, 0, px, py, 0};
    ZC_Insert_Polygon(3, pts);
  };
  // A triangle is drawn for each edge the pointer lies beyond, and none when it lies inside. With
  // edges at -0.5 and 0.5, a pointer at (0.8, 0.7) gets one from the right edge and one from the
  // top edge.
  if (m_Left > px) triangle(m_Left, m_Top, m_Left, m_Bottom);
  if (m_Right < px) triangle(m_Right, m_Top, m_Right, m_Bottom);
  if (m_Top < py) triangle(m_Left, m_Top, m_Right, m_Top);
  if (m_Bottom > py) triangle(m_Left, m_Bottom, m_Right, m_Bottom);
  ZC_Close_Segment();
  ZC_Close_Segment();
}

void ZSubwindow::SetPointerPosition(float x, float y) {
  m_Pointer.x = x, m_Pointer.y = y;
  WriteOption(Z_FORMAT_TEXT("wpointer = %f %f", x, y).text());
  ShowPointer();
}

void ZSubwindow::ConvertFromViewToSubwindow(const ZPoint& p, ZPoint& q) {
  const float w = m_Right - m_Left, h = m_Top - m_Bottom;
  q = ZPoint(2 * (p.x - m_Left) / w - 1, 2 * (p.y - m_Bottom) / h - 1, 0);
}

// The inverse of ConvertFromViewToSubwindow: 0.5 goes back to -0.5 + 1.5 / 2 = 0.25, and (0, 0)
// gives the window's centre.
void ZSubwindow::ConvertFromSubwindowToView(const ZPoint& q, ZPoint& p) {
  const float w = m_Right - m_Left, h = m_Top - m_Bottom;
  p = ZPoint(m_Left + (q.x + 1) * w / 2, m_Bottom + (q.y + 1) * h / 2, 0);
}

// Converts a point as seen through this subwindow's snapshot, not through the main scene. The view
// must not be null. On failure out is still overwritten, so callers have to test the result before
// using it.
bool ZSubwindow::ComputeCoordinates(ZBaseView* view, const char* inSystem, const ZPoint& in, const char* outSystem,
                                    ZPoint& out) {
  // The path runs from the innermost segment out to the view. The count passed below is 5, as the
  // closing -1 is not part of the path.
  const ZC_KEY keys[6] = {Child("snapshot"), m_WindowKey, m_SubwindowKey, view->GetSceneKey(), view->GetViewKey(), -1};
  const float p[3] = {in.x, in.y, in.z};
  float q[3] = {0, 0, 0};
  const bool ok = ZC_Compute_Coordinates_By_Path(5, keys, inSystem, p, outSystem, q);
  out = ZPoint(q[0], q[1], q[2]);
  return ok;
}

// Sets the snapshot's camera from the current magnification. Types 1 and 3 follow the main view:
// they start from the scene camera on each call and are centred on a point of it. Other types keep
// their own camera, so the last step has to be taken back before the new one is made.
void ZSubwindow::Magnify(ZBaseView* view) {
  if (!view || m_SubwindowKey == -1) return;
  const long snapshot = Child("snapshot");
  Camera cam;
  const bool viewCamera = m_Type == 1 || m_Type == 3;
  if (viewCamera) {
    cam.Read(view->GetSceneKey());
  } else {
    cam.Read(snapshot);
    Camera saved;
    // The snapshot's own field may already have been divided by an earlier call. Starting from the
    // saved size keeps the divisions from adding up: at m = 0.5 a width of 65 becomes 1, and a
    // second pass from that 1 would give 1/65.
    if (saved.Read(Child("snapshotsav"))) cam.width = saved.width, cam.height = saved.height;
  }
  const float d = length(cam.position, cam.target);
  ZPoint c = m_Pointer;
  // Type 3 looks at what lies under its pointer; the others use the middle of the window.
  if (m_Type != 3) ConvertFromSubwindowToView(ZPoint(0, 0, 0), c);
  if (viewCamera) {
    ZC_Open_Segment_By_Key(view->GetSceneKey());
    float pos[3], tgt[3], centre[3] = {c.x, c.y, 0};
    bool ok = ZC_Compute_Coordinates(".", "world", cam.position, "viewpoint", pos) &&
              ZC_Compute_Coordinates(".", "world", cam.target, "viewpoint", tgt) &&
              ZC_Compute_Coordinates(".", "outer window", centre, "viewpoint", centre);
    if (ok) {
      // In viewpoint coordinates, position and target get the same x and y and keep their depth.
      // The camera thus slides sideways to the chosen point without turning.
      pos[0] = tgt[0] = centre[0];
      pos[1] = tgt[1] = centre[1];
      float p2[3], t2[3];
      ok = ZC_Compute_Coordinates(".", "viewpoint", pos, "world", p2) &&
           ZC_Compute_Coordinates(".", "viewpoint", tgt, "world", t2);
      // One NaN or infinite part makes the whole sum non-finite, so a single test covers all six.
      // The scene camera is then used uncentred instead of a broken one.
      if (ok && std::isfinite(p2[0] + p2[1] + p2[2] + t2[0] + t2[1] + t2[2]))
        std::memcpy(cam.position, p2, sizeof p2), std::memcpy(cam.target, t2, sizeof t2);
    }
    ZC_Close_Segment();
  }
  ZC_Open_Segment_By_Key(snapshot);
  cam.Write();
  // This camera still contains the step of the last call. With a previous magnification of 0.25
  // and a new one of 0.5, the net move is 0.25 d. A camera just read from the scene contains no
  // such step.
  if (!viewCamera) ZC_Dolly_Camera(0, 0, -m_PreviousMagnification * d);
  ZC_Dolly_Camera(0, 0, m_Magnification * d);
  // Moving nearer does not enlarge an orthographic picture, so there the field is narrowed
  // instead.
  if (cam.projection[0] == 'o' || cam.projection[0] == 'O')
    ZC_Set_Camera_Field(cam.width / (1 + 128 * m_Magnification), cam.height / (1 + 128 * m_Magnification));
  ZC_Close_Segment();
  // Must record what the camera now contains, or the next call would take back the wrong step.
  m_PreviousMagnification = m_Magnification;
}

// Does not limit m itself. Callers in this class pass 0 or more, since 1 + 128 m divides the
// field. The value goes to the slider, the camera and the stored option, which must not drift
// apart.
void ZSubwindow::ChangeMagnification(ZBaseView* view, float m) {
  m_Magnification = m;
  BuildMagnifyController(m);
  Magnify(view);
  if (m_Type == 1 || m_Type == 3) CopyViewLight(view);
  WriteOption(Z_FORMAT_TEXT("wmag = %f", m_Magnification).text());
}

// Turns a height in the window into a magnification: bottom edge 0, centre 0.5, top edge 1. Below
// the window it stays 0; above it there is no upper limit.
void ZSubwindow::ChangeMagnification(ZBaseView* view, const ZPoint& point) {
  ZPoint q;
  ConvertFromViewToSubwindow(point, q);
  ChangeMagnification(view, std::max(0.0f, (q.y + 1) * 0.5f));
}

void ZSubwindow::CopyViewLight(ZBaseView* view) {
  const long lights = view->GetLightsKey();
  if (lights == -1) return;
  // The keys are gathered first, so that the search and the lights segment are closed before other
  // segments are opened for writing.
  std::vector<std::pair<std::string, long>> found;
  ZC_Open_Segment_By_Key(lights);
  ZC_Begin_Contents_Search("...", "distant lights");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) found.emplace_back(type, key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (const auto& light : found) {
    float x = 0, y = 0, z = 0;
    ZC_Show_Distant_Light(light.second, &x, &y, &z);
    ZC_Open_Segment_By_Key(Child("snapshot"));
    ZC_Open_Segment("light");
    ZC_Flush_Contents(".", "everything");
    const ZC_KEY copy = ZC_Insert_Distant_Light(x, y, z);
    ZC_Open_Geometry(copy);
    ZC_Set_Geometry_Options("camera relative");
    ZC_Close_Geometry();
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
}

// Takes a fresh picture of the scene: camera and visibility are copied, while the model's children
// are included by reference, not duplicated. The old snapshot is flushed first, which also drops
// its former includes.
void ZSubwindow::MakeCameraSnapshot(ZBaseView* view) {
  if (!view || m_SubwindowKey == -1) return;
  Camera cam;
  cam.Read(view->GetSceneKey());
  char visibility[4096] = "";
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  ZC_Show_Visibility(visibility);
  ZC_Close_Segment();
  const long snapshot = Child("snapshot");
  ZC_Open_Segment_By_Key(snapshot);
  ZC_Flush_Contents(".", "everything");
  cam.Write();
  ZC_Close_Segment();
  // The second copy stays untouched by Magnify and Drag. Magnify needs it for the unmagnified
  // field size.
  ZC_Open_Segment_By_Key(Child("snapshotsav"));
  cam.Write();
  ZC_Close_Segment();
  const long subwindows = SubwindowsSegment(view, true);
  // The subwindows segment is left out because this very window lives in it, and including it
  // would make the snapshot contain itself. It was asked for with create set, so there is a real
  // key to compare with.
  for (long child : ChildSegments(view->GetModel()->GetModelKey()))
    if (child != subwindows && !IsSubwindow(child)) {
      ZC_Open_Segment_By_Key(snapshot);
      ZC_Include_Segment_By_Key(child);
      ZC_Close_Segment();
    }
  CopyViewLight(view);
  ZC_Open_Segment_By_Key(snapshot);
  ZC_Set_Handedness(view->GetHandedness() == 1 ? "right" : "left");
  if (visibility[0]) ZC_Set_Visibility(visibility);
  ZC_Close_Segment();
  // The camera just written holds no magnification step. A leftover previous value would make
  // Magnify take back a move that was not made.
  m_Magnification = m_PreviousMagnification = 0;
  ChangeMagnification(view, 0.0f);
}

// Moves the content with the mouse. Both points are turned into world positions through the
// snapshot, and the camera is shifted by their difference. The magnification step stays in the
// camera, so m_PreviousMagnification remains right.
void ZSubwindow::Drag(ZBaseView* view, const ZPoint& from, const ZPoint& to) {
  const long snapshot = Child("snapshot");
  Camera cam;
  cam.Read(snapshot);
  ZPoint a, b;
  if (!ComputeCoordinates(view, "outer window", from, "world", a) ||
      !ComputeCoordinates(view, "outer window", to, "world", b))
    return;
  ZPoint delta = b - a;
  // A perspective drag slows down as magnification rises: at m = 0.2 the divisor is 2, so the
  // camera moves half as far.
  if (cam.projection[0] == 'p' || cam.projection[0] == 'P') delta = delta / (5 * m_Magnification + 1);
  if (!std::isfinite(delta.x + delta.y + delta.z)) return;
  const float dv[3] = {delta.x, delta.y, delta.z};
  // Position and target move together, which keeps the viewing direction. Subtracting makes the
  // content follow the mouse.
  for (int i = 0; i < 3; ++i) cam.position[i] -= dv[i], cam.target[i] -= dv[i];
  ZC_Open_Segment_By_Key(snapshot);
  cam.Write();
  ZC_Close_Segment();
}

// The reverse of a snapshot: the subwindow's camera and visibility are given to the main scene. An
// empty visibility leaves the scene's own setting. The view is told last, once the new camera is
// in place.
void ZSubwindow::SyncViewToWindow(ZBaseView* view) {
  const long snapshot = Child("snapshot");
  Camera cam;
  cam.Read(snapshot);
  char visibility[4096] = "";
  ZC_Open_Segment_By_Key(snapshot);
  ZC_Show_Visibility(visibility);
  ZC_Close_Segment();
  ZC_Open_Segment_By_Key(view->GetSceneKey());
  cam.Write();
  if (visibility[0]) ZC_Set_Visibility(visibility);
  ZC_Close_Segment();
  view->CameraPositionChanged(true, true);
}

bool ZSubwindow::IsSubwindow(long key) { return key != -1 && zv_detail::ChildNamed(key, "window") != -1; }

// Looks for the "swin" mark first, which spares unmarked segments the climb. For a marked one it
// goes up from owner to owner until a segment with a "window" child is met, and gives -1 if there
// is none.
long ZSubwindow::FindSubwindowFromSegment(long key) {
  if (key == -1) return -1;
  ZC_Open_Segment_By_Key(key);
  ZUserOptions options;
  options.Show_One_Net_User_Option("swin");
  const bool marked = options.IsValid();
  ZC_Close_Segment();
  if (!marked) return -1;
  for (long k = key; k != -1;) {
    if (IsSubwindow(k)) return k;
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(k, &owner);
    // A segment that owns itself would keep the loop going for ever.
    if (owner == k) break;
    k = owner;
  }
  return -1;
}

// On success this object is switched to the subwindow that was hit; otherwise its keys stay as
// they were. inContent is set to true but not to false, so the caller must clear it beforehand.
bool ZSubwindow::FindSubwindow(ZBaseView* view, ZPoint& point, bool& inContent) {
  int found = 0;
  {
    zutility::EntityLevel level(view);
    ZC_Open_Segment_By_Key(view->GetViewKey());
    ZC_Open_Segment("scene/overwrite");
    // Lifts the limit on related hits for this one selection, so the loop below can look past the
    // first hit. It is put back right after, before any return.
    ZC_Set_Heuristics("no related selection limit");
    ZC_Close_Segment();
    found = ZC_Compute_Selection(".", "./scene/overwrite", "v", point.x, point.y);
    ZC_Open_Segment("scene/overwrite");
    ZC_UnSet_One_Heuristic("related selection limit");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  if (found <= 0) return false;
  do {
    ZC_KEY key = -1;
    int o1, o2, o3;
    ZC_Show_Selection_Element(&key, &o1, &o2, &o3);
    const long segment = ZUtility::GrabSegment(key);
    if (IsSubwindow(segment)) {
      GetFromKey(segment);
      return true;
    }
    const long sub = FindSubwindowFromSegment(segment);
    if (sub != -1) {
      inContent = true;
      GetFromKey(sub);
      return true;
    }
  } while (ZC_Find_Related_Selection());
  return false;
}

// The hit areas are measured in the view's window units, so they keep their size when the
// subwindow is resized. This one has no outer bound and relies on FindSubwindow having hit the
// window.
bool ZSubwindow::IsInSizeArea(const ZPoint& p) {
  return (m_Appearance & 0x02) && p.x > m_Right - 0.05f && p.y < m_Bottom + 0.05f;
}
bool ZSubwindow::IsInMagnifyArea(const ZPoint& p) { return (m_Appearance & 0x20) && p.x < m_Left + 0.07f; }
bool ZSubwindow::IsInMoveArea(const ZPoint& p) {
  return (m_Appearance & 0x04) &&
         ((p.y > m_Top - 0.07f && p.y < m_Top) || (p.y > m_Bottom && p.y < m_Bottom + 0.07f));
}
bool ZSubwindow::IsInDragArea(const ZPoint& p) { return (m_Appearance & 0x08) && p.y < m_Top - 0.07f; }
// This corner lies inside the strip of IsInMoveArea, so it has to be tested before that one.
bool ZSubwindow::IsInCloseArea(const ZPoint& p) {
  return (m_Appearance & 0x10) && p.y > m_Top - 0.07f && p.y < m_Top && p.x > m_Right - 0.03f;
}

// Returns 999 when the click was taken and 0 when it is left to others. The started flag is set
// before the search, so each way out that begins no drag must clear it again.
int ZSubwindow::OnLButtonDown(ZEventInfo& e) {
  if (OperatorStarted() || !m_pView) return 0;
  SetOperatorStarted(true);
  m_DragMode = 1;
  ZPoint p = e.GetMouseWindowPos();
  bool inContent = false;
  if (!FindSubwindow(m_pView, p, inContent)) {
    SetOperatorStarted(false);
    return 0;
  }
  const bool magnifier = m_Type >= 1 && m_Type <= 3;
  // The areas overlap, so the order decides: content, close, magnify, size, move, drag. A click at
  // the left end of the title strip changes the magnification if the slider is shown.
  if (inContent) {
    m_DragMode = 4;
  } else if (IsInCloseArea(p)) {
    ZC_Delete_By_Key(m_SubwindowKey);
    Reset();
    m_pView->Update();
    SetOperatorStarted(false);
    return 999;
  } else if (magnifier && IsInMagnifyArea(p)) {
    m_DragMode = 3;
  } else if (IsInSizeArea(p)) {
    m_DragMode = 2;
  } else if (IsInMoveArea(p)) {
    m_DragMode = 1;
  } else if (IsInDragArea(p) && m_Type != 1 && m_Type != 3) {
    // Types 1 and 3 are kept out because Magnify takes their camera from the scene again, which
    // would undo a drag.
    m_DragMode = 5;
  } else {
    SetOperatorStarted(false);
    return 0;
  }
  m_LastPoint = p;
  SetFirstPoint(p);
  return 999;
}

// Works in steps from the last mouse position, which is why m_LastPoint is renewed at the end.
int ZSubwindow::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!OperatorStarted() || !m_pView || m_SubwindowKey == -1) return 0;
  const ZPoint p = e.GetMouseWindowPos();
  const float dx = p.x - m_LastPoint.x, dy = p.y - m_LastPoint.y;
  switch (m_DragMode) {
    case 4:
      SetPointerPosition(m_Pointer.x + dx, m_Pointer.y + dy);
      break;
    case 3:
      // Uses the mouse position itself, not the step, so the slider mark stays under the cursor.
      ChangeMagnification(m_pView, p);
      break;
    case 1:
      SetPosition(m_Left + dx, m_Top + dy);
      break;
    case 2:
      // The height takes -dy because y grows upwards: pulling the corner down by 0.1 makes the
      // window 0.1 taller. The lower bound of 0.01 keeps the conversions from dividing by zero.
      SetSize(std::max(0.01f, m_Right - m_Left + dx), std::max(0.01f, m_Top - m_Bottom - dy));
      break;
    case 5:
      Drag(m_pView, m_LastPoint, p);
      break;
    default:
      break;
  }
  // Moving the window or its pointer changes the point these types are centred on, so their camera
  // must be worked out again.
  if (m_Type == 1 || m_Type == 3) Magnify(m_pView);
  m_pView->Update();
  m_LastPoint = p;
  return 999;
}

// Modes 1 and 3 share the position keyframe, since that one also carries the magnification. A
// resize is recorded as a scale keyframe.
int ZSubwindow::OnLButtonUp(ZEventInfo& e) {
  if (!OperatorStarted()) return ZBaseOperator::OnLButtonUp(e);
  if (m_SubwindowKey != -1) {
    if (m_DragMode == 1 || m_DragMode == 3) MakeKeyframe();
    if (m_DragMode == 2) MakeScaleKeyframe();
  }
  SetOperatorStarted(false);
  return 999;
}

void ZSubwindow::MakeKeyframe() { RecordKeyframe(false); }
void ZSubwindow::MakeScaleKeyframe() { RecordKeyframe(true); }

// Stores the present state as a keyframe at the current tick, but only if a listener reports an
// open keyframe editor. Position and scale are two separate animations of the same target.
void ZSubwindow::RecordKeyframe(bool scale) {
  if (!m_pView || !m_pView->GetModel()) return;
  auto* listeners =
      dynamic_cast<ZAnimationListener*>(m_pView->GetEventManager()->GetEventListenerManager(ZAnimationListener::GetType()));
  bool exists = false;
  if (!listeners) return;
  listeners->KeyframeEditorExistsQuery(exists);
  if (!exists) return;
  long key = m_SubwindowKey;
  ZUtility::NameSegments(key, m_pView);
  char path[4096] = "";
  ZC_Show_Segment(m_SubwindowKey, path);
  const std::string target = ZBhvTargetObject::CreateTargetString("SPATH", path, false);
  ZBhvBehaviorManager* manager = m_pView->GetModel()->GetBhvBehaviorManager();
  const char* kind = scale ? "Scale" : "Pos";
  ZBhvAnimation* animation = manager->FindAnimation(target.c_str(), kind);
  // The first keyframe needs a new animation. It starts with one time, tick 0, and one value at
  // index 0, so that times and values have the same count from the beginning.
  if (!animation) {
    char name[32];
    std::snprintf(name, sizeof name, "%d", manager->GetFreeName());
    ZBhvInterpolator* interpolator = nullptr;
    if (scale) {
      auto* s = new ZBhvInterpolatorScale(nullptr, name);
      s->Insert(ZPoint(0, 0, 0), 0);
      interpolator = s;
    } else {
      auto* p = new ZBhvInterpolatorPosition(nullptr, name);
      p->InsertCurve(ZPoint(0, 0, 0), 0);
      interpolator = p;
    }
    auto* timeline = new ZBhvTimeline(nullptr);
    const int zero = 0;
    timeline->SetTimeline(&zero, 1);
    animation = manager->AddAnimation(name, target.c_str(), timeline, interpolator);
    if (animation && animation->GetTarget()) animation->GetTarget()->SetPivot(0, 0, 0);
  }
  if (!animation || !animation->GetTimeline()) return;
  bool existed = false;
  // Gives the index of the current tick and tells whether a key was there already. An existing
  // value is then replaced and a new one inserted at that index, which keeps values lined up with
  // times.
  const int index = animation->GetTimeline()->AddKeyframe(static_cast<int>(manager->GetCurrentTick()), existed);
  // The magnification travels in z. ObjectMovedEvent reads it back from the matrix as m[14].
  const ZPoint point = scale ? ZPoint(m_Right - m_Left, m_Top - m_Bottom, m_Magnification)
                             : ZPoint(m_Left, m_Top, m_Magnification);
  if (scale) {
    auto* s = dynamic_cast<ZBhvInterpolatorScale*>(animation->GetInterpolator());
    if (!s) return;
    existed ? s->Replace(point, index) : s->Insert(point, index);
  } else {
    auto* p = dynamic_cast<ZBhvInterpolatorPosition*>(animation->GetInterpolator());
    if (!p) return;
    existed ? p->ReplaceCurve(point, index) : p->InsertCurve(point, index);
  }
  listeners->KeyframeAddedEvent();
}

// Goes through all subwindows with this one object, which is left pointing at the last. GetFromKey
// loads the stored magnification as both current and previous, so types with their own camera get
// no net move.
int ZSubwindow::CameraChangedEvent(ZBaseView* view) {
  const long subwindows = SubwindowsSegment(view, false);
  if (subwindows == -1) return 0;
  for (long child : ChildSegments(subwindows)) {
    GetFromKey(child);
    Magnify(view);
  }
  return 0;
}

// Hides the subwindows so that they do not count in the fit. The visibility lock is needed because
// segments below set their own, such as "lines = on" in the border. PostFitWorldEvent must follow
// to undo both.
int ZSubwindow::PreFitWorldEvent(ZBaseView* view) {
  const long subwindows = SubwindowsSegment(view, false);
  if (subwindows == -1) return 0;
  ZC_Open_Segment_By_Key(subwindows);
  ZC_Set_Visibility("everything = off");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Close_Segment();
  return 0;
}

int ZSubwindow::PostFitWorldEvent(ZBaseView* view) {
  const long subwindows = SubwindowsSegment(view, false);
  if (subwindows == -1) return 0;
  ZC_Open_Segment_By_Key(subwindows);
  ZC_UnSet_Visibility();
  ZC_UnSet_One_Rendering_Option("attribute lock");
  ZC_Close_Segment();
  return 0;
}


// A result of 999 claims the object as a subwindow; 0 leaves it to the others.
int ZSubwindow::SetupHandlesEvent(ZBaseView*, long key, bool) {
  return zv_detail::SubwindowObjectSegment(key) != -1 ? 999 : 0;
}

// Turns a general move into a subwindow position. The upper left corner comes from p if given,
// otherwise from the matrix translation in m[12] and m[13].
int ZSubwindow::ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p) {
  const long segment = zv_detail::SubwindowObjectSegment(key);
  if (segment == -1) return 0;
  float m[16];
  zv_detail::TakeModellingMatrix(segment, m);
  GetFromKey(segment);
  if (p)
    SetPosition(p->x, p->y);
  else
    SetPosition(m[12], m[13]);
  // A negative or non-finite depth counts as no magnification: -0.3 becomes 0.
  ChangeMagnification(view, std::isfinite(m[14]) ? std::max(0.0f, m[14]) : 0.0f);
  if (m_Type == 1 || m_Type == 3) Magnify(view);
  view->Update();
  return 999;
}

// Here p is the new width and height, as recorded by a scale keyframe, not a factor.
int ZSubwindow::ObjectScaledEvent(ZBaseView* view, long key, ZPoint& p) {
  const long segment = zv_detail::SubwindowObjectSegment(key);
  if (segment == -1) return 0;
  float m[16];
  zv_detail::TakeModellingMatrix(segment, m);
  GetFromKey(segment);
  SetSize(std::max(0.01f, p.x), std::max(0.01f, p.y));
  if (m_Type == 1 || m_Type == 3) Magnify(view);
  view->Update();
  return 999;
}
