#ifndef ZELVAR_RENDER_RENDERER_H
#define ZELVAR_RENDER_RENDERER_H
// Drawing a driver's scene: the traversal feeds the renderer, which records each window's background,
// faces, edges, lines, markers, text and images into draw lists and finally runs them over the frame.
//
//   RenderLimits   time budget, virtual cost per segment, interruption
//   Renderer       the consumer of the walk; also the default actions of the draw-time callback points
//   Look           the net drawing attributes of one item
//   WindowGroup    one window: its pixel rectangle, lights, cutting planes, depth mapping and lists
//   GatheredCounts the uses of lights and cutting planes an update met, and those it kept
#include "attrs/net.h"
#include "geom/geometry.h"
#include "geom/tessellate.h"
#include "render/pipeline.h"
#include "render/raster.h"
#include "render/textures.h"
#include "traverse/traversal.h"
#include "traverse/walk_budget.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelvar {
namespace render {

// The bounds on what a draw holds that RenderLimits start with (see there); set lower, a picture is
// drawn in smaller runs. Zero restores the usual ones.
size_t defaultHeldBytes(bool transparent);
void setDefaultHeldBytes(size_t opaque, size_t transparent);

struct RenderLimits {
  double budget = 0;       // seconds; 0 or less: no limit
  double segmentCost = 0;  // virtual seconds added per segment drawn
  std::function<double()> clock;            // seconds; the system clock when empty
  std::function<bool(int segments)> checkEvents;  // every 100 segments; true interrupts
  // What the recorded lists of the window being drawn may hold before what of the picture nothing
  // later comes before is drawn into the frame (the same pixels, sooner), and what the blended faces
  // held back may hold before they are sorted and written out as a run, to be merged with the rest
  // at the window's end (the same pixels too): the memory of an update does not grow with what it
  // draws. Where they cannot be written, each run is drawn as it is, over the one before.
  size_t heldBytes = defaultHeldBytes(false);
  size_t heldTransparentBytes = defaultHeldBytes(true);
};

// Net drawing attributes of one item.
struct Look {
  Rgb face{0.75f, 0.75f, 0.75f}, edge{0, 0, 0}, line{0, 0, 0}, marker{0, 0, 0}, text{0, 0, 0};
  Rgb cutFace{0.5f, 0.5f, 0.5f}, cutEdge{0, 0, 0};
  Rgb specular{0.2f, 0.2f, 0.2f};
  Rgb emission{0, 0, 0};  // added to lit faces whatever the lights
  float gloss = 20;
  float faceAlpha = 1;
  std::string faceTexture;     // first texture layer of the face colour
  float lineWeight = 1, edgeWeight = 1, markerSize = 1;
  std::string markerSymbol, linePattern, edgePattern;
  uint8_t edgeKinds = 15;  // EdgeKind bits the visibility shows
  bool lighting = true, flat = false, cull = false;
  // Painter: faces sorted far to near and drawn over each other; Priority: by insertion order first.
  enum class Hsr : uint8_t { ZBuffer, Painter, Priority, HiddenLine } hsr = Hsr::ZBuffer;
  bool hlrShowHidden = false;  // hidden lines drawn dimmed
  float hlrDim = 0.5f;
  bool hlrRenderFaces = false;
  float depthLo = 0, depthHi = 1;  // "depth range"
  float imageScale = 1;             // "image scale": images drawn scaled about their anchor
  bool imageTinted = false;         // "image tint": image pixels multiplied by the colour
  Rgb imageTint{1, 1, 1};
  float generalDisplacement = 0, faceDisplacement = 0;
  std::vector<Rgb> colorMap;
  // Text
  std::string textFont;        // "size = …" and the rest
  std::string textAlignment;
  std::array<float, 3> textPath{1, 0, 0};
  float textSpacing = 1;
  bool dcCallbacks = false;  // a "draw dc …" point has a callback here
};

// A text laid in 3-D ("transforms = on"), projected to rows: its glyphs' triangles, or without an
// outline font their strokes; for a vector sink, each glyph's outline and its middle.
struct SolidText {
  std::vector<PlaceVert> points;
  // triangleCount triples of indices into points: those of the line as its uses share it (held by
  // `laid`), or `ownTriangles` where some of its points lie behind the eye.
  const uint32_t* triangles = nullptr;
  size_t triangleCount = 0;
  std::vector<uint32_t> ownTriangles;
  std::shared_ptr<const void> laid;
  std::vector<int32_t> chunkRows;
  SVert color;
  std::vector<SVert> strokes;    // two a segment
  std::vector<std::vector<std::vector<std::array<float, 2>>>> outlines;
  std::vector<SVert> middles;    // one an outline
  TriState tri;
  size_t bytes = 0;              // about what it holds, the shared line once where it was laid
};

struct LaidTextLine;

// One text ready to draw: stroke placement in rows (y down), colour and line state.
struct TextDraw {
  std::u32string text;
  TextPlacement place;
  Rgba color;
  LineState line;
  bool afterFaces = false;  // hidden-line drawing: with the lines, after every face
  float width = 0;          // pixels along the baseline
  float align = 0.5f;       // where the anchor lies along the width: 0 at the start, 1 at the end
  std::vector<float> advances;  // per character, pixels (the outline font's metrics)
  std::shared_ptr<const SolidText> solid;  // set: laid in 3-D, drawn from here
};

struct WindowGroup {
  IRect rect;                          // visible part in pixels
  DrawList background, main, post;     // post: lines of hidden-line drawing, after every face
  TransparentSink transparent;
  // Lights fixed in the world, with the ambient colour; those that follow the camera are kept in
  // camera terms and placed by the camera in effect for the geometry they light.
  LightingModel lights;
  struct RelativeLight {
    Light light;  // kind, colour and cones
    Vec3 a, b;    // direction, or position (and a spot's target), in camera terms
  };
  std::vector<RelativeLight> relative;
  // The lighting for geometry drawn by this camera; the last one is kept.
  const LightingModel& lightingFor(const ViewCamera& cam, bool rightHanded) const;
  std::vector<std::array<double, 4>> cuts;  // world planes; ax + by + cz + d > 0 is cut away
  double zScale = 1, zOffset = 0;      // window z → device z, for the window's own camera
  // The scene's box in world space, so that a camera set below the window gets a depth range of its
  // own (the last one is kept, since a subtree's camera serves many items).
  bool hasBox = false;
  double boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  ViewCamera camera;
  mutable bool otherValid = false;
  mutable ViewCamera otherCamera;
  mutable double otherScale = 1, otherOffset = 0;
  mutable bool litValid = false, litRightHanded = false;
  mutable ViewCamera litCamera;
  mutable LightingModel lit;
  bool cutCaps = false;
  // Hidden-line runs of a "draw dc polyline" or "draw dc edges" point, held until every face of the
  // window is known, then split into visible and hidden pieces for the callback.
  struct DeferredRun {
    NetState state;
    const char* point = nullptr;
    std::vector<SVert> v;
    LineState line;
    bool showHidden = false;
    float dim = 0.5f;
  };
  std::vector<DeferredRun> deferred;
  bool grey = false;  // "force grayscale": the window's pixels turn grey once everything is drawn
  bool drained = false;  // some of main is drawn into the frame already
};

// Uses of lights and cutting planes the windows of an update met, and those kept within the walk's bound.
struct GatheredCounts {
  long lights = 0, lightsKept = 0, cuts = 0, cutsKept = 0;
};

class Renderer : public Consumer {
 public:
  Renderer(Segment& driver, Frame& frame, const RenderLimits& limits);
  ~Renderer() override;

