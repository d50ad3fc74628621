// Simplification types of the constant-frame-rate controller: each writes the attributes of one
// level into the open overwrite segment of the view.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/ZBaseView.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/ZConstantFrameRate.h"
#include "rendering/ZImManager.h"
#include "rendering/ZUtilityAntialiasing.h"
#include "zelvar/zc.h"

namespace {

// Trades picture quality for drawing speed, one strategy per class. A Set call changes attributes
// of whichever segment is open, so the caller opens the target first, and Update then redraws
// through the controller's view. The box strategies work through names: RegisterCallbacks ties a
// name to a static function, and Set hooks that name to a drawing point. Hooks and options live in
// the segment rather than in the objects, which is why several Set methods explicitly remove what
// another strategy or level may have left.
const char* const kWireBox = "ZFrWireframeBBox_draw_wireframe_bbx";
const char* const kSolidBox = "ZFrSolidBBox_draw_solid_bbx";
const char* const kSolidBoxTree = "ZFrSolidBBox_draw_solid_bbx_tree";
const char* const kSuppress = "ZImUtility_suppress_3d_geometry";
const char* const kTessellation = "tessellation=(cylinder=(24,12,6,4,2))";

// A null controller gives a null view, so callers need only the one test.
ZBaseView* viewOf(ZConstantFrameRate* cfr) {
  return cfr ? cfr->GetView() : nullptr;
}

// Screen-door transparency is cheaper than sorting, except where the driver lacks it.
void screenDoor(ZConstantFrameRate* cfr) {
  ZBaseView* view = viewOf(cfr);
  const char* type = view ? view->GetDriverType() : nullptr;
  // With no view or no driver type the option is still set; only an exact "direct3d" leaves it
  // out.
  if (!type || std::strcmp(type, "direct3d") != 0)
    ZC_Set_Rendering_Options("transparency = style=screen door");
}

void setCallback(const char* point, const char* name) {
  ZImManager::GetCurrentZImManager()->SetCallback(point, name);
}
void unsetCallback(const char* point) {
  ZImManager::GetCurrentZImManager()->UnSetOneCallback(point);
}

// The twelve edges of the segment's bounding box as one polyline, then the segment.
void drawBoxEdges(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  const long key = ZIC_Show_Segment_Key(info);
  char bounding[4096] = "";
  ZC_Show_Bounding_Info_By_Key(key, bounding);
  float lo[3], hi[3];
  // An empty bounding text means there is no box to draw. The cuboid call runs second and fills lo
  // and hi, which are otherwise uninitialised.
  if (bounding[0] && ZC_Show_Bounding_Cuboid_By_Key(key, lo, hi)) {
    // Sixteen points make fifteen strokes. A single line cannot cover a box's twelve edges without
    // going back over some, so three are drawn twice: points 8 to 9, 11 to 12 and 13 to 14.
    const float p[16][3] = {
        {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
        {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {lo[0], lo[1], hi[2]},
        {lo[0], hi[1], hi[2]}, {lo[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]},
        {hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {hi[0], hi[1], hi[2]}};
    ZIC_Geometry_s* line = ZIC_New_Polyline(16, &p[0][0]);
    ZIC_Draw_3D_Polyline(r, line);
    ZIC_Free_Geometry(line);
  }
  // The segment's own drawing continues even when no box was drawn.
  ZIC_Draw_Segment(r, info);
}

}  // namespace

ZConstFRSimpType::~ZConstFRSimpType() = default;
void ZConstFRSimpType::Reset(ZConstantFrameRate*) {}

// The level is ignored here; a type whose redraw depends on it overrides this, as ZFrNoSimpAA
// does.
void ZConstFRSimpType::Update(ZConstantFrameRate* cfr, int) {
  if (ZBaseView* view = viewOf(cfr)) view->InternalUpdate();
}

ZConstFRSimpType** ZConstFRSimpType::CreateList(int n) {
  // The upper bound keeps the array's byte size from overflowing: with 4-byte pointers, 2^30
  // entries would need exactly 2^32 bytes.
  if (n <= 0 || n >= (1 << 30)) return nullptr;
  // The trailing parentheses set every entry to null. Failed allocation also returns null, so
  // callers have one failure value to test; the array needs delete[].
  return new (std::nothrow) ZConstFRSimpType*[static_cast<size_t>(n)]();
}

ZFrNoSimp::~ZFrNoSimp() = default;
ZFrNoSimpAA::~ZFrNoSimpAA() = default;
ZFrWireframeBBox::~ZFrWireframeBBox() = default;
ZFrSolidBBox::~ZFrSolidBBox() = default;
ZFrWireframe::~ZFrWireframe() = default;
ZFrLodClamp::~ZFrLodClamp() = default;
ZFrLodThreshold::~ZFrLodThreshold() = default;
ZFrExtent::~ZFrExtent() = default;

// Unlike CreateList, this and the other Create methods use plain new, which throws when memory
// runs out instead of returning null.
ZConstFRSimpType* ZFrNoSimp::Create(int minLevel, int maxLevel) {
  return new ZFrNoSimp(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrNoSimpAA::Create(int minLevel, int maxLevel) {
  return new ZFrNoSimpAA(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrWireframeBBox::Create(int minLevel, int maxLevel) {
  return new ZFrWireframeBBox(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrSolidBBox::Create(int minLevel, int maxLevel) {
  return new ZFrSolidBBox(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrWireframe::Create(int minLevel, int maxLevel) {
  return new ZFrWireframe(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrLodClamp::Create(int minLevel, int maxLevel) {
  return new ZFrLodClamp(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrLodThreshold::Create(int minLevel, int maxLevel) {
  return new ZFrLodThreshold(minLevel, maxLevel);
}
ZConstFRSimpType* ZFrExtent::Create(int minLevel, int maxLevel) {
  return new ZFrExtent(minLevel, maxLevel);
}

void ZFrNoSimp::Set(ZConstantFrameRate* cfr, int level) {
  ZBaseView* view = viewOf(cfr);
  switch (level) {
    case 0:
      // Regeneration is switched on only if the view allows interactive shadows, whereas levels 1
      // and 2 switch it off without asking.
      if (view && view->GetAllowInteractiveShadows()) view->SetShadowRegenerationMode(true);
      break;
    case 2:
      ZC_Set_Visibility("shadows = off");
      [[fallthrough]];  // level 2 is level 1 without shadows
    case 1:
      ZC_Set_Rendering_Options("no simple reflection");
      if (view) view->SetShadowRegenerationMode(false);
      break;
    default:
      break;
  }
}

// Level 1 is the cheap level and changes transparency only; other levels write no attributes, as
// their difference lies in Update.
void ZFrNoSimpAA::Set(ZConstantFrameRate* cfr, int level) {
  if (level == 1) screenDoor(cfr);
}

void ZFrNoSimpAA::Update(ZConstantFrameRate* cfr, int level) {
  ZBaseView* view = viewOf(cfr);
  if (!view) return;
  if (level == 1) {
    view->InternalUpdate();
    return;
  }
  // The antialiasing object is fetched after InitAntialiasing. Show must precede the redraw for it
  // to take effect, and Hide follows so that the setting does not outlast this frame.
  view->InitAntialiasing();
  ZUtilityAntialiasing* aa = view->GetAntialiasing();
  aa->Show(4);
  view->InternalUpdate();
  aa->Hide();
}

void ZFrWireframeBBox::Set(ZConstantFrameRate* cfr, int level) {
  // The box function is hooked at one of two points: per segment at level 0, per segment tree
  // otherwise. The other point is cleared, so changing level does not leave both active.
  if (level == 0) {
    unsetCallback("draw segment tree");
    setCallback("draw segment", kWireBox);
  } else {
    setCallback("draw segment tree", kWireBox);
    unsetCallback("draw segment");
  }
  setCallback("draw 3d geometry", kSuppress);
  // Lines stay on because the box itself is a polyline.
  ZC_Set_Visibility("lines = on, edges = off, faces = off, markers = off");
  ZC_UnSet_One_Rendering_Option("lod");
  ZC_Set_Heuristics("no hidden surfaces");
  screenDoor(cfr);
}

void ZFrWireframeBBox::RegisterCallbacks() {
  // The cast drops the function's type, so the compiler cannot check the signature; keep the
  // parameters in step with what the callback point passes.
  ZImManager::GetCurrentZImManager()->RegisterOneCallback(
      kWireBox, reinterpret_cast<void*>(&draw_wireframe_bbx), "draw segment");
}

void ZFrWireframeBBox::draw_wireframe_bbx(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  drawBoxEdges(r, info);
}

void ZFrSolidBBox::Set(ZConstantFrameRate* cfr, int level) {
  // Level 0 installs no callback and leaves the boxes to the level-of-detail fallback; higher
  // levels draw them through the tree callback.
  if (level == 0) {
    ZC_Set_Rendering_Options("lod, lodo = (clamp = 7, fallback = bounding)");
  } else {
    setCallback("draw segment tree", kSolidBoxTree);
    setCallback("draw 3d geometry", kSuppress);
    ZC_Set_Visibility("lines = on, edges = off, faces = on, markers = off");
  }
  screenDoor(cfr);
}

void ZFrSolidBBox::RegisterCallbacks() {
  ZImManager* m = ZImManager::GetCurrentZImManager();
  m->RegisterOneCallback(kSolidBox, reinterpret_cast<void*>(&draw_solid_bbx), "draw segment");
  m->RegisterOneCallback(kSolidBoxTree, reinterpret_cast<void*>(&draw_solid_bbx_tree), "draw segment");
}

void ZFrSolidBBox::draw_solid_bbx(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  const long key = ZIC_Show_Segment_Key(info);
  float lo[3], hi[3];
  // Only segments holding one of the listed geometry types get a box. The test comes first, so the
  // cuboid is not computed for the others.
  if (ZC_Show_Existence_By_Key(key,
                               "shells, meshes, lines, polygons, cylinders, polycylinders, first match") &&
      ZC_Show_Bounding_Cuboid_By_Key(key, lo, hi)) {
    // The faces come in pairs: low and high z, then x, then y. Each lists its corners around the
    // rim, so no polygon crosses itself.
    const float faces[6][4][3] = {
        {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}},
        {{lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}},
        {{lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}, {lo[0], hi[1], lo[2]}},
        {{hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}},
        {{lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}},
        {{lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}}};
    for (const auto& face : faces) {
      ZIC_Geometry_s* polygon = ZIC_New_Polygon(4, &face[0][0]);
      ZIC_Draw_3D_Polygon(r, polygon);
      ZIC_Free_Geometry(polygon);
    }
  }
  ZIC_Draw_Segment(r, info);
}

// Draws the box as edges, sharing the wireframe routine; the filled faces come from
// draw_solid_bbx.
void ZFrSolidBBox::draw_solid_bbx_tree(const zic_rendition_s* r, const ZIC_Segment_Info_s* info) {
  drawBoxEdges(r, info);
}

void ZFrWireframe::Set(ZConstantFrameRate* cfr, int level) {
  ZC_Set_Visibility("lines = off, edges = on, faces = off, markers = off");
  // Removes hooks that a box type may have set in the same segment, which would otherwise keep
  // replacing the geometry whose edges should show.
  unsetCallback("draw segment");
  unsetCallback("draw 3d geometry");
  ZC_Set_Heuristics("no hidden surfaces");
  screenDoor(cfr);
  // Level 1 lets the controller choose the level-of-detail options. Any other level, or a null
  // controller, removes the local option.
  if (level == 1 && cfr)
    cfr->AdjustLodOptions();
  else
    ZC_UnSet_One_Rendering_Option("lod");
}

void ZFrLodClamp::Set(ZConstantFrameRate* cfr, int level) {
  ZBaseView* view = viewOf(cfr);
  // Without segment switching the level becomes the clamp value directly, so level 3 gives
  // "clamp=3". With it, the model's own segments are shown or hidden instead, and the overwrite
  // segment is not used.
  if (!m_bSegmentSwitch) {
    ZC_Set_Rendering_Options(Z_FORMAT_TEXT("lod, lodo =(clamp=%d, fallback = coarsest)", level).text());
    screenDoor(cfr);
    ZC_Set_Rendering_Options(kTessellation);
    return;
  }
  if (!view) return;
  zv_detail::ZOpenKey model(view->GetModelKey());
  ZC_Open_Segment("fr_lods");
  // The keys are gathered first and the segments changed only after the search has ended, so
  // nothing is opened or modified while it is running.
  std::vector<long> children;
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key)) children.push_back(key);
  ZC_End_Contents_Search();
  for (long child : children) {
    char path[4096] = "";
    ZC_Show_Segment(child, path);
    // Keeps the last part of the path: ".../fr_lods/2" becomes "2".
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    zv_detail::ZOpenKey open(child);
    // Children are matched by number, so "2" is shown at level 2. A name that does not start with
    // a number reads as 0 and is shown at level 0.
    if (std::atoi(name) == level) {
      // The chosen child loses its local setting rather than being set to on, so it follows its
      // parent's visibility again.
      if (ZC_Show_Existence("visibility")) ZC_UnSet_Visibility();
    } else {
      ZC_Set_Visibility("off");
    }
  }
  // Pairs with the opening of "fr_lods" and must come before model leaves scope, since segments
  // close innermost first.
  ZC_Close_Segment();
}

const char* ZFrLodThreshold::ThresholdText(int level) {
  static const char* const kTexts[] = {
      "lod, lodo =(no clamp, threshold = (0.4%, 0.1%, 0.005%, 0.004%, 0.003%, 0.002%, 0.001%, 0%), fallback "
      "= bounding none)",
      "lod, lodo =(no clamp, threshold = (1%, 0.5%, 0.25%, 0.1%, 0.05%, 0.01%, 0.005%, 0%), fallback = "
      "bounding none)",
      "lod, lodo =(no clamp, threshold = (3%, 1%, 0.5%, 0.2%, 0.1%, 0.05%, 0.01%, 0%), fallback = bounding "
      "none)",
      "lod, lodo =(no clamp, threshold = (7%, 3%, 1%, 0.5%, 0.2%, 0.1%, 0.05%, 0%), fallback = bounding "
      "none)",
      "lod, lodo =(no clamp, threshold = (10%, 8%, 5%,1%, 0.7%, 0.2%, 0.1%, 0%),fallback = bounding none)",
      "lod, lodo =(no clamp, threshold = (10%, 8%, 5%,2%, 1%, 0.5%, 0.3%, 0%),fallback = bounding none)",
      "lod, lodo =(no clamp, threshold = (10%, 8%, 5%,1%, 0.7%, 0.2%, 0.1%, 0%),fallback = bounding none)"};
  // Levels outside 0 to 6 give null, and both callers then leave the level-of-detail options as
  // they are.
  return level >= 0 && level <= 6 ? kTexts[level] : nullptr;
}

void ZFrLodThreshold::Set(ZConstantFrameRate* cfr, int level) {
  screenDoor(cfr);
  ZC_Set_Rendering_Options(kTessellation);
  if (const char* text = ThresholdText(level)) ZC_Set_Rendering_Options(text);
}

void ZFrExtent::Set(ZConstantFrameRate*, int level) {
  // Level 0 would multiply to zero, so it takes half a step: with a step of 20, level 0 gives 10
  // and level 3 gives 60.
  const long n = level != 0 ? static_cast<long>(level) * m_ExtentStep : m_ExtentStep / 2;
  // Clamped because the text needs an int: where long has 64 bits, level 3 with a step of
  // 1000000000 gives 3000000000, which becomes INT_MAX.
  const int extent = static_cast<int>(n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : n);
  ZC_Set_Heuristics(Z_FORMAT_TEXT("culling = (maximum extent = %d)", extent).text());
  if (m_Flag) {
    // The index comes from the span of levels, not the current one, so it is the same at each
    // level: a span of 14 picks text 2, and a span of 49 or more picks none.
    if (const char* text = ZFrLodThreshold::ThresholdText((m_MaxLevel - m_MinLevel) / 7))
      ZC_Set_Rendering_Options(text);
  }
}
