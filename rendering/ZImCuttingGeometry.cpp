// Cutting-geometry capture: cut lines stored at draw time, joined into polylines and cap faces.
#include "rendering/ZImCuttingGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <utility>
#include <vector>

#include "core/ZDB.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/ZImManager.h"
#include "rendering/detail/ZCutChains.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace zcut {
namespace {

using Chain = std::deque<Line>;

// Squared distance, which saves the root. Limits compared with it are therefore squared lengths
// too.
float dist2(const float* p, const float* q) {
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}
const float* startOf(const Chain& c) { return c.front().a; }
const float* endOf(const Chain& c) { return c.back().b; }
void swapEnds(Line& l) {
  for (int i = 0; i < 3; ++i) std::swap(l.a[i], l.b[i]);
}

// Joins x onto the nearest chain of list (nearest end within t, first found on ties); false when none
// takes it or either chain is already closed.
bool join(Chain& x, std::list<Chain>& list, float t) {
  // The limit is strict: ends whose squared distance equals t are not joined.
  float best = t;
  int kind = 0;
  Chain* y = nullptr;
  for (Chain& c : list) {
    // The four pairings, in order: both starts, both ends, the start of c with the end of x, and
    // the end of c with the start of x. kind holds the position plus 1, leaving 0 for no match.
    const float d[4] = {dist2(startOf(c), startOf(x)), dist2(endOf(x), endOf(c)), dist2(startOf(c), endOf(x)),
                        dist2(endOf(c), startOf(x))};
    for (int k = 0; k < 4; ++k)
      if (d[k] < best) best = d[k], kind = k + 1, y = &c;
  }
  if (!y) return false;
  // A chain of more than three lines whose own ends lie closer together than the best match is
  // already a loop, and adding to it would break it open.
  if (x.size() > 3 && dist2(endOf(x), startOf(x)) < best) return false;
  if (y->size() > 3 && dist2(endOf(*y), startOf(*y)) < best) return false;
  switch (kind) {
    // The starts touch, so x is put in front of y reversed. With y = P-S and x = P-Q, Q-R, pushing
    // the flipped lines one by one gives R-Q, Q-P, P-S.
    case 1:
      for (Line l : x) swapEnds(l), y->push_front(l);
      break;
    // The ends touch, so x is walked from its last line and flipped. With y = S-P and x = R-Q,
    // Q-P, the result is S-P, P-Q, Q-R.
    case 2:
      for (auto it = x.rbegin(); it != x.rend(); ++it) {
        Line l = *it;
        swapEnds(l);
        y->push_back(l);
      }
      break;
    // The end of x meets the start of y. Walking x backwards while pushing to the front keeps its
    // lines in their own order and direction.
    case 3:
      for (auto it = x.rbegin(); it != x.rend(); ++it) y->push_front(*it);
      break;
    default:
      for (const Line& l : x) y->push_back(l);
      break;
  }
  return true;
}

// Turns n lines into n + 1 points: the start of each line and the end of the last. Where joined
// ends differ slightly, the later line's start stands for both, which closes the gap.
std::vector<float> toPolyline(const Chain& c) {
  std::vector<float> out;
  out.reserve((c.size() + 1) * 3);
  for (const Line& l : c) out.insert(out.end(), l.a, l.a + 3);
  out.insert(out.end(), c.back().b, c.back().b + 3);
  return out;
}

}  // namespace

// Joins in two passes. Each chain taken from a is added to one still waiting there, or set aside
// in b when none accepts it. The second pass retries those among themselves, since chains set
// aside earlier were not compared with later ones. Each turn removes one chain, so both loops end.
std::vector<std::vector<float>> JoinLines(const std::vector<Line>& lines, float t) {
  std::list<Chain> a, b;
  // Drops lines whose squared length is below 1e-10, that is, shorter than 0.00001; they have no
  // useful direction and would only add duplicate points.
  for (const Line& l : lines)
    if (!(dist2(l.a, l.b) < 1e-10f)) a.push_back(Chain{l});
  while (!a.empty()) {
    Chain x = std::move(a.front());
    a.pop_front();
    if (!join(x, a, t)) b.push_front(std::move(x));
  }
  std::deque<std::vector<float>> c;
  while (!b.empty()) {
    Chain x = std::move(b.front());
    b.pop_front();
    if (!join(x, b, t)) c.push_front(toPolyline(x));
  }
  return std::vector<std::vector<float>>(c.begin(), c.end());
}

