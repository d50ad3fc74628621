// Draw-time calls: thin checks around the renderer of the running update. Calls with a rendition
// that no longer draws (a copy kept past its update) do nothing.
#include "zelvar/zic.h"

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "attrs/net.h"
#include "attrs/user_data.h"
#include "callbacks/rendition.h"
#include "core/database.h"
#include "core/path.h"
#include "geom/geometry.h"
#include "math/matrix.h"
#include "options/option_parser.h"
#include "render/drivers.h"
#include "system/errors.h"
#include "system/text_out.h"
#include "traverse/local_attributes.h"
#include "zelvar/zc_math.h"
#include "zelvar/zc_system.h"
#include "zelvar/zcx.h"

#include <climits>
#include <cmath>

using namespace zelvar;
using callbacks::liveRenderer;

namespace {

// Looks the segment up by its original key, so an info struct can outlast the segment it names:
// one that is dead or gone gives null, and the callers then draw nothing.
const Segment* liveSegment(Key original) {
  const Item* it = Database::get().byOriginal(original);
  return it && !it->dead && it->kind == Kind::Segment ? static_cast<const Segment*>(it) : nullptr;
}

// An original of kNoKey marks loose points that have no database item behind them. Null can
// therefore mean loose points or an item that is gone, and drawGeometryItem tests original again
// to tell the two apart.
const Geometry* liveGeometry(const ZIC_Geometry_s* g) {
  if (!g || g->original == kNoKey) return nullptr;
  const Item* it = Database::get().byOriginal(g->original);
  return it && !it->dead && it->isGeometry() ? static_cast<const Geometry*>(it) : nullptr;
}

void drawGeometryItem(const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  render::Renderer* R = liveRenderer(r);
  if (!R || !g) return;
  if (const Geometry* item = liveGeometry(g)) {
    R->drawGeometry(r->state, *item);
    return;
  }
  // Loose points are drawn from the struct itself. Geometry that had an item which is now gone
  // fails this test and draws nothing.
  if (g->original == kNoKey) R->drawPoints(r->state, g->points, g->polygon);
}

// Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2. Alpha is dropped; a caller that needs it reads it
// from the source colour.
render::Rgb rgbOf(const zic_rgba& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; }

// Makes loose geometry for the caller, who releases it with ZIC_Free_Geometry. A count of 0 may
// come with null points; the upper bound is 16777216 points. The flag also picks the routine name
// in the report.
ZIC_Geometry_s* newPoints(int count, const float* points, bool polygon) {
  if (count < 0 || count > (1 << 24) || (count > 0 && !points)) {
    reportError(category::kCallbacks, specific::kBadArgument, kError, "bad point count or points",
                polygon ? "ZIC_New_Polygon" : "ZIC_New_Polyline");
    return nullptr;
  }
  auto* g = new ZIC_Geometry_s;
  // There are three floats to a point, so a count of 2 copies 6. The copy lets the caller reuse
  // its own array.
  g->points.assign(points, points + static_cast<size_t>(count) * 3);
  g->polygon = polygon;
  return g;
}

// One recorder serves the whole process. While it is null, record and recordGeometry return at
// once and drawing goes on as usual.
ZCX_Draw_Recorder g_recorder = nullptr;
void* g_recorderUser = nullptr;

// Reports one draw-time call to the recorder (tests) with its points in device coordinates.
void record(const char* call, const zic_rendition_s* r, Key key, int count, const float* points,
            const zic_rgba* colors = nullptr) {
  if (!g_recorder || !r) return;
  ZCX_Draw_Record rec{};
  rec.call = call;
  rec.key = key;
  // Count and pointer agree: without points the count is 0 too, so a recorder can loop on count
  // without a null test.
  rec.count = count > 0 && points ? count : 0;
  rec.points = rec.count ? points : nullptr;
  rec.colors = colors && rec.count ? &colors[0].r : nullptr;
  // The clip is kept with y counted down from the top and its far sides excluded, while the record
  // counts y up and includes both ends. In a frame 100 high, x 5 to 25 and y 10 to 30 become left
  // 5, right 24, bottom 70 and top 89.
  if (r->clipped) {
    render::Renderer* R = liveRenderer(r);
    const int H = R ? R->frame().height : 0;
    rec.clipped = 1;
    rec.clip[0] = r->clip.x0;
    rec.clip[1] = r->clip.x1 - 1;
    rec.clip[2] = H - r->clip.y1;
    rec.clip[3] = H - 1 - r->clip.y0;
  }
  // A 0 tells the recorder that the rendition sets no weight of its own.
  rec.line_weight = r->lineWeight > 0 ? r->lineWeight : 0;
  // The record lives on this stack, and its points may lie in a local buffer of the calling
  // function, so a recorder must copy what it wants to keep.
  g_recorder(&rec, g_recorderUser);
}

// Geometry from the database is recorded by its key alone, without points. Loose points have no
// key, so they are recorded in device coordinates instead.
void recordGeometry(const char* call, const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  // Leaving early here also saves transforming the points when nobody records.
  if (!g_recorder || !g) return;
  render::Renderer* R = liveRenderer(r);
  if (g->original != kNoKey || !R) {
    record(call, r, g->key, 0, nullptr);
    return;
  }
  const Matrix m = R->objectToDevice(r->state);
  std::vector<float> dc(g->points.size());
  // Steps a whole point at a time; the test on i + 2 keeps a tail of fewer than three floats from
  // being read as a point.
  for (size_t i = 0; i + 2 < g->points.size(); i += 3) transformPoint(m, Vec3::from(&g->points[i])).to(&dc[i]);
  record(call, r, kNoKey, static_cast<int>(dc.size() / 3), dc.data());
}

// Shared by the four 3D draw calls, which differ just in the name they record. Recording comes
// first, and a rendition that no longer draws is still recorded, with the key and no points.
void drawGeometry(const char* call, const zic_rendition_s* r, const ZIC_Geometry_s* g) {
  recordGeometry(call, r, g);
  drawGeometryItem(r, g);
}

}  // namespace

