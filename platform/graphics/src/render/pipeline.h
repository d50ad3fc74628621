#ifndef ZELVAR_RENDER_PIPELINE_H
#define ZELVAR_RENDER_PIPELINE_H
// From object space to the rasterizer: transform, lighting, clipping and recording of triangle meshes,
// lines and points into a DrawList. The renderer calls it per geometry item with the net state; the
// benchmark calls it directly.
//
//   Light, LightingModel, Material   lighting by distant, local and spot lights (Lambert + Blinn)
//   MeshInput, MeshState             one triangle mesh and how to draw it
//   recordMesh                       transform and light the points, clip, record one command
//   TransparentSink                  transparent triangles held back, sorted far to near, then blended
#include "math/matrix.h"
#include "render/raster.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zelvar {
namespace render {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

struct Light {
  enum class Kind : uint8_t { Distant, Local, Spot } kind = Kind::Distant;
  Vec3 toLight{0, 0, -1};  // distant: unit direction towards the light (world)
  Vec3 position;           // local and spot
  Vec3 spotDir{0, 0, 1};   // spot: unit direction the light shines in
  float outerCos = 0.8f, innerCos = 0.9f;
  Rgb color{1, 1, 1};
};

struct LightingModel {
  std::vector<Light> lights;  // world space; empty means a headlight
  Rgb ambient{0.2f, 0.2f, 0.2f};
  Vec3 eye;                   // camera position (world)
  Vec3 viewDir{0, 0, 1};      // unit, from the eye into the scene
  bool perspective = true;
};

struct Material {
  Rgb diffuse{0.8f, 0.8f, 0.8f};
  Rgb specular{0.3f, 0.3f, 0.3f};
  float gloss = 20;
  Rgb emission;
  float alpha = 1;  // 1 - transmission
};

// Lit colour at a world point with a unit world normal, each channel within [0, 1]; the normal is
// turned to face the eye, so both sides of a surface are lit.
Rgb shade(const LightingModel& lm, const Material& m, const Rgb& diffuse, const Vec3& pos, Vec3 normal);

struct MeshInput {
  const float* points = nullptr;  // xyz per point (object space)
  size_t pointCount = 0;
  const float* normals = nullptr;  // xyz per point; null: averaged from the triangles
  const int* triangles = nullptr;  // three point indices each
  size_t triangleCount = 0;
  const float* pointColors = nullptr;     // rgb per point (already through the colour map)
  const float* triangleColors = nullptr;  // rgb per triangle
  // xyz per triangle, zero where it has none: a triangle with a normal of its own is lit with it,
  // flat or at each corner, but where the point's normal was given (`givenNormals`, per point).
  const float* triangleNormals = nullptr;
  const uint8_t* givenNormals = nullptr;
  const float* params = nullptr;          // uv per point, for textures
  // When set, keeps `triangles` alive and unchanged for as long as the recorded commands are: they may
  // then be drawn from there rather than copied.
  std::shared_ptr<const void> triangleOwner;
};

// The pixels an update's triangles may cover before the rest of its geometry is left out. Each
// triangle counts its area on screen within the frame, in the order the meshes are recorded (the
// walk's), so what is left out depends on the scene alone: not on the machine nor on the threads.
struct FillBudget {
  double left = 0;     // pixels
  bool spent = false;  // a triangle did not fit: it and everything after it are left out
};

struct MeshState {
  Matrix objToRows;    // object → (pixel x, row, device z) with the w divide
  Matrix objToWorld;
  int frameWidth = 0, frameHeight = 0;
  Material material;
  bool lighting = true;
  bool flat = false;   // lighting per triangle instead of per point
  int cull = 0;        // passed to the rasterizer: drop this screen orientation
  // When above -1: a corner whose point normal is further than this (cosine) from its triangle's
  // normal is lit with the triangle's normal instead (hard edges of averaged normals).
  float creaseCos = -2;
  TriState tri;        // depth mode, colour write, bias, texture
  // Extra planes in the homogeneous space of objToRows: a point h is kept where h · plane >= 0.
  std::vector<std::array<double, 4>> clipPlanes;
  // Painter's drawing: the triangles go to the sink, are sorted by priority, then far to near, and
  // are drawn without the depth test (writing depth, so lines drawn later are hidden where they lie
  // behind the faces painted last).
  bool painter = false;
  uint64_t priority = 0;
  FillBudget* fill = nullptr;  // when set: drawn while it lasts, and charged
};
constexpr int kMaxClipPlanes = 8;

class TransparentRuns;

// Triangles that blend, and those of painter's drawing: kept until the opaque drawing of a window is
// recorded, then drawn far to near. The corners stay where their mesh projected them (the points, lit
// once, or the triangles clipped one by one); a small record per triangle points to them, and only
// keys are sorted.
struct TransparentSink {
  struct Tri {
    const SVert* corners;  // the corners are corners[at[0]], corners[at[1]], corners[at[2]]
    uint32_t at[3];
    uint32_t state;
    float key;             // mean device depth, far first
    float top, bottom;     // the corners' least and greatest row
  };
  // Records in arrival order, made in place by the meshes (in parallel, so not a vector's values).
  // Its storage is kept for the next frame's sink when it goes.
  struct Records {
    Records() = default;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records();
    Tri* data = nullptr;
    size_t size = 0, capacity = 0;
    // Room for n more, growing as a vector does; returns where they go.
    Tri* extend(size_t n);
  };
  TransparentSink();
  ~TransparentSink();
  Records tris;
  std::vector<TriState> states;
  std::vector<uint64_t> priorities;  // per state: drawn in rising priority first
  std::vector<std::shared_ptr<const void>> owners;  // keep the corners
  size_t heldBytes = 0;  // about what the records and their corners hold
  // Sorts (by priority, then far first, then arrival) and records one command; empties the sink.
  // Where runs were written out, they are merged with what is held into commands of a bounded size,
  // each drawn by drawNow before the next is made.
  void flush(DrawList& list);
  // Sorts what is held and writes it out as a run, releasing the records and their corners. False,
  // with nothing changed, when it cannot be written; the runs written are still drawn by flush.
  bool spill();
  // Whether spill failed because the runs written out came to their most.
  bool spillFull() const;
  // Draws into the frame what the list given to flush holds, and empties it.
  std::function<void()> drawNow;