// Uses only closed polylines: at least four points, with the last within t of the first in squared
// distance. Returns false when there are none, leaving out empty.
bool BuildFace(const std::vector<std::vector<float>>& polylines, float t, Face& out) {
  out.points.clear();
  out.faces.clear();
  bool first = true;
  int index = 0;
  for (const auto& p : polylines) {
    const int count = static_cast<int>(p.size() / 3);
    if (count <= 3 || !(dist2(&p[(count - 1) * 3], &p[0]) <= t)) continue;
    // The first loop is written with a positive count and later ones with a negative count, which
    // marks them as holes in that face. The repeated closing point is left out, so a square
    // followed by a triangle gives 4,0,1,2,3,-3,4,5,6.
    out.faces.push_back(first ? count - 1 : -(count - 1));
    first = false;
    for (int i = 0; i < count - 1; ++i) out.faces.push_back(index++);
    out.points.insert(out.points.end(), p.begin(), p.begin() + (count - 1) * 3);
  }
  return !out.points.empty();
}

}  // namespace zcut

namespace {

// The lists of a capture; null between captures.
struct Lists {
  std::deque<zcut::Line> lines;
  std::deque<std::vector<float>> polylines;
  std::deque<zcut::Face> faces;
};
Lists* g_lists = nullptr;

bool finite(const float* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

void insertFace(const zcut::Face& f, bool colour) {
  const ZC_KEY shell = ZC_Insert_Shell(static_cast<int>(f.points.size() / 3), f.points.data(),
                                       static_cast<int>(f.faces.size()), f.faces.data());
  // A key of -1 means no shell was made, so there is nothing to colour. The caps path passes false
  // because GetCaps does not fill in rgb.
  if (shell == -1 || !colour) return;
  ZC_Open_Geometry(shell);
  ZC_Set_Color_By_Value("face", "rgb", f.rgb[0], f.rgb[1], f.rgb[2]);
  ZC_Close_Geometry();
}

}  // namespace

// Selects what StopBody keeps: 0 leaves the raw lines, 1 gives polylines only, 2 gives faces only
// and 3 gives both polylines and faces.
int ZImCuttingGeometry::m_cutting_type = -1;
float ZImCuttingGeometry::m_smallest_feature = 0.0001f;
// A fraction of the larger camera field side, not a length; StopBody multiplies the two.
float ZImCuttingGeometry::m_tolerance = 0.1f;
bool ZImCuttingGeometry::m_body_is_open = false;
bool ZImCuttingGeometry::m_honor_matrices = false;
long ZImCuttingGeometry::m_target_segment = -1;
bool ZImCuttingGeometry::m_running = false;

// The lists are shared by all instances, so destroying one object during a capture must not free
// what the capture is still filling.
ZImCuttingGeometry::~ZImCuttingGeometry() {
  if (!m_running) FreeLists();
}

void ZImCuttingGeometry::FreeLists() {
  delete g_lists;
  g_lists = nullptr;
}

// The names must match those passed to SetCallback in the two capture methods. ShellBody and
// GetCaps serve the same drawing event, and each capture picks the one it needs.
void ZImCuttingGeometry::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback("ZImCuttingGeometry_StoreCuttingPlaneLines",
                         reinterpret_cast<void*>(&ZImCuttingGeometry::StoreCuttingPlaneLines), "draw dc cut line");
  m->RegisterOneCallback("ZImCuttingGeometry_ShellBody", reinterpret_cast<void*>(&ZImCuttingGeometry::ShellBody),
                         "draw 3d polyhedron");
  m->RegisterOneCallback("ZImCuttingGeometry_SegmentBody", reinterpret_cast<void*>(&ZImCuttingGeometry::SegmentBody),
                         "draw segment");
  m->RegisterOneCallback("ZImCuttingGeometry_GetCaps", reinterpret_cast<void*>(&ZImCuttingGeometry::GetCaps),
                         "draw 3d polyhedron");
}