extern "C" {

void ZCX_Set_Draw_Recorder(ZCX_Draw_Recorder recorder, void* user) ZC_GUARDED {
  g_recorder = recorder;
  // Taking the recorder away also forgets the user pointer, so no pointer to the host's data stays
  // behind.
  g_recorderUser = recorder ? user : nullptr;
} ZC_FAILS()

void ZIC_Draw_Segment(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !info) return;
  // The info may be a copy made earlier, so the segment is looked up anew and may be gone by now.
  const Segment* seg = liveSegment(info->original);
  if (!seg) return;
  record("ZIC_Draw_Segment", r, seg->key(), 0, nullptr);
  auto draw = [&] {
    // From a "draw segment tree" callback the segment's own "draw segment" point is still to come.
    if (info->tree && callbacks::drawSegmentPoint(*R, info->state, *seg)) return;
    // Reached for a plain segment info, or for a tree info when the segment's own point returned
    // false.
    R->drawSegmentBody(info->state, *seg);
  };
  // The lambda lets both ways share one body; the clip covers whatever is drawn inside it,
  // callbacks included.
  if (r->clipped)
    R->drawClipped(r->clip, draw);
  else
    draw();
} ZC_FAILS()

void ZIC_Draw_Window(const zic_rendition_s* r, const zic_int_rectangle* e) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !e) return;
  const Segment* seg = r->state.segment();
  if (!seg) return;
  const int H = R->frame().height;
  const float corners[6] = {float(e->left), float(e->bottom), 0, float(e->right), float(e->top), 0};
  record("ZIC_Draw_Window", r, seg->key(), 2, corners);
  // Turns inclusive sides with y counted up into a half-open rectangle with y counted down. In a
  // frame 100 high, left 0, right 9, bottom 0 and top 19 become x 0 to 10 and y 80 to 100.
  const render::IRect rect{e->left, H - 1 - e->top, e->right + 1, H - e->bottom};
  R->drawWindowBackground(r->state, *seg, rect);
} ZC_FAILS()

void ZIC_Draw_Text(const zic_rendition_s* r, const ZIC_Text_Info_s* info) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !info) return;
  float at[3];
  // Goes through the public call so that the recorded point has y counted up, as in the other
  // records.
  ZIC_Show_Text_Position(info, &at[0], &at[1], &at[2]);
  record("ZIC_Draw_Text", r, kNoKey, 1, at);
  // Draws from the info passed in, so a place set on a copy with ZIC_Set_Text_Position takes
  // effect here.
  R->drawTextNow(info->text);
} ZC_FAILS()

