#ifndef ZELVAR_CALLBACKS_RENDITION_H
#define ZELVAR_CALLBACKS_RENDITION_H
// What the draw-time calls see behind their opaque types: the renderer and the walk's net state at the
// callback point, with the overrides a callback may set on its own copy.
#include "render/raster.h"
#include "render/renderer.h"
#include "traverse/traversal.h"
#include "zelvar/zic.h"

#include <vector>

struct zic_rendition_s {
  zelvar::render::Renderer* renderer = nullptr;
  uint64_t serial = 0;  // the renderer's; a copy outliving its update draws nothing
  zelvar::NetState state;
  float lineWeight = -1;  // pixels when set
  int faceDisplacement = 0;
  bool clipped = false;
  zelvar::render::IRect clip;  // rows, as the rasterizer counts them
};

struct ZIC_Segment_Info_s {
  zelvar::Key original = zelvar::kNoKey;
  zelvar::NetState state;
  bool tree = false;  // passed to "draw segment tree": the segment's own "draw segment" is still due
};

struct ZIC_Geometry_s {
  zelvar::Key original = zelvar::kNoKey;  // kNoKey for points made by a callback
  zelvar::Key key = zelvar::kNoKey;
  zelvar::Key owner = zelvar::kNoKey;
  std::vector<float> points;
  bool polygon = false;
};

struct ZIC_Text_Info_s {
  zelvar::render::TextDraw text;
  int frameHeight = 0;  // for the y-up device coordinates of the queries
};

namespace zelvar {
namespace callbacks {

// The renderer a rendition belongs to when it is still drawing; null otherwise.
render::Renderer* liveRenderer(const zic_rendition_s* r);
zic_rendition_s makeRendition(render::Renderer& r, const NetState& state);
// The "draw segment" point of a segment: true when a callback handled it.
bool drawSegmentPoint(render::Renderer& r, const NetState& state, const Segment& seg);

}  // namespace callbacks
}  // namespace zelvar

#endif