// Draws the source once into a temporary image driver whose callbacks fill the lists, then writes
// the results into target. In mode 1 bodies are told apart by segment, otherwise by shell. Returns
// false without touching anything if a capture is already running.
bool ZImCuttingGeometry::CreateCuttingGeometry(long source, long target, int cuttingType, int mode) {
  // The state is static: a capture started from a callback of a running one would tear its lists.
  if (m_running) return false;
  m_running = true;
  m_cutting_type = cuttingType;
  m_body_is_open = false;
  ZImManager* manager = ZImManager::GetCurrentZImManager();

  const Z_FORMAT_TEXT nullPath("/driver/null/%d", ZDB::m_nextUID++);
  const ZC_KEY nullSegment = ZC_Open_Segment(nullPath.text());
  // A small image without pixel data serves as the drawing surface; only the callbacks' results
  // matter, not the picture.
  const ZC_KEY image = ZC_Insert_Image(0, 0, 0, "rgb", 32, 32, nullptr);
  ZC_Close_Segment();

  FreeLists();
  g_lists = new Lists;

  const char* base = ZDB::GetInstanceBase() ? ZDB::GetInstanceBase() : "";
  const Z_FORMAT_TEXT driverPath("/driver/image/%s+%d", base, ZDB::m_nextUID++);
  char bounding[4096] = "";
  const ZC_KEY driver = ZC_Open_Segment(driverPath.text());
  {
    ZC_Set_Driver_Options(Z_FORMAT_TEXT("use window id = (image key = %s%p)", ZUtility::extra_pointer_format(),
                                        reinterpret_cast<void*>(image))
                              .text());
    manager->SetCallback("draw dc cut line", "ZImCuttingGeometry_StoreCuttingPlaneLines");
    if (mode == 1)
      manager->SetCallback("draw segment", "ZImCuttingGeometry_SegmentBody");
    else
      manager->SetCallback("draw 3d polyhedron", "ZImCuttingGeometry_ShellBody");
    ZC_Set_Heuristics("no hidden surfaces, quick moves = off");
    // This setting is system-wide, so its value is saved here and put back after the update.
    ZC_Show_One_System_Option("bounding volumes", bounding);
    ZC_Define_System_Options("bounding volumes");
    ZC_Set_Visibility("lines = off, lights = off");
    // The cut lines arrive as the cut edges; the caps are not wanted here.
    ZC_Set_Visibility("cut geometry = (edges = on, faces = off), faces = on");
    // The locks stop segments inside the source from overriding the visibility and heuristics
    // chosen above.
    ZC_Set_Rendering_Options("attribute lock = (visibility = (lines))");
    ZC_Set_Rendering_Options("attribute lock = (visibility = (cut geometry))");
    ZC_Set_Rendering_Options("attribute lock = (heuristics)");
    ZC_Include_Segment_By_Key(source);
    float lo[3], hi[3];
    if (ZC_Show_Bounding_Cuboid_By_Key(source, lo, hi) || ZC_Compute_Circumcuboid_By_Key(source, lo, hi)) {
      // Frames the whole source along z. A box of 4 by 2 by 1 starting at the origin has s = 4,
      // centre (2, 1, 0.5), camera z of -7.5 and a 4 by 4 field. StopBody derives its joining
      // tolerance from this field.
      const float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
      float s = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
      if (!(s > 0) || !std::isfinite(s)) s = 1;  // a flat or point source still needs a field
      ZC_Set_Camera_Position(c[0], c[1], c[2] - 2 * s);
      ZC_Set_Camera_Target(c[0], c[1], c[2]);
      ZC_Set_Camera_Up_Vector(0, 1, 0);
      ZC_Set_Camera_Field(s, s);
      ZC_Set_Camera_Projection("stretched");
      ZC_Set_Rendering_Options("attribute lock = (camera)");
    }
    ZC_Set_Driver_Options("isolated");
  }
  ZC_Close_Segment();

  // The callbacks run during this call, so the lists are complete when it returns.
  ZC_Update_One_Display(driverPath.text());

  // The driver goes first because it draws into the image held by the null segment. The callbacks
  // were set on the driver's segment and need no separate removal.
  ZC_Delete_By_Key(driver);
  ZC_Delete_By_Key(nullSegment);
  ZC_Define_System_Options(Z_FORMAT_TEXT("bounding volumes = %s", bounding[0] ? bounding : "on").text());

  ZC_Open_Segment_By_Key(target);
  ZC_Set_Visibility("edges = off");
  // Raw lines remain here mainly for cutting type 0, since StopBody otherwise empties this list
  // for each body it finishes.
  for (const zcut::Line& l : g_lists->lines) {
    const float pts[6] = {l.a[0], l.a[1], l.a[2], l.b[0], l.b[1], l.b[2]};
    ZC_Insert_Polyline(2, pts);
  }
  for (const auto& p : g_lists->polylines) ZC_Insert_Polyline(static_cast<int>(p.size() / 3), p.data());
  for (const zcut::Face& f : g_lists->faces) insertFace(f, true);
  ZC_Close_Segment();

  FreeLists();
  m_running = false;
  return true;
}