ZIC_Text_Info_s* ZIC_New_Text_Info(const ZIC_Text_Info_s* info) ZC_GUARDED {
  // The caller owns the copy and releases it with ZIC_Free_Text_Info.
  return info ? new ZIC_Text_Info_s(*info) : nullptr;
} ZC_FAILS(nullptr)
void ZIC_Free_Text_Info(ZIC_Text_Info_s* info) ZC_GUARDED { delete info; } ZC_FAILS()

void ZIC_Set_Text_Position(ZIC_Text_Info_s* info, float x, float y, float z) ZC_GUARDED {
  // One coordinate that is NaN or infinite refuses the whole move, so the text keeps its old place
  // and not a mix of both.
  if (!info || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  info->text.place.x = x;
  // The stored place counts y down from the top row. With a frame height of 100, a y of 10 is
  // stored as 89, and ZIC_Show_Text_Position turns 89 back into 10.
  info->text.place.y = static_cast<float>(info->frameHeight - 1) - y;
  info->text.place.z = z;
} ZC_FAILS()

void ZIC_Show_Text_Position(const ZIC_Text_Info_s* info, float* x, float* y, float* z) ZC_GUARDED {
  if (!info) return;
  if (x) *x = info->text.place.x;
  if (y) *y = static_cast<float>(info->frameHeight - 1) - info->text.place.y;
  if (z) *z = info->text.place.z;
} ZC_FAILS()

void ZIC_Show_Text_Baseline(const ZIC_Text_Info_s* info, float* x, float* y, float* z) ZC_GUARDED {
  if (!info) return;
  // This is a vector from the start of the text to its end, not a position. The y is negated
  // because the stored direction points down: direction (0.6, 0.8) with width 50 gives (30, -40).
  if (x) *x = info->text.place.dirX * info->text.width;
  if (y) *y = -info->text.place.dirY * info->text.width;
  if (z) *z = 0;
} ZC_FAILS()

float ZIC_Show_Text_Final_Font_Size(const ZIC_Text_Info_s* info) ZC_GUARDED {
  return info ? info->text.place.size : 0;
} ZC_FAILS(0.0f)
int ZIC_Show_Text_Length(const ZIC_Text_Info_s* info) ZC_GUARDED {
  return info ? static_cast<int>(info->text.text.size()) : 0;
} ZC_FAILS(0)

void ZIC_Draw_3D_Geometry(const zic_rendition_s* r, const ZIC_Geometry_s* g) ZC_GUARDED {
  drawGeometry("ZIC_Draw_3D_Geometry", r, g);
} ZC_FAILS()
void ZIC_Draw_3D_Polyline(const zic_rendition_s* r, const ZIC_Geometry_s* g) ZC_GUARDED {
  drawGeometry("ZIC_Draw_3D_Polyline", r, g);
} ZC_FAILS()
void ZIC_Draw_3D_Polygon(const zic_rendition_s* r, const ZIC_Geometry_s* g) ZC_GUARDED {
  drawGeometry("ZIC_Draw_3D_Polygon", r, g);
} ZC_FAILS()
void ZIC_Draw_3D_Polyhedron(const zic_rendition_s* r, const ZIC_Geometry_s* g) ZC_GUARDED {
  drawGeometry("ZIC_Draw_3D_Polyhedron", r, g);
} ZC_FAILS()

void ZIC_Draw_DC_Polyline(const zic_rendition_s* r, int count, const zic_dc_point* points) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !points || count <= 0 || count > (1 << 24)) return;
  // The points are passed on as a plain run of floats from the first x, so the layout of
  // zic_dc_point has to match what the recorder and the renderer read.
  record("ZIC_Draw_DC_Polyline", r, kNoKey, count, &points[0].x);
  const render::Look look = R->lookAt(r->state, R->driver());
  // A weight set on the rendition goes before the one from the attributes; 0 means that none was
  // set.
  const float w = r->lineWeight > 0 ? r->lineWeight : look.lineWeight;
  R->drawDcPolyline(&points[0].x, count, look.line, w, r->clipped ? &r->clip : nullptr, 0);
} ZC_FAILS()