  // Walks the driver's tree and draws into the frame. True when the walk finished.
  bool run();
  // The faces and lines of an update may cover the frame this many times over (a 10 M-triangle model,
  // 40,000 cubes and the sample scenes cover it less than 3 times); the geometry past that is left
  // out, so that a small file of many large faces or long lines still draws in bounded time.
  static constexpr double kFillFrames = 256;
  // And this many more for each include or reference through which geometry is drawn, the nearest on
  // its path: a use counts as its own copy would (a slab larger than the view, its top and bottom),
  // so an assembly of uses draws as its stored copies do, while uses of uses still multiply only
  // what the bound allows.
  static constexpr double kFillFramesPerUse = 4;
  // What this update left out (it still finished): the note of the walk's bound or of the fill
  // bound, or that blended faces were sorted in runs; empty when the picture is whole.
  std::string leftOut() const;
  int segmentsDrawn() const { return segments_; }
  // Unique per renderer, so a rendition copied in one update is recognised as stale in the next.
  const uint64_t serial;
  void interrupt() { stopped_ = true; }

  bool enterSegment(const NetState& state, const Segment& segment) override;
  void geometry(const NetState& state, const Geometry& item) override;
  void leaveSegment(const NetState& state, const Segment& segment) override;

  // ---- default actions of the callback points -------------------------------------------------
  // The segment's geometry and subsegments (the segment's own callbacks already handled).
  void drawSegmentBody(const NetState& state, const Segment& segment);
  // Runs draw with everything it records clipped to clip (rows), inside any clip already in force.
  void drawClipped(const IRect& clip, const std::function<void()>& draw);
  // The clip in force within drawClipped; null outside one.
  const IRect* currentClip() const { return clips_.empty() ? nullptr : &clips_.back(); }
  // One geometry item as the walk would draw it.
  void drawGeometry(const NetState& state, const Geometry& item);
  // Device-coordinate primitives: pixels, y up, z device depth.
  void drawDcPolyline(const float* xyz, int n, const Rgb& color, float weight, const IRect* clip, float bias);
  void drawDcTriangle(const float* xyz, const Rgba* colors, const IRect* clip, float bias, bool depth);
  void drawWindowBackground(const NetState& state, const Segment& segment, const IRect& rect);
  void drawTextNow(const TextDraw& t);
  // A cap made while drawing (a temporary shell with a key of its own and no owner): drawn as a cap.
  bool drawCapItem(const Geometry& item);
  // Points made by a callback (ZIC_New_Polyline, ZIC_New_Polygon), in object space of the state.
  void drawPoints(const NetState& state, const std::vector<float>& xyz, bool polygon);