// Copies the caps the graphics system makes itself, by redrawing the source where it is already
// displayed instead of through a temporary driver. No lines are joined, so m_cutting_type plays no
// part.
bool ZImCuttingGeometry::CreateCuttingGeometry(long source, long target, bool honorMatrices) {
  if (m_running) return false;
  m_running = true;
  m_target_segment = target;
  m_honor_matrices = honorMatrices;
  FreeLists();
  g_lists = new Lists;
  ZImManager* manager = ZImManager::GetCurrentZImManager();
  ZC_Open_Segment_By_Key(source);
  manager->SetCallback("draw 3d polyhedron", "ZImCuttingGeometry_GetCaps");
  // Forces everything to be drawn again; geometry already up to date on screen would otherwise not
  // reach the callback.
  ZC_Control_Update(".", "redraw everything");
  ZC_Update_Display();
  // The callback was set on the source segment itself, which outlives the capture, so it has to be
  // removed explicitly while that segment is still open.
  manager->UnSetOneCallback("draw 3d polyhedron");
  ZC_Close_Segment();
  // Inserted after the update: a target inside the drawn tree must not grow while it is walked.
  ZC_Open_Segment_By_Key(target);
  for (const zcut::Face& f : g_lists->faces) insertFace(f, false);
  ZC_Close_Segment();
  FreeLists();
  m_running = false;
  return true;
}

// Turns a run of n points into n - 1 separate lines, taking each from device space to object space
// and then through the modelling matrix, so that lines from differently placed segments can be
// joined.
void ZImCuttingGeometry::StoreCuttingPlaneLines(const zic_rendition_s* rendition, int count,
                                                const zic_dc_point* points) {
  if (!g_lists || count < 2 || !points) return;
  float device[16], adjoint[16], modelling[16];
  ZIC_Show_Transform_Matrix(rendition, device);
  // The adjoint serves as the inverse: it differs only by the determinant, a factor that cancels
  // in homogeneous coordinates.
  ZC_Compute_Matrix_Adjoint(device, adjoint);
  ZIC_Show_Modelling_Matrix(rendition, modelling);
  for (int i = 0; i + 1 < count; ++i) {
    const float in[6] = {points[i].x, points[i].y, points[i].z, points[i + 1].x, points[i + 1].y, points[i + 1].z};
    float object[6];
    zcut::Line l;
    ZIC_Compute_Transformed_Points(2, in, adjoint, object);
    // Writes two points, six floats, starting at l.a, and so relies on b following a directly in
    // Line.
    ZIC_Compute_Transformed_Points(2, object, modelling, l.a);
    if (!finite(l.a, 6)) continue;  // a degenerate face gives no usable piece
    g_lists->lines.push_front(l);
  }
}