void ZIC_Draw_DC_Triangle(const zic_rendition_s* r, const zic_dc_point* points) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !points) return;
  record("ZIC_Draw_DC_Triangle", r, kNoKey, 3, &points[0].x);
  const render::Look look = R->lookAt(r->state, R->driver());
  // The triangle has one colour, the face colour of the current state, at full opacity on its
  // three corners.
  const render::Rgba c{look.face.r, look.face.g, look.face.b, 1};
  const render::Rgba cs[3] = {c, c, c};
  // The displacement scales the depth shift in a straight line: 4096, the largest that
  // ZIC_Set_Face_Displacement lets through, gives kZMax - 512, 2048 gives half of that, and a
  // negative one shifts the other way.
  const float bias = static_cast<float>(r->faceDisplacement) * static_cast<float>((render::kZMax - 512.0) / 4096.0);
  R->drawDcTriangle(&points[0].x, cs, r->clipped ? &r->clip : nullptr, bias, true);
} ZC_FAILS()

void ZIC_Draw_DC_Gouraud_Triangle(const zic_rendition_s* r, const zic_dc_point* points,
                                  const zic_rgba* colors) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R || !points || !colors) return;
  record("ZIC_Draw_DC_Gouraud_Triangle", r, kNoKey, 3, &points[0].x, colors);
  render::Rgba cs[3];
  for (int k = 0; k < 3; ++k) {
    const render::Rgb c = rgbOf(colors[k]);
    // Alpha comes straight from the corner colour, since rgbOf leaves it out; 255 is opaque.
    cs[k] = {c.r, c.g, c.b, colors[k].a / 255.0f};
  }
  const float bias = static_cast<float>(r->faceDisplacement) * static_cast<float>((render::kZMax - 512.0) / 4096.0);
  R->drawDcTriangle(&points[0].x, cs, r->clipped ? &r->clip : nullptr, bias, true);
} ZC_FAILS()

void ZIC_Draw_DC_Reshaded_Triangle(const zic_rendition_s* r, const zic_dc_point* points, const zic_rgba* colors,
                                   const zic_plane*, const float*, int, int) ZC_GUARDED {
  // The plane, the float array and the two numbers are not used. The triangle is drawn from its
  // corner colours, and a recorder sees it under the Gouraud call's name.
  ZIC_Draw_DC_Gouraud_Triangle(r, points, colors);
} ZC_FAILS()

zic_rendition_s* ZIC_New_Rendition(const zic_rendition_s* r) ZC_GUARDED {
  // The copy carries its own weight, displacement and clip, so the setters below can change it
  // without touching the original. The caller releases it with ZIC_Free_Rendition.
  return r ? new zic_rendition_s(*r) : nullptr;
} ZC_FAILS(nullptr)
void ZIC_Free_Rendition(zic_rendition_s* r) ZC_GUARDED { delete r; } ZC_FAILS()

void ZIC_Set_Line_Weight(zic_rendition_s* r, float pixels) ZC_GUARDED {
  // A negative or non-finite weight is ignored and the old one stays; one above 256 becomes 256.
  // Setting 0 goes back to the weight from the attributes.
  if (r && std::isfinite(pixels) && pixels >= 0) r->lineWeight = std::min(pixels, 256.0f);
} ZC_FAILS()
void ZIC_Set_Face_Displacement(zic_rendition_s* r, int displacement) ZC_GUARDED {
  // The limits keep the depth shift of the DC triangles within kZMax - 512 either way.
  if (r) r->faceDisplacement = std::max(-4096, std::min(displacement, 4096));
} ZC_FAILS()
void ZIC_Set_Clipping(zic_rendition_s* r, int left, int right, int bottom, int top) ZC_GUARDED {
  if (!r) return;
  render::Renderer* R = liveRenderer(r);
  const int H = R ? R->frame().height : 0;
  r->clipped = true;
  // The sides may come in either order. In a frame 100 high, left 20, right 10, bottom 0 and top
  // 49 give x 10 to 21 and y 50 to 100, far sides excluded. The new clip replaces the earlier one
  // and is not cut with it.
  r->clip = {std::min(left, right), H - 1 - std::max(bottom, top), std::max(left, right) + 1, H - std::min(bottom, top)};
} ZC_FAILS()

