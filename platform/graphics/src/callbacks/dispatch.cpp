// The callback points of drawing: which registered function runs where, and the defaults when none
// is attached (or the attached name was never registered).
#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "callbacks/registry.h"
#include "callbacks/rendition.h"
#include "core/database.h"
#include "options/option_parser.h"
#include "render/draw_hooks.h"
#include "render/system_link.h"
#include "render/update.h"
#include "system/errors.h"
#include "traverse/local_attributes.h"

#include <string>
#include <vector>

namespace zelvar {
namespace callbacks {

namespace {

// Looks the point up in the net attributes of the traversal state, so a callback set higher up
// counts here too, unlike in localCallback. Stored names pass through CanonicalName before the
// compare, so `point` must already be in canonical form. The first match wins, and an empty string
// means nothing is attached.
std::string netCallback(const NetState& st, const char* point) {
  // Building the net for each drawn item costs time, so it is skipped while no callback has ever
  // been set.
  if (!AnyCallbacksEverSet()) return {};
  const Net net = netOf(st);
  for (const auto& cb : net.Callbacks())
    if (CanonicalName(cb.first) == point) return cb.second;
  return {};
}

// Reads what is set on the item itself and ignores inherited values. An item without an attribute
// set has no callback.
std::string localCallback(const Item& item, const char* point) {
  if (!item.attrs) return {};
  for (const auto& cb : item.attrs->Rare().callbacks)
    if (CanonicalName(cb.first) == point) return cb.second;
  return {};
}

// The registered routine of a name; an unknown name is reported once per update and point.
ZC_Void_Routine routineFor(const std::string& name, const char* point) {
  // No name is the ordinary case of nothing attached, so it returns null without a report.
  if (name.empty()) return nullptr;
  bool mismatch = false;
  ZC_Void_Routine fn = findCallbackFor(name, point, &mismatch);
  if (mismatch)
    reportError(category::kCallbacks, specific::kBadArgument, kWarning,
                "the callback \"" + name + "\" does not take the arguments of \"" + point + "\"; drawn as usual",
                "ZC_Update_Display");
  else if (!fn)
    reportError(category::kCallbacks, specific::kNotFound, kWarning,
                "no callback is defined under the name \"" + name + "\" (at \"" + point + "\"); drawn as usual",
                "ZC_Update_Display");
  return fn;
}

// Returns true when a callback ran in place of the default drawing. The tree point goes first; if
// its routine runs, "draw segment" is not looked up here.
bool segmentHook(render::Renderer& r, const NetState& st, const Segment& seg) {
  // "draw segment tree" acts only where it is set, wrapping the segment with everything below.
  if (ZC_Void_Routine fn = routineFor(localCallback(seg, "draw segment tree"), "draw segment tree")) {
    zic_rendition_s rd = makeRendition(r, st);
    ZIC_Segment_Info_s info;
    info.original = seg.original;
    info.state = st;
    // Tells the tree case apart from the record built in drawSegmentPoint, which leaves this field
    // at its default.
    info.tree = true;
    reinterpret_cast<ZIC_Segment_Routine>(fn)(&rd, &info);
    return true;
  }
  return drawSegmentPoint(r, st, seg);
}

// The point specific to a kind, or null for kinds that have none; geometryHook then tries just
// "draw 3d geometry".
const char* geometryPoint(Kind k) {
  switch (k) {
    case Kind::Shell:
    case Kind::Mesh:
    case Kind::Sphere:
    case Kind::Cylinder:
    case Kind::PolyCylinder:
    case Kind::NurbsSurface:
      return "draw 3d polyhedron";
    case Kind::Polyline:
    case Kind::Line:
    case Kind::CircularArc:
    case Kind::EllipticalArc:
    case Kind::NurbsCurve:
      return "draw 3d polyline";
    case Kind::Polygon:
      return "draw 3d polygon";
    default:
      return nullptr;
  }
}

// Tries the specific point before the general one and stops at the first routine found. A name
// that resolves to nothing at the specific point does not end the search: the general point still
// gets its turn.
bool geometryHook(render::Renderer& r, const NetState& st, const Geometry& item) {
  const char* points[2] = {geometryPoint(item.kind), "draw 3d geometry"};
  for (const char* point : points) {
    if (!point) continue;
    ZC_Void_Routine fn = routineFor(netCallback(st, point), point);
    if (!fn) continue;
    zic_rendition_s rd = makeRendition(r, st);
    ZIC_Geometry_s g;
    g.original = item.original;
    g.key = item.key();
    g.owner = item.owner ? item.owner->key() : kNoKey;
    reinterpret_cast<ZIC_Geometry_Routine>(fn)(&rd, &g);
    return true;
  }
  return false;
}

// A cap is treated as a polyhedron, and there is no second try at "draw 3d geometry" as in
// geometryHook.
bool capHook(render::Renderer& r, const NetState& st, const Geometry& cap) {
  ZC_Void_Routine fn = routineFor(netCallback(st, "draw 3d polyhedron"), "draw 3d polyhedron");
  if (!fn) return false;
  zic_rendition_s rd = makeRendition(r, st);
  ZIC_Geometry_s g;
  g.original = cap.original;
  g.key = cap.key();
  g.owner = kNoKey;  // made by the system: in no segment
  reinterpret_cast<ZIC_Geometry_Routine>(fn)(&rd, &g);
  return true;
}

bool windowHook(render::Renderer& r, const NetState& st, const Segment&, const render::IRect& rect) {
  ZC_Void_Routine fn = routineFor(netCallback(st, "draw window"), "draw window");
  if (!fn) return false;
  zic_rendition_s rd = makeRendition(r, st);
  const int H = r.frame().height;
  // The rectangle comes with y growing downwards and its upper ends excluded; the callback gets y
  // growing upwards and both ends included. With H = 100, x 10 to 30 and y 20 to 50 become x 10 to
  // 29 and y 50 to 79.
  const zic_int_rectangle ext{rect.x0, rect.x1 - 1, H - rect.y1, H - 1 - rect.y0};
  // This flag sits in the shared hook table, so it must be up just while the window routine runs.
  render::drawHooks().inWindowCallback = true;
  reinterpret_cast<ZIC_Window_Routine>(fn)(&rd, &ext);
  render::drawHooks().inWindowCallback = false;
  return true;
}

bool textHook(render::Renderer& r, const NetState& st, const render::TextDraw& td) {
  ZC_Void_Routine fn = routineFor(netCallback(st, "draw text"), "draw text");
  if (!fn) return false;
  zic_rendition_s rd = makeRendition(r, st);
  ZIC_Text_Info_s info;
  info.text = td;
  info.frameHeight = r.frame().height;
  reinterpret_cast<ZIC_Text_Routine>(fn)(&rd, &info);
  return true;
}

bool dcPointsHook(render::Renderer& r, const NetState& st, const char* point, const render::SVert* v, int n) {
  ZC_Void_Routine fn = routineFor(netCallback(st, point), point);
  if (!fn) return false;
  zic_rendition_s rd = makeRendition(r, st);
  // The last row, not the height, because single points are flipped: with a height of 100, y = 0
  // becomes 99 and y = 99 becomes 0.
  const float H = static_cast<float>(r.frame().height - 1);
  // The flipped points live in this local buffer, so the routine must not keep the pointer after
  // it returns.
  std::vector<zic_dc_point> dc(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) dc[k] = {v[k].x, H - v[k].y, v[k].z};
  // The point's name decides the signature: a marker routine receives no count, while the polyline
  // one gets `n`.
  if (std::string(point) == "draw dc marker")
    reinterpret_cast<ZIC_DC_Marker_Routine>(fn)(&rd, dc.data());
  else
    reinterpret_cast<ZIC_DC_Polyline_Routine>(fn)(&rd, n, dc.data());
  return true;
}

bool wantsTriangles(const NetState& st) {
  return routineFor(netCallback(st, "draw dc reshaded triangle"), "draw dc reshaded triangle") != nullptr;
}

// Returns nothing, so it cannot hand the triangle back: without a routine it draws the triangle
// itself through the standard call.
void dcTriangleHook(render::Renderer& r, const NetState& st, const render::SVert* v, const float* params, int width) {
  ZC_Void_Routine fn = routineFor(netCallback(st, "draw dc reshaded triangle"), "draw dc reshaded triangle");
  const float H = static_cast<float>(r.frame().height - 1);
  zic_dc_point dc[3];
  zic_rgba rgba[3];
  // Clamps before converting, since casting an out-of-range float to an unsigned char is
  // undefined. The added half rounds to nearest: 0.5 gives 128.
  auto byte = [](float c) { return static_cast<unsigned char>(c <= 0 ? 0 : c >= 1 ? 255 : c * 255 + 0.5f); };
  for (int k = 0; k < 3; ++k) {
    dc[k] = {v[k].x, H - v[k].y, v[k].z};
    rgba[k] = {byte(v[k].r), byte(v[k].g), byte(v[k].b), byte(v[k].a)};
  }
  // The plane through the three device points.
  const float ux = dc[1].x - dc[0].x, uy = dc[1].y - dc[0].y, uz = dc[1].z - dc[0].z;
  const float vx = dc[2].x - dc[0].x, vy = dc[2].y - dc[0].y, vz = dc[2].z - dc[0].z;
  // The normal is the cross product of two edges and is not scaled to unit length. It is taken
  // after the y flip, which decides its direction. Points (0,0,5), (1,0,5) and (0,1,5) give normal
  // (0,0,1) and d = -5; three points on a line give a zero normal.
  zic_plane plane{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx, 0};
  plane.d = -(plane.a * dc[0].x + plane.b * dc[0].y + plane.c * dc[0].z);
  zic_rendition_s rd = makeRendition(r, st);
  if (fn)
    reinterpret_cast<ZIC_Reshaded_Triangle_Routine>(fn)(&rd, dc, rgba, &plane, params, width, 0);
  else
    ZIC_Draw_DC_Reshaded_Triangle(&rd, dc, rgba, &plane, params, width, 0);
}

// "event checker = <name>": a function registered by name. A pointer is accepted only when it is the
// address of a registered function, so no option text makes us jump to an arbitrary address.
bool eventChecker(Segment&) {
  const std::string v = render::systemOption("event checker");
  if (v.empty() || v == "off") return false;
  const ZC_Void_Routine fn = routineFromText(v);
  if (!fn) return false;
  render::Renderer* r = render::activeRenderer();
  if (!r) return false;
  // The checker belongs to no segment, so it gets a default state.
  zic_rendition_s rd = makeRendition(*r, NetState());
  reinterpret_cast<ZIC_Event_Checker>(fn)(&rd);
  return false;  // an interruption arrives through ZCX_Interrupt_Update
}

// The constructor of the static object below fills the hook table during static initialization.
// The hooks are local to this namespace, so the table is how the renderer reaches them; a new hook
// must be added here too.
struct Registration {
  Registration() {
    render::DrawHooks& h = render::drawHooks();
    h.segment = &segmentHook;
    h.geometry = &geometryHook;
    h.window = &windowHook;
    h.cap = &capHook;
    h.text = &textHook;
    h.dcPoints = &dcPointsHook;
    h.wantsTriangles = &wantsTriangles;
    h.dcTriangle = &dcTriangleHook;
    h.eventChecker = &eventChecker;
  }
} g_registration;

}  // namespace

// Returns the renderer of a rendition if it is still the active one, else null. The stored pointer
// is compared but never followed, as its object may be gone. The serial catches a later renderer
// that happens to sit at the same address.
render::Renderer* liveRenderer(const zic_rendition_s* r) {
  if (!r || !r->renderer) return nullptr;
  render::Renderer* a = render::activeRenderer();
  return a && a == r->renderer && a->serial == r->serial ? a : nullptr;
}

// Ties the rendition to this renderer by address and serial, the pair liveRenderer checks later.
zic_rendition_s makeRendition(render::Renderer& r, const NetState& state) {
  zic_rendition_s rd;
  rd.renderer = &r;
  rd.serial = r.serial;
  rd.state = state;
  // Inside a clipped segment every callback draws within that clip.
  if (const render::IRect* clip = r.currentClip()) {
    rd.clipped = true;
    rd.clip = *clip;
  }
  return rd;
}

// Looks at the inherited "draw segment" point alone, without the tree check of segmentHook. False
// means no routine ran and the segment is still to be drawn.
bool drawSegmentPoint(render::Renderer& r, const NetState& st, const Segment& seg) {
  ZC_Void_Routine fn = routineFor(netCallback(st, "draw segment"), "draw segment");
  if (!fn) return false;
  zic_rendition_s rd = makeRendition(r, st);
  ZIC_Segment_Info_s info;
  info.original = seg.original;
  info.state = st;
  reinterpret_cast<ZIC_Segment_Routine>(fn)(&rd, &info);
  return true;
}

}  // namespace callbacks
}  // namespace zelvar