// Drawing comes first because it is what sends this shell's cut lines to StoreCuttingPlaneLines;
// StopBody then gathers them as one body.
void ZImCuttingGeometry::ShellBody(const zic_rendition_s* rendition, const ZIC_Geometry_s* geometry) {
  ZIC_Draw_3D_Polyhedron(rendition, geometry);
  StopBody(rendition);
}

// The outermost segment with a nonzero BodyIndex forms a body, and everything nested in it is
// drawn without closing it. Outside a body, a segment without an index still calls StopBody after
// drawing, which collects lines not claimed by marked children.
void ZImCuttingGeometry::SegmentBody(const zic_rendition_s* rendition, const ZIC_Segment_Info_s* info) {
  long index = 0;
  if (!ZIC_Show_User_Index(rendition, BodyIndex, &index)) index = 0;
  if (!m_body_is_open && index != 0) {
    m_body_is_open = true;
    ZIC_Draw_Segment(rendition, info);
    m_body_is_open = false;
    StopBody(rendition);
  } else {
    ZIC_Draw_Segment(rendition, info);
    if (!m_body_is_open) StopBody(rendition);
  }
}

// Finishes one body: takes the lines gathered so far, joins them and stores the result by cutting
// type. The line list is emptied so that the next body's lines are not joined to this one's.
void ZImCuttingGeometry::StopBody(const zic_rendition_s* rendition) {
  if (!g_lists || m_cutting_type == 0) return;
  const float t =
      std::fmax(ZIC_Show_Camera_Field_Width(rendition), ZIC_Show_Camera_Field_Height(rendition)) * m_tolerance;
  std::vector<zcut::Line> lines(g_lists->lines.begin(), g_lists->lines.end());
  g_lists->lines.clear();
  std::vector<std::vector<float>> c = zcut::JoinLines(lines, t);
  if (m_cutting_type == 1) {
    for (auto& p : c) g_lists->polylines.push_front(std::move(p));
    return;
  }
  if (m_cutting_type % 2 != 0)
    for (const auto& p : c) g_lists->polylines.push_front(p);
  zcut::Face face;
  // Without a closed loop there is no area to fill, so the body adds no face, though odd cutting
  // types have already kept its polylines.
  if (!zcut::BuildFace(c, t, face)) return;
  // Must be asked while the body is being drawn, as the rendition describes the current material;
  // insertFace applies the colour later.
  ZIC_Show_Face_Material_Diffuse_Color(rendition, face.rgb);
  g_lists->faces.push_front(std::move(face));
}

// Geometry with an owner is ordinary and is drawn as usual. An owner of -1 marks a cap, which is
// copied into the lists and not drawn by this callback.
void ZImCuttingGeometry::GetCaps(const zic_rendition_s* rendition, const ZIC_Geometry_s* geometry) {
  if (!g_lists) return;
  if (ZIC_Get_Geometry_Owner(geometry) != -1) {
    // The graphics system makes the caps while it draws the shell they cut: a shell left undrawn
    // would have none to copy.
    ZIC_Draw_3D_Polyhedron(rendition, geometry);
    return;
  }
  const ZC_KEY key = ZIC_Show_Geometry_Key(geometry);
  int count = 0, length = 0;
  ZC_Show_Shell_Size(key, &count, &length);
  if (count <= 0 || length <= 0) return;
  zcut::Face f;
  f.points.resize(static_cast<size_t>(count) * 3);
  f.faces.resize(static_cast<size_t>(length));
  ZC_Show_Shell(key, &count, f.points.data(), &length, f.faces.data());
  // Moves the cap's points out of their segment's local coordinates. Without this they are stored
  // as the shell gives them, which fits a target sharing the same placement.
  if (m_honor_matrices) {
    float modelling[16];
    ZIC_Show_Modelling_Matrix(rendition, modelling);
    std::vector<float> moved(f.points.size());
    ZIC_Compute_Transformed_Points(count, f.points.data(), modelling, moved.data());
    f.points.swap(moved);
  }
  g_lists->faces.push_back(std::move(f));
}