ZIC_Segment_Info_s* ZIC_Copy_Segment_Info(const ZIC_Segment_Info_s* info) ZC_GUARDED {
  return info ? new ZIC_Segment_Info_s(*info) : nullptr;
} ZC_FAILS(nullptr)
void ZIC_Free_Segment_Info(ZIC_Segment_Info_s* info) ZC_GUARDED { delete info; } ZC_FAILS()

ZIC_Geometry_s* ZIC_New_Polyline(int count, const float* points) ZC_GUARDED {
  return newPoints(count, points, false);
} ZC_FAILS(nullptr)
ZIC_Geometry_s* ZIC_New_Polygon(int count, const float* points) ZC_GUARDED {
  return newPoints(count, points, true);
} ZC_FAILS(nullptr)
void ZIC_Free_Geometry(ZIC_Geometry_s* g) ZC_GUARDED { delete g; } ZC_FAILS()

zic_rgba ZIC_Pack_RGBAS32(unsigned char r, unsigned char g, unsigned char b, unsigned char a) ZC_GUARDED {
  return {r, g, b, a};
} ZC_FAILS(zic_rgba{})

ZC_KEY ZIC_Show_Segment_Key(const ZIC_Segment_Info_s* info) ZC_GUARDED {
  // The key is read from the live segment, so a segment deleted since the info was made gives
  // kNoKey and not a stale key.
  const Segment* s = info ? liveSegment(info->original) : nullptr;
  return s ? s->key() : kNoKey;
} ZC_FAILS(-1)

void ZIC_Show_Segment_Path(const zic_rendition_s* r, int* count, ZC_KEY* keys) ZC_GUARDED {
  if (!r) {
    if (count) *count = 0;
    return;
  }
  const std::vector<Key> path = r->state.keyPath(nullptr);
  if (count) *count = static_cast<int>(path.size());
  // A caller can pass null keys to learn the count, then call again with an array of that size.
  if (keys)
    for (size_t i = 0; i < path.size(); ++i) keys[i] = path[i];
} ZC_FAILS()

ZC_KEY ZIC_Show_Geometry_Key(const ZIC_Geometry_s* g) ZC_GUARDED { return g ? g->key : kNoKey; } ZC_FAILS(-1)
ZC_KEY ZIC_Show_Original_Geometry_Key(const ZIC_Geometry_s* g) ZC_GUARDED {
  return g ? g->original : kNoKey;
} ZC_FAILS(-1)

ZC_KEY ZIC_Find_Relative_Segment(ZC_KEY segment, const char* path) ZC_GUARDED {
  // Just paths relative to the given segment are taken. A leading slash or question mark is
  // refused before parsing, and the parser's own absolute flag is tested after it.
  if (!path || !*path || path[0] == '/' || path[0] == '?') return kNoKey;
  Item* it = Database::get().resolve(segment);
  if (!it || it->dead || it->kind != Kind::Segment) return kNoKey;
  ParsedPath parsed;
  if (!parsePath(path, parsed, nullptr) || parsed.absolute) return kNoKey;
  const Segment* seg = static_cast<const Segment*>(it);
  // Walks one component at a time: a dot stays, two dots go to the owner, a name goes to the
  // child. From a segment x, "../b" goes to the owner of x and then to that owner's child b.
  for (const PathComponent& c : parsed.components) {
    if (c.type == PathComponent::Dot) continue;
    if (c.type == PathComponent::DotDot) {
      seg = seg->owner;
    } else if (c.type == PathComponent::Name) {
      seg = findChild(*seg, c.name);
    } else {
      // Other component types have no single segment to step to in this walk, so the whole path is
      // given up.
      return kNoKey;
    }
    // Stops both a step above a segment without an owner and a name that no child has, before the
    // next turn uses the pointer.
    if (!seg) return kNoKey;
  }
  return seg->key();
} ZC_FAILS(-1)

bool ZIC_Compute_Transform_By_Path(const zic_rendition_s* r, int count, const ZC_KEY* keys, const char* from,
                                   const char* to, float* matrix) ZC_GUARDED {
  if (!liveRenderer(r) || count <= 0 || !keys || !matrix) return false;
  return ZC_Compute_Transform_By_Path(count, keys, from, to, matrix);
} ZC_FAILS(false)
ZC_KEY ZIC_Get_Geometry_Owner(const ZIC_Geometry_s* g) ZC_GUARDED {
  return g ? g->owner : kNoKey;
} ZC_FAILS(-1)