 private:
  std::unique_ptr<TransparentRuns> runs_;
  uint64_t spilled_ = 0;  // records written out since the sink last emptied
};

// Orientation to cull for back faces under objToRows: faces whose right-hand normal points away from
// the eye.
int backFaceCull(const Matrix& objToRows);

// The projected points a recorded mesh keeps for its draw: lines over the same points under the same
// matrix draw from them instead of projecting and holding their own (a large model's edges would
// otherwise keep a second copy). Point i, where codes[i] is 0, is at places + i * stride: x, y, z, q
// as an SVert holds them.
struct MeshProjection {
  std::shared_ptr<const void> owner;  // keeps places and codes
  const float* points = nullptr;      // the object-space points they were made from
  size_t count = 0;
  Matrix objToRows;
  const float* places = nullptr;
  size_t stride = 0;                  // floats
  const uint16_t* codes = nullptr;
  // Whether lines over `pts` (n points) under m may draw from these.
  bool covers(const float* pts, size_t n, const Matrix& m) const;
};

// Records the mesh. Triangles with alpha < 1, or all with st.painter, go to `transparent` when given.
// With st.fill, only the triangles that fit what is left of it, in their order, up to the first that
// does not (nothing once it is spent).
// `projection`, when given, is set to the mesh's projected points if it keeps them (else emptied).
void recordMesh(DrawList& list, const MeshInput& in, const MeshState& st, const LightingModel& lm,
                TransparentSink* transparent = nullptr, MeshProjection* projection = nullptr);

// Records line segments between points given as index pairs: each point is projected once, segments
// running behind the eye are clipped there. All in one colour. `pairOwner`, when set, keeps `pairs`
// alive and unchanged as long as the recorded command: they may then be drawn from there.
// `shared`, when it covers the points under objToRows, lends the mesh's projected points.
void recordIndexedLines(DrawList& list, const float* points, size_t pointCount, const int* pairs, size_t pairCount,
                        const Matrix& objToRows, const Rgb& color, const LineState& ls,
                        std::shared_ptr<const void> pairOwner = nullptr, const MeshProjection* shared = nullptr);

// The pixels of a frame of fw × fh a projected triangle (x, y first at a, b and c) may cover, for the
// fill bound: its area, but no more than its bounding box within the frame; none for a face the
// rasterizer culls.
float triangleCover(const float* a, const float* b, const float* c, float fw, float fh, int cull);

// Projects a point with the w divide; false when it lies behind the eye or is not finite.
bool projectPoint(const Matrix& objToRows, const float* p, SVert& out);

// Clips a segment in homogeneous space against the plane z >= 0 and w > 0 and projects it; false when
// nothing is left.
bool projectSegment(const Matrix& objToRows, const float* a, const float* b, SVert& pa, SVert& pb);

}  // namespace render
}  // namespace zelvar

#endif
