#ifndef ZELVAR_RENDER_DRAW_HOOKS_H
#define ZELVAR_RENDER_DRAW_HOOKS_H
// Where the draw-time callback points plug into the renderer. Each hook returns true when a callback
// took over the drawing (it may have called the default action itself).
#include "render/raster.h"
#include "traverse/traversal.h"

#include <vector>

namespace zelvar {
namespace render {

class Renderer;
struct TextDraw;

struct DrawHooks {
  bool (*segment)(Renderer&, const NetState&, const Segment&) = nullptr;
  bool (*geometry)(Renderer&, const NetState&, const Geometry&) = nullptr;
  bool (*window)(Renderer&, const NetState&, const Segment&, const IRect&) = nullptr;
  bool (*text)(Renderer&, const NetState&, const TextDraw&) = nullptr;
  // Device-coordinate points ("draw dc polyline", "draw dc edges", "draw dc cut line", "draw dc marker"):
  // a run of projected vertices (rows, y down); true when a callback took them.
  bool (*dcPoints)(Renderer&, const NetState&, const char* point, const SVert* v, int n) = nullptr;
  // A cap face made where a shell meets a cutting plane (points xyz, triangles), before it is drawn.
  void (*cap)(Renderer&, const NetState&, const std::vector<float>&, const std::vector<int>&) = nullptr;
  // The system option "event checker": called every 100 segments; true ends the update unfinished.
  bool (*eventChecker)(Segment& driver) = nullptr;
  bool inWindowCallback = false;  // primitives drawn now belong to the window background
};

DrawHooks& drawHooks();

}  // namespace render
}  // namespace zelvar

#endif