bool ZIC_Show_User_Index(const zic_rendition_s* r, long index, long* value) ZC_GUARDED {
  if (!r || !value) return false;
  return netOf(r->state).UserIndex(index, *value);
} ZC_FAILS(false)

bool ZIC_Show_One_User_Option_By_Key(ZC_KEY key, const char* name, char* value) ZC_GUARDED {
  // Emptied before the checks, so each return of false leaves an empty text in value.
  if (value) value[0] = '\0';
  if (!name || key < INT32_MIN || key > INT32_MAX) return false;
  const Item* it = Database::get().resolve(static_cast<Key>(key));
  if (!it || !it->user) return false;
  // The chain holds this one item, so options set on its owners are not seen.
  for (const auto& o : Net(std::vector<const Item*>{it}).UserOptions())
    if (EqualsIgnoreCase(o.first, name)) {
      writeText(value, o.second, "ZIC_Show_One_User_Option_By_Key");
      return true;
    }
  return false;
} ZC_FAILS(false)

int ZIC_Show_Visibility(const zic_rendition_s* r) ZC_GUARDED {
  if (!r) return 0;
  // The internal bits are mapped one by one to the numbers callers of this interface expect, so
  // the internal order can change without them. Faces set two bits: faces and lines together give
  // 0x1 + 0x1000 + 0x2000 = 0x3001.
  const uint32_t v = r->state.visible;
  int bits = 0;
  if (v & kBitFaces) bits |= 0x1 | 0x1000;
  if (v & kBitEdges) bits |= 0x2;
  if (v & kBitMarkers) bits |= 0x4;
  if (v & kBitText) bits |= 0x8;
  if (v & kBitImages) bits |= 0x10;
  if (v & kBitWindows) bits |= 0x20;
  if (v & kBitLights) bits |= 0x40;
  if (v & kBitCuttingPlanes) bits |= 0x80;
  if (v & kBitVertices) bits |= 0x400;
  if (v & kBitLines) bits |= 0x2000;
  return bits;
} ZC_FAILS(0)

float ZIC_Show_Line_Weight(const zic_rendition_s* r) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R) return 1;
  // The same choice as in ZIC_Draw_DC_Polyline, so the number shown is the weight that call draws
  // with.
  return r->lineWeight > 0 ? r->lineWeight : R->lookAt(r->state, R->driver()).lineWeight;
} ZC_FAILS(0.0f)

float ZIC_Show_Edge_Weight(const zic_rendition_s* r) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  return R ? R->lookAt(r->state, R->driver()).edgeWeight : 1;
} ZC_FAILS(0.0f)

void ZIC_Show_Face_Material_Diffuse_Color(const zic_rendition_s* r, float* rgb) ZC_GUARDED {
  if (!rgb) return;
  render::Renderer* R = liveRenderer(r);
  // A rendition that no longer draws gives a light grey, so rgb is filled whenever it is not null.
  const render::Rgb c = R ? R->lookAt(r->state, R->driver()).face : render::Rgb{0.75f, 0.75f, 0.75f};
  rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
} ZC_FAILS()

void ZIC_Show_Transform_Matrix(const zic_rendition_s* r, float* matrix) ZC_GUARDED {
  if (!matrix) return;
  render::Renderer* R = liveRenderer(r);
  (R ? R->objectToDevice(r->state) : Matrix::identity()).toFloats(matrix);
} ZC_FAILS()

void ZIC_Show_Modelling_Matrix(const zic_rendition_s* r, float* matrix) ZC_GUARDED {
  if (!matrix) return;
  (r ? r->state.objectToWorld : Matrix::identity()).toFloats(matrix);
} ZC_FAILS()

bool ZIC_Compute_Matrix_Inverse(const float* matrix, float* out) ZC_GUARDED {
  if (!matrix || !out) return false;
  Matrix inv;
  // The result is built in a local and written at the end, so a matrix without an inverse leaves
  // out as it was, and out may be the same array as matrix.
  if (!inverse(Matrix::fromFloats(matrix), inv)) return false;
  inv.toFloats(out);
  return true;
} ZC_FAILS(false)