  // ---- what draw-time queries read ------------------------------------------------------------
  Frame& frame() { return frame_; }
  Segment& driver() { return driver_; }
  const WindowGroup* currentGroup() const;
  // Object → device (pixels, y up, device z) at the state.
  Matrix objectToDevice(const NetState& state) const;
  Look lookAt(const NetState& state, const Item& item) const;

 private:
  struct Level {
    int group = -1;          // window group opened by this segment, or -1
  };
  Look lookOf(const Net& net) const;
  static Look lookRestOf(const Net& net);  // all but the colours, culling and the single values
  int openGroup(const NetState& state, const Segment& seg);
  void collectScene(const NetState& state, const Segment& seg, WindowGroup& g);
  Matrix objectToRows(const NetState& state, const WindowGroup& g) const;
  void drawTessellated(const NetState& state, const Geometry& item, const Look& look, WindowGroup& g);
  void drawText(const NetState& state, const Geometry& item, const Look& look, WindowGroup& g);
  void drawImageItem(const NetState& state, const Geometry& item, WindowGroup& g);
  bool overBudget();
  // Whether everything the segment draws lies outside the window's view: it is then not walked.
  bool outsideView(const NetState& state, const Segment& seg);
  // Splits the group's deferred hidden-line runs by the depth of its faces and hands each piece to
  // its callback point (hidden ones only when hidden lines are shown).
  void splitDeferredRuns(WindowGroup& g);
  // Draws into the frame what is recorded and final, when the window being drawn holds more than its
  // bounds allow.
  void drawHeldPastBound();
  // Draws into the frame what the windows up to `last` hold, but the lines of `last` drawn after its
  // faces: nothing recorded later comes before it.
  void drawHeldThrough(size_t last);