void ZIC_Compute_Transformed_Points(int count, const float* points, const float* matrix,
                                    float* out) ZC_GUARDED {
  if (count <= 0 || !points || !matrix || !out) return;
  const Matrix m = Matrix::fromFloats(matrix);
  // Each point is read before its place is written, so out may be the same array as points.
  for (int i = 0; i < count; ++i) transformPoint(m, Vec3::from(&points[i * 3])).to(&out[i * 3]);
} ZC_FAILS()

float ZIC_Show_Camera_Field_Width(const zic_rendition_s* r) ZC_GUARDED {
  return r ? static_cast<float>(r->state.view.camera.width) : 0;
} ZC_FAILS(0.0f)
float ZIC_Show_Camera_Field_Height(const zic_rendition_s* r) ZC_GUARDED {
  return r ? static_cast<float>(r->state.view.camera.height) : 0;
} ZC_FAILS(0.0f)
int ZIC_Show_Current_Z_Max(const zic_rendition_s*) ZC_GUARDED {
  return static_cast<int>(render::kZMax);
} ZC_FAILS(0)

int ZIC_Show_Device_Max_Pixels_X(const zic_rendition_s* r) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  return R ? R->frame().width : 0;
} ZC_FAILS(0)
int ZIC_Show_Device_Pixels_Y(const zic_rendition_s* r) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  return R ? R->frame().height : 0;
} ZC_FAILS(0)
float ZIC_Show_Device_Max_Size_X(const zic_rendition_s* r) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  if (!R) return 0;
  // Pixels divided by dots per inch give inches, and 2.54 turns them into centimetres: 1920 pixels
  // at 96 dpi are 50.8.
  return static_cast<float>(R->frame().width / render::deviceOf(R->driver()).dpi * 2.54);
} ZC_FAILS(0.0f)

void ZIC_Show_Window_Extent(const zic_rendition_s* r, int* left, int* right, int* bottom,
                            int* top) ZC_GUARDED {
  render::Renderer* R = liveRenderer(r);
  const render::WindowGroup* g = R ? R->currentGroup() : nullptr;
  const render::IRect e = g ? g->rect : render::IRect{};
  const int H = R ? R->frame().height : 0;
  // The right and top sides are the last pixel inside, with y counted up: a group from (0, 0) to
  // (200, 100) in a frame 100 high gives left 0, right 199, bottom 0 and top 99.
  if (left) *left = e.x0;
  if (right) *right = e.x1 - 1;
  if (bottom) *bottom = H - e.y1;
  if (top) *top = H - 1 - e.y0;
} ZC_FAILS()

int ZIC_Show_Window_Pattern(const zic_rendition_s* r) ZC_GUARDED {
  if (!r) return 0;
  // The place in this table is the number returned, from 0 for solid to 17 for clear, so a name
  // put in the middle would renumber those after it.
  static const char* const kPatterns[] = {"solid", "##", "||", "==", "//", "\\\\", "::", "<><>", "[][]",
                                          "down", "up", "left", "right", "blend", "radial", "spherical", "ramp",
                                          "clear"};
  // Lowered to match the table, which is in lower case. A window with no pattern set counts as
  // solid, and a name not in the table ends in 0 as well.
  const std::string p =
      ToLower(netOf(r->state).StringValue(&RareAttributes::windowPattern, "window pattern").value_or("solid"));
  for (int i = 0; i < static_cast<int>(sizeof kPatterns / sizeof *kPatterns); ++i)
    if (p == kPatterns[i]) return i;
  return 0;
} ZC_FAILS(0)

float ZIC_Show_Time(void) ZC_GUARDED {
  // Starts at 0 so that the result is defined even if the call below writes nothing.
  float t = 0;
  ZC_Show_Time(&t);
  return t;
} ZC_FAILS(0.0f)

bool ZIC_Using_Analytic_HSRA(const zic_rendition_s*) ZC_GUARDED { return false; } ZC_FAILS(false)
void ZIC_Unsafe_Threading(const zic_rendition_s*, bool) ZC_GUARDED {} ZC_FAILS()

}  // extern "C"