  Segment& driver_;
  Frame& frame_;
  RenderLimits limits_;
  std::vector<std::unique_ptr<WindowGroup>> groups_;
  std::vector<Level> levels_;
  std::vector<int> groupStack_;
  std::vector<IRect> clips_;
  int segments_ = 0;
  bool stopped_ = false;
  FillBudget fill_;
  // The walk's bound over shared includes: the draw's walk, and the windows' walks for their lights
  // and cutting planes, which share one (a window inside a shared part is walked once a use); and the
  // bound on further uses of lights and cutting planes.
  std::unique_ptr<WalkBudget> walkBudget_, lightsWalk_, lightsBudget_;
  std::string walkCut_;
  std::string sortNote_;  // blended faces were drawn in runs: they could not be written out
  // Geometry drawn once in this update: faces count against the fill bound from an item's second
  // instance on, so a scene with nothing instanced is drawn whole.
  std::unordered_set<const Geometry*> drawnOnce_;
  std::unordered_set<const Item*> creditedUses_;  // uses that have widened the fill bound
  // Lines count against the same bound, their length in pixels by their weight, from an item's
  // second instance on: a file of lines nested in uses costs what it plots.
  std::unordered_set<const Geometry*> linesDrawnOnce_;
  const char* fillSpentBy_ = "faces";  // what met the fill bound: "faces", "lines" or "text"
  // Widens the fill bound by the uses on the path not yet counted.
  void creditUses(const NetState& st);
  SegmentFacts spills_;  // segments below which something may draw outside its box or change the view
  // Each image's pixels as drawn, made once for each colour map and tint it is drawn under: its
  // instances in the list share them (a chain of uses would otherwise keep a copy an instance).
  struct DrawnImage {
    std::vector<Rgb> map;  // when its pixels are mapped
    Rgb tint;              // when tinted
    bool mapped, tinted;
    std::shared_ptr<const std::vector<uint8_t>> rgba;
  };
  std::unordered_map<const Geometry*, std::vector<DrawnImage>> drawnImages_;
  std::shared_ptr<const std::vector<uint8_t>> imagePixels(const Geometry& item, const Look& look);
  // The lines of texts laid in 3-D, in their object space, laid once for all the uses of a text in
  // this update (each use projects them); past kLaidTextBytes they are let go and laid again.
  static constexpr size_t kLaidTextBytes = size_t(16) << 20;
  std::unordered_map<const Geometry*, std::vector<std::shared_ptr<const LaidTextLine>>> laidText_;
  size_t laidTextBytes_ = 0;
  // The look of the last net node asked about: the items of a segment that set nothing of their own
  // share it. The node is held, so its address is not another's; a change to the scene makes new nodes.
  // The same for the part of a look read from the option classes, kept by the values it is read from
  // (their node held, so no other value takes their address).
  struct LookMemo {
    NetNodePtr node;
    bool valid = false;
    Look look;
    const void* from[5] = {};
    uint64_t version = 0;
  };
  mutable LookMemo lookMemo_, lookRest_;
  // World → outer pixels for the view last asked about: the same for every segment under one camera.
  struct ViewMemo {
    bool valid = false, maps = false;
    SpaceContext view;  // its objectToWorld unused
    Matrix worldToRows;
  };
  mutable ViewMemo viewMemo_;
  // Textures made from images by this update, shared by every face that samples one.
  MadeTextures textures_;
  double start_ = 0;
  std::unique_ptr<Traversal> walk_;
  // Caps made by this update, readable by key until it ends.
  struct Cap {
    std::unique_ptr<ShellItem> item;
    std::vector<float> normals;
    std::vector<int> tris;
    MeshState state;
    int group = -1;
    ViewCamera camera;  // lights the cap as the faces it closes
    bool rightHanded = false;
  };
  std::vector<Cap> caps_;
  std::unordered_map<const Geometry*, size_t> capIndex_;  // caps_ by item
  // The lights and cutting planes the windows of this update gathered and kept; lightsCut_: the
  // update's note is the bound's on them.
  GatheredCounts lightUses_;
  bool lightsCut_ = false;
};

// The renderer drawing now (innermost), for the draw-time calls; null outside an update.
Renderer* activeRenderer();

// Writes the frame into an image item's pixels in its own format (rgb, rgba, grayscale), rows top to
// bottom. False when the sizes differ or the format has no pixels to write. `changed`, when given,
// tells whether any byte of the image differs from what it held before.
bool writeFrameToImage(const Frame& f, ImageItem& image, bool* changed = nullptr);

}  // namespace render
}  // namespace zelvar

#endif
