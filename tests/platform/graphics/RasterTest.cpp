#include "render/pipeline.h"
#include "render/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace zelvar;
using namespace zelvar::render;

namespace {

std::array<int, 4> px(const Frame& f, int x, int y) {
  const uint8_t* p = f.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

SVert vert(float x, float y, float z, Rgba c = {1, 0, 0, 1}) {
  SVert v;
  v.x = x, v.y = y, v.z = z;
  v.r = c.r, v.g = c.g, v.b = c.b, v.a = c.a;
  return v;
}

Target whole(Frame& f) {
  Target t;
  t.frame = &f;
  t.bandY0 = 0;
  t.bandY1 = f.height;
  t.clip = f.bounds();
  return t;
}

// A frame of w x h pixels cleared to black.
Frame blankFrame(int w, int h) {
  Frame f;
  f.resize(w, h);
  f.clear({0, 0, 0, 1});
  return f;
}

// Two triangles a cell of an n x n grid of (n + 1)^2 points, row by row.
std::vector<int> gridTriangles(int n) {
  std::vector<int> tris;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
      tris.insert(tris.end(), {a, c, b, b, c, d});
    }
  return tris;
}

MeshInput meshOf(const std::vector<float>& pts, const std::vector<int>& tris) {
  MeshInput in;
  in.points = pts.data();
  in.pointCount = pts.size() / 3;
  in.triangles = tris.data();
  in.triangleCount = tris.size() / 3;
  return in;
}

}  // namespace

TEST(Raster, SharedEdgesCoverEachPixelOnce) {
  // Two triangles of a quad, blended at half alpha: a pixel covered twice would come out darker.
  Frame f = blankFrame(32, 32);
  Target t = whole(f);
  TriState s;
  s.blend = true;
  s.depth = DepthMode::None;
  const Rgba c{1, 1, 1, 0.5f};
  SVert a = vert(2.3f, 3.1f, 0, c), b = vert(29.7f, 4.2f, 0, c), d = vert(27.5f, 28.9f, 0, c), e = vert(3.9f, 27.1f, 0, c);
  drawTriangle(t, a, b, d, s);
  drawTriangle(t, a, d, e, s);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int r = px(f, x, y)[0];
      EXPECT_TRUE(r == 0 || r == 128) << x << "," << y << " = " << r;
    }
  EXPECT_EQ(px(f, 16, 16)[0], 128);
}

TEST(Raster, DepthTestKeepsTheNearerTriangleAndCullDropsOneOrientation) {
  Frame f = blankFrame(16, 16);
  Target t = whole(f);
  TriState s;
  drawTriangle(t, vert(0, 0, 100, {0, 0, 1, 1}), vert(40, 0, 100, {0, 0, 1, 1}), vert(0, 40, 100, {0, 0, 1, 1}), s);
  drawTriangle(t, vert(0, 0, 200, {1, 0, 0, 1}), vert(40, 0, 200, {1, 0, 0, 1}), vert(0, 40, 200, {1, 0, 0, 1}), s);
  EXPECT_EQ(px(f, 4, 4), (std::array<int, 4>{0, 0, 255, 255}));

  // (0,0) → (40,0) → (0,40) runs clockwise on the screen (rows grow downwards).
  s.cull = 1;
  drawTriangle(t, vert(0, 0, 1, {0, 1, 0, 1}), vert(40, 0, 1, {0, 1, 0, 1}), vert(0, 40, 1, {0, 1, 0, 1}), s);
  EXPECT_EQ(px(f, 4, 4)[1], 0);
  s.cull = -1;
  drawTriangle(t, vert(0, 0, 1, {0, 1, 0, 1}), vert(40, 0, 1, {0, 1, 0, 1}), vert(0, 40, 1, {0, 1, 0, 1}), s);
  EXPECT_EQ(px(f, 4, 4)[1], 255);
}

TEST(Raster, HostileCoordinatesNeverCrash) {
  Frame f;
  f.resize(8, 8);
  Target t = whole(f);
  const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
  for (float v : bad) {
    drawTriangle(t, vert(v, 0, 0), vert(4, v, 0), vert(0, 4, v), TriState{});
    drawLine(t, vert(v, 1, 0), vert(3, 3, 0), LineState{});
    drawMarker(t, vert(v, v, 0), MarkerSymbol::Star, v, LineState{});
    drawStrokeText(t, U"x", TextPlacement{v, 0, 0, 1, 0, 0, -1, v, 1}, Rgba{}, LineState{});
    // Row bounds of a triangle wholly at the far value stay within what an int holds.
    const SVert far[] = {vert(0, v, 0), vert(1, v, 0), vert(2, v, 0)};
    const std::vector<int32_t> rows = triangleChunkRows(far, nullptr, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0] >= -2000000000 && rows[0] <= 2000000000) << v;
    EXPECT_TRUE(rows[1] >= -2000000000 && rows[1] <= 2000000000) << v;
    // Recorded lines wholly at the far value, from copied pairs and from kept ones, draw nothing.
    const float points[] = {0, v, 0, 4, v, 0};
    auto pairs = std::make_shared<std::vector<int>>(std::vector<int>{0, 1});
    for (bool kept : {false, true}) {
      DrawList list;
      LineState ls;
      ls.depth = DepthMode::None;
      recordIndexedLines(list, points, 2, pairs->data(), 1, Matrix::identity(), Rgb{0, 0, 1}, ls,
                         kept ? pairs : nullptr);
      Frame lines;
      lines.resize(8, 8);
      lines.clear({0, 0, 0, 1});
      const std::vector<uint8_t> blank = lines.color;
      list.execute(lines, 1);
      if (std::isfinite(v)) {
        EXPECT_EQ(lines.color, blank) << v;
      }
    }
  }
  SUCCEED();
}

// An image placed by an extreme camera: its corners lie past what an int holds, or past a float once
// its size is added. What of it covers the frame is drawn (the texel under each pixel), the rest is not.
TEST(Raster, AnImageFarOffOrHugeDrawsWhatCoversTheFrame) {
  const uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255,     // top row: red, green
                                   0, 0, 255, 255, 255, 255, 255, 255};  // bottom: blue, white
  struct Case {
    float x, y, scale;
    std::array<int, 4> everywhere;  // {-1} when nothing is drawn
  };
  const Case cases[] = {
      {2.1e38f, 0, 1, {-1}},                       // right of the frame
      {-2.1e38f, -2.1e38f, 1, {-1}},               // left of it and above
      {-1e38f, -1e38f, 1e38f, {255, 255, 255, 255}},  // over it: the bottom right texel
      {-3e38f, 0, 3e38f, {0, 255, 0, 255}},        // its size reaches past a float: the top right texel
      {-3.4e38f, -3.4e38f, 3.4e38f, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Frame f = blankFrame(8, 8);
    Target t = whole(f);
    drawImage(t, c.x, c.y, 0, 2, 2, rgba, c.scale, DepthMode::None);
    const std::array<int, 4> want = c.everywhere[0] < 0 ? std::array<int, 4>{0, 0, 0, 255} : c.everywhere;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(px(f, x, y), want) << c.x << " " << c.y << " " << c.scale;
  }
}

TEST(Raster, LinesWeightsAndPatterns) {
  struct Case {
    const char* pattern;
    float weight;
    int minOn, maxOn;  // lit pixels on row 10 between x = 0 and 63
  } cases[] = {{"---", 1, 62, 64}, {"- -", 1, 38, 48}, {"...", 1, 14, 18}, {"---", 5, 62, 64}};
  for (const Case& c : cases) {
    Frame f = blankFrame(64, 20);
    Target t = whole(f);
    LineState s;
    s.weight = c.weight;
    s.pattern = linePatternFromText(c.pattern);
    drawLine(t, vert(0, 10, 0, {1, 1, 1, 1}), vert(63, 10, 0, {1, 1, 1, 1}), s);
    int on = 0;
    for (int x = 0; x < 64; ++x) on += px(f, x, 10)[0] > 0;
    EXPECT_GE(on, c.minOn) << c.pattern << " " << c.weight;
    EXPECT_LE(on, c.maxOn) << c.pattern << " " << c.weight;
    const bool thick = px(f, 30, 12)[0] > 0;
    EXPECT_EQ(thick, c.weight > 4) << c.pattern;
  }
}

TEST(Raster, BackgroundGradientRunsTopToBottomAndIsOpaque) {
  Frame f;
  f.resize(10, 11);
  Target t = whole(f);
  fillGradient(t, f.bounds(), f.bounds(), {1, 1, 1, 1}, {0, 0, 0, 1});
  EXPECT_EQ(px(f, 3, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(px(f, 3, 10), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(px(f, 3, 5)[0], 128);
}

TEST(Raster, StrokeTextAndMarkersLeaveInk) {
  Frame f = blankFrame(64, 32);
  Target t = whole(f);
  TextPlacement p;
  p.x = 2, p.y = 24, p.size = 18;
  drawStrokeText(t, U"HI", p, {1, 1, 1, 1}, LineState{});
  int ink = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 30; ++x) ink += px(f, x, y)[0] > 0;
  EXPECT_GT(ink, 20);
  // The H's left stem sits at x = 2 from the baseline up to the cap height (7/9 of the size).
  EXPECT_GT(px(f, 2, 20)[0], 0);
  EXPECT_GT(px(f, 2, 11)[0], 0);
  EXPECT_EQ(px(f, 2, 4)[0], 0);

  drawMarker(t, vert(50, 10, 0, {0, 1, 0, 1}), MarkerSymbol::FilledCircle, 9, LineState{});
  EXPECT_EQ(px(f, 50, 10)[1], 255);
  EXPECT_EQ(px(f, 50, 16)[1], 0);
}

TEST(Raster, SplitOverThreadsGivesTheSameBytes) {
  // A lit sphere-like fan of many triangles through the mesh pipeline, drawn on 1 and on 5 threads.
  std::vector<float> pts;
  const int N = 40;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) {
      const float u = 6.2831853f * j / N, v = 3.1415926f * i / N;
      pts.insert(pts.end(), {std::sin(v) * std::cos(u), std::sin(v) * std::sin(u), std::cos(v)});
    }
  const std::vector<int> tris = gridTriangles(N);
  MeshInput in = meshOf(pts, tris);
  MeshState st;
  st.frameWidth = 97;
  st.frameHeight = 83;
  // Orthographic: x, y to pixels, z to depth 1000 … 3000.
  st.objToRows = scaleMatrix(40, -40, 1000) * translationMatrix(48, 41, 2000);
  LightingModel lm;
  lm.perspective = false;
  lm.lights.push_back(Light{});
  lm.lights[0].toLight = normalize(Vec3{1, 1, -1});
  DrawList list;
  recordMesh(list, in, st, lm);

  Frame one, many;
  one.resize(97, 83);
  many.resize(97, 83);
  one.clear({0, 0, 0, 1});
  many.clear({0, 0, 0, 1});
  list.execute(one, 1);
  list.execute(many, 5);
  EXPECT_EQ(one.color, many.color);
  EXPECT_EQ(one.depth, many.depth);
  EXPECT_GT(px(one, 48, 41)[0], 0);
}

// A page recorded as vectors is split over threads too: the sink gets every primitive once, in the
// order of one thread, and the depth that hides lines is the same. So with the depth left for later:
// drawn when the sink needs it, never made when it does not.
TEST(Raster, ASinkGetsEachPrimitiveOnceInOrderWhateverTheThreads) {
  struct Log : VectorSink {
    std::vector<std::string> calls;
    bool wantsDepth = true;
    bool needsDepth() const override { return wantsDepth; }
    void note(const char* what, float x, float y) {
      calls.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void triangle(const IRect&, const SVert& a, const SVert&, const SVert&, const TriState&) override { note("tri", a.x, a.y); }
    void line(const IRect&, const SVert& a, const SVert&, const LineState&, float) override { note("line", a.x, a.y); }
    void fill(const IRect& r, const Rgba&) override { note("fill", r.x0, r.y0); }
    void gradient(const IRect& r, const IRect&, const Rgba&, const Rgba&) override { note("gradient", r.x0, r.y0); }
    void texture(const IRect& r, const IRect&, const Texture&) override { note("texture", r.x0, r.y0); }
    void image(const IRect&, float x, float y, float, int, int, const uint8_t*, float) override { note("image", x, y); }
  };
  std::vector<float> pts;
  const int N = 30;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) pts.insert(pts.end(), {j / float(N), i / float(N), (i + j) / float(2 * N)});
  const std::vector<int> tris = gridTriangles(N);
  MeshInput in = meshOf(pts, tris);
  MeshState st;
  st.frameWidth = 90;
  st.frameHeight = 200;
  st.objToRows = scaleMatrix(80, 180, 1000) * translationMatrix(5, 10, 1000);
  LightingModel lm;
  lm.perspective = false;
  DrawList list;
  list.add([](Target& t) { clearDepth(t, t.clip); });
  list.add([](Target& t) { fillRect(t, {0, 0, 90, 200}, {1, 1, 1, 1}); });
  recordMesh(list, in, st, lm);
  list.add([](Target& t) {
    LineState ls;
    drawLine(t, vert(2, 195, 0), vert(88, 3, 0), ls);
    for (int k = 0; k < 5; ++k) drawMarker(t, vert(10 + 15 * k, 40 * k + 5, 0), MarkerSymbol::Dot, 3, ls);
  });

  Log oneLog, manyLog;
  Frame one, many;
  one.resetDepthOnly(90, 200);
  many.resetDepthOnly(90, 200);
  one.sink = &oneLog;
  many.sink = &manyLog;
  list.execute(one, 1);
  list.execute(many, 5);
  EXPECT_EQ(oneLog.calls, manyLog.calls);
  EXPECT_EQ(one.depth, many.depth);
  EXPECT_EQ(oneLog.calls.size(), 1 + tris.size() / 3 + 1 + 5);
  EXPECT_NE(std::count(one.depth.begin(), one.depth.end(), kDepthCleared), 90 * 200);

  for (const bool wanted : {true, false}) {
    Log log;
    log.wantsDepth = wanted;
    Frame later;
    later.resetDepthOnly(90, 200, true);
    EXPECT_TRUE(later.depth.empty());
    later.sink = &log;
    list.execute(later, 5);
    EXPECT_EQ(log.calls, oneLog.calls) << wanted;
    EXPECT_EQ(later.depth, wanted ? one.depth : std::vector<float>()) << wanted;
  }
}

// A mesh and its edges drawn straight from arrays kept alive for the draw give the bytes of the same
// arrays copied: chunks wholly in view, chunks partly behind the eye (with a bad index among them) and
// chunks wholly behind it alike, lit per point and per triangle.
TEST(Raster, MeshAndEdgesDrawnFromKeptArraysGiveTheBytesOfCopiedOnes) {
  // 70 × 70 quads, two triangles each (several chunks); the rows after the 50th lie behind the eye.
  const int N = 70;
  std::vector<float> pts;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j)
      pts.insert(pts.end(), {j * 0.02f - 0.7f, 0.6f - i * 0.025f, i > 50 ? -3.0f : 0.1f * std::sin(0.3f * (i + j))});
  auto tris = std::make_shared<std::vector<int>>();
  auto pairs = std::make_shared<std::vector<int>>();
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const int a = i * (N + 1) + j, b = a + 1, c = a + N + 1, d = c + 1;
      tris->insert(tris->end(), {a, c, b, b, c, d});
      pairs->insert(pairs->end(), {a, b, a, c});
    }
  (*tris)[3 * 5000 + 1] = -1;
  (*pairs)[2 * 7000] = static_cast<int>(pts.size());
  // The edges also draw from the mesh's projected points; a cutting plane (x <= 300 pixels) leaves the
  // mesh without some points the edges still need.
  for (int cut = 0; cut < 2; ++cut)
  for (bool flat : {false, true}) {
    SCOPED_TRACE(std::string(flat ? "per triangle" : "per point") + (cut ? ", cut" : ""));
    MeshState st;
    st.frameWidth = 400;
    st.frameHeight = 300;
    // Cells of 5 × 5 pixels.
    st.objToRows = scaleMatrix(250, -200, 1000) * translationMatrix(200, 130, 2000);
    st.flat = flat;
    if (cut) st.clipPlanes.push_back({-1, 0, 0, 300});
    LightingModel lm;
    lm.perspective = false;
    lm.lights.push_back(Light{});
    lm.lights[0].toLight = normalize(Vec3{1, 1, -1});
    LineState ls;
    ls.depth = DepthMode::None;  // over the faces
    std::vector<uint8_t> color[3];
    std::vector<float> depth[3];
    for (int kept = 0; kept < 3; ++kept) {
      auto t = std::make_shared<std::vector<int>>(*tris);
      auto p = std::make_shared<std::vector<int>>(*pairs);
      MeshInput in;
      in.points = pts.data();
      in.pointCount = pts.size() / 3;
      in.triangles = t->data();
      in.triangleCount = t->size() / 3;
      if (kept) in.triangleOwner = t;
      DrawList list;
      MeshProjection lent;
      recordMesh(list, in, st, lm, nullptr, &lent);
      ASSERT_TRUE(lent.covers(pts.data(), pts.size() / 3, st.objToRows));
      recordIndexedLines(list, pts.data(), pts.size() / 3, p->data(), p->size() / 2, st.objToRows, Rgb{0, 0, 1}, ls,
                         kept ? p : nullptr, kept == 2 ? &lent : nullptr);
      lent = MeshProjection();
      // Only the recorded commands hold the arrays now.
      if (kept) t.reset(), p.reset();
      Frame f = blankFrame(400, 300);
      list.execute(f, 3);
      color[kept] = f.color;
      depth[kept] = f.depth;
    }
    for (int kept = 1; kept < 3; ++kept) {
      EXPECT_EQ(color[0], color[kept]) << kept;
      EXPECT_EQ(depth[0], depth[kept]) << kept;
    }
    Frame blank;
    blank.resize(400, 300);
    blank.clear({0, 0, 0, 1});
    EXPECT_NE(color[0], blank.color);
  }
}

// The same mesh into a frame that keeps only depth (a page recorded as vectors) gives the same depth,
// and textured, blended and plain faces all pass over the missing pixels.
TEST(Raster, ADepthOnlyFrameKeepsTheDepthOfAFullOne) {
  auto tex = std::make_shared<Texture>();
  tex->width = tex->height = 2;
  tex->rgba.assign(16, 200);
  Frame full, depthOnly;
  full.reset(40, 30, {1, 1, 1, 1});
  depthOnly.resetDepthOnly(40, 30);
  EXPECT_TRUE(depthOnly.color.empty());
  EXPECT_EQ(full.color, std::vector<uint8_t>(40 * 30 * 4, 255));
  for (Frame* f : {&full, &depthOnly}) {
    Target t = whole(*f);
    TriState plain, textured, blended;
    textured.texture = tex;
    blended.blend = true;
    drawTriangle(t, vert(2, 2, 10), vert(38, 4, 20), vert(5, 28, 30), plain);
    drawTriangle(t, vert(30, 2, 5), vert(38, 28, 5), vert(10, 20, 5), textured);
    drawTriangle(t, vert(0, 0, 1, {0, 1, 0, 0.5f}), vert(20, 0, 1), vert(0, 20, 1), blended);
    fillRect(t, {0, 0, 10, 10}, {0, 0, 1, 1});
    greyRect(t, {0, 0, 40, 30});
  }
  EXPECT_EQ(full.depth, depthOnly.depth);
  EXPECT_NE(std::count(full.depth.begin(), full.depth.end(), kDepthCleared), 40 * 30);
}

// A texture sampled on a grid through taps gives exactly what sample() gives, for every tiling and
// filter, with rows missing from a streamed texture, and at and beyond the edges.
// Large buffers outlive their frame for the next one: a frame made after another ended, in any of
// the ways a frame is made, starts as a new one would, not with the other's pixels or depth.
TEST(Raster, AFrameMadeAfterAnotherEndedStartsClean) {
  enum Way { Reset, Resize, DepthOnly };
  for (const Way way : {Reset, Resize, DepthOnly}) {
    for (int k = 0; k < 3; ++k) {  // more ended frames than are kept
      Frame old;
      old.reset(1100, 1000, {1, 0, 0, 1});
      std::fill(old.depth.begin(), old.depth.end(), 0.5f);
    }
    Frame f;
    if (way == Reset) f.reset(800, 600, {0, 0, 1, 1});
    if (way == Resize) f.resize(800, 600);
    if (way == DepthOnly) f.resetDepthOnly(800, 600);
    ASSERT_EQ(f.depth.size(), 800u * 600u) << way;
    EXPECT_TRUE(std::all_of(f.depth.begin(), f.depth.end(), [](float z) { return z == kDepthCleared; })) << way;
    const std::array<uint8_t, 4> paper = way == Reset ? std::array<uint8_t, 4>{0, 0, 255, 255}
                                                      : std::array<uint8_t, 4>{0, 0, 0, 0};
    ASSERT_EQ(f.color.size(), way == DepthOnly ? 0u : 800u * 600u * 4) << way;
    bool clean = true;
    for (size_t i = 0; i < f.color.size(); i += 4) clean = clean && std::equal(paper.begin(), paper.end(), &f.color[i]);
    EXPECT_TRUE(clean) << way;
  }
}

// Kept buffers go back to the system once none has been kept or taken for the idle time, and are
// kept again by the next frame that ends.
TEST(Raster, KeptBuffersGoBackAfterAnIdleTime) {
  auto drained = [] {
    for (int k = 0; k < 500 && keptSpareBytes() > 0; ++k) usleep(20000);
    return keptSpareBytes() == 0;
  };
  setSpareIdleSeconds(0.05);
  for (int round = 0; round < 2; ++round) {
    { Frame f; f.reset(1100, 1000, {1, 1, 1, 1}); }
    EXPECT_GE(keptSpareBytes(), 1100u * 1000u * 8) << round;
    EXPECT_TRUE(drained()) << round;
  }
  setSpareIdleSeconds(5);
}

TEST(Raster, TapsAndBlendGiveTheSamplesOfSampleOneByOneAndByRows) {
  Texture base;
  base.width = 5;
  base.height = 3;
  for (int i = 0; i < 5 * 3 * 4; ++i) base.rgba.push_back(static_cast<uint8_t>(i * 37 % 256));
  Texture streamed = base;
  streamed.rowAt = {1, -1, 0};
  streamed.rgba.resize(2 * 5 * 4);
  for (const Texture* source : {&base, &streamed})
    for (const bool repeat : {true, false})
      for (const bool filter : {true, false}) {
        Texture t = *source;
        t.repeat = repeat;
        t.filter = filter;
        ASSERT_TRUE(t.usable());
        // And a whole row of the grid at once.
        std::vector<Texture::Tap> columns;
        for (float u = -1.3f; u < 2.4f; u += 0.03125f) columns.push_back(t.tap(u, t.width));
        std::vector<Rgba> row(columns.size());
        std::vector<uint8_t> rgb(columns.size() * 3);
        for (float v = -1.3f; v < 2.4f; v += 0.0625f) {
          t.blendRow(columns.data(), columns.size(), t.tap(v, t.height), row.data());
          // And as bytes, which must be those of the floats.
          t.blendRowRgb(columns.data(), columns.size(), t.tap(v, t.height), rgb.data());
          for (size_t i = 0; i < row.size(); ++i) {
            const float c[3] = {row[i].r, row[i].g, row[i].b};
            for (int k = 0; k < 3; ++k)
              ASSERT_EQ(rgb[i * 3 + k], std::lrint(std::min(1.0f, std::max(0.0f, c[k])) * 255.0f)) << "v " << v << " " << i;
          }
          size_t k = 0;
          for (float u = -1.3f; u < 2.4f; u += 0.03125f, ++k) {
            const Rgba a = t.sample(u, v), b = t.blend(t.tap(u, t.width), t.tap(v, t.height)), c = row[k];
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
                << "u " << u << " v " << v << " repeat " << repeat << " filter " << filter << " rows "
                << t.rowAt.size();
            ASSERT_TRUE(a.r == c.r && a.g == c.g && a.b == c.b && a.a == c.a) << "row: u " << u << " v " << v;
          }
        }
      }
  Texture broken = base;
  broken.rgba.resize(10);
  EXPECT_FALSE(broken.usable());
}

// A child forked after the threads served a frame has none of them: it still draws, on threads of
// its own, instead of waiting for ever on the parent's.
TEST(Raster, AForkedChildDrawsOnThreadsOfItsOwn) {
  DrawList list;
  list.add([](Target& t) { clearDepth(t, t.area()); });
  Frame f;
  f.resize(64, 256);
  list.execute(f, 4);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(20);  // a hang ends the child and fails the test
    list.execute(f, 4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Raster, FlatShadingGivesTheBytesOfEachTriangleDrawnInItsOwnLitColour) {
  // A bumpy grid lit per triangle (and per triangle colour, unlit), through the mesh pipeline on 1 and
  // on 4 threads, against each triangle projected and drawn alone in the colour its face gives.
  std::vector<float> pts, colors;
  std::vector<int> tris;
  const int N = 24;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j)
      pts.insert(pts.end(), {(j - N / 2) * 0.1f, (i - N / 2) * 0.1f, 0.2f * std::sin(0.7f * i) * std::cos(0.5f * j)});
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const int a = i * (N + 1) + j, b = a + 1, c = a + N + 1, d = c + 1;
      tris.insert(tris.end(), {a, b, c, b, d, c});
      colors.insert(colors.end(), {0.1f * (i % 10), 0.05f * (j % 20), 0.5f, 0.3f, 0.9f, 0.04f * (i % 25)});
    }
  for (bool perTriangleColors : {false, true}) {
    SCOPED_TRACE(perTriangleColors ? "triangle colours, unlit" : "lit per triangle");
    MeshInput in;
    in.points = pts.data();
    in.pointCount = pts.size() / 3;
    in.triangles = tris.data();
    in.triangleCount = tris.size() / 3;
    if (perTriangleColors) in.triangleColors = colors.data();
    MeshState st;
    st.frameWidth = 71;
    st.frameHeight = 67;
    // Orthographic, the grid a little larger than the frame: x, y to pixels, z to depth 1000 … 3000.
    st.objToRows = scaleMatrix(30, -30, 1000) * translationMatrix(35, 33, 2000);
    st.flat = true;
    st.lighting = !perTriangleColors;
    st.material.diffuse = Rgb{0.8f, 0.6f, 0.4f};
    LightingModel lm;
    lm.perspective = false;
    lm.viewDir = Vec3{0, 0, 1};
    lm.lights.push_back(Light{});
    lm.lights[0].toLight = normalize(Vec3{1, 1, -1});
    DrawList list;
    recordMesh(list, in, st, lm);

    Frame expected;
    expected.resize(71, 67);
    expected.clear({0, 0, 0, 1});
    Target t = whole(expected);
    for (size_t k = 0; k < in.triangleCount; ++k) {
      const int* ix = &tris[k * 3];
      Rgb d = perTriangleColors ? Rgb{colors[k * 3], colors[k * 3 + 1], colors[k * 3 + 2]} : st.material.diffuse;
      if (st.lighting) {
        const Vec3 a = Vec3::from(&pts[ix[0] * 3]), b = Vec3::from(&pts[ix[1] * 3]), c = Vec3::from(&pts[ix[2] * 3]);
        d = shade(lm, st.material, d, (a + b + c) / 3.0, normalize(cross(b - a, c - a)));
      }
      SVert v[3];
      for (int j = 0; j < 3; ++j) {
        v[j].r = d.r, v[j].g = d.g, v[j].b = d.b, v[j].a = 1, v[j].u = v[j].v = 0;
        ASSERT_TRUE(projectPoint(st.objToRows, &pts[ix[j] * 3], v[j]));
      }
      drawTriangle(t, v[0], v[1], v[2], st.tri);
    }
    for (int threads : {1, 4}) {
      Frame f = blankFrame(71, 67);
      list.execute(f, threads);
      EXPECT_EQ(f.color, expected.color);
      EXPECT_EQ(f.depth, expected.depth);
    }
  }
}

TEST(Raster, CompactProjectedPointsGiveTheBytesOfWholeOnes) {
  // A mesh without texture parameters keeps its projected points compact (the place, with the colour
  // unless its faces give it); with parameters (and no texture to read them) it keeps them whole. The
  // edges draw from either, and project the points beyond the frame's guard band themselves.
  std::vector<float> pts, params, pointColors;
  std::vector<int> tris, pairs;
  const int N = 30;
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j) {
      pts.insert(pts.end(), {(j - N / 2) * 0.1f, (i - N / 2) * 0.1f, 0.2f * std::sin(0.7f * i) * std::cos(0.5f * j)});
      params.insert(params.end(), {0.3f * j, 0.2f * i});
      pointColors.insert(pointColors.end(), {0.03f * i, 0.02f * j, 0.7f});
    }
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const int a = i * (N + 1) + j, b = a + 1, c = a + N + 1, d = c + 1;
      tris.insert(tris.end(), {a, b, c, b, d, c});
      pairs.insert(pairs.end(), {a, b, a, c});
    }
  struct Case {
    const char* name;
    bool flat, lighting, colors;
    float alpha;
  } cases[] = {
      {"flat", true, true, false, 1},
      {"smooth", false, true, false, 1},
      {"smooth, point colours", false, true, true, 1},
      {"unlit point colours, half alpha", false, false, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> color[2];
    std::vector<float> depth[2];
    for (int whole = 0; whole < 2; ++whole) {
      MeshInput in;
      in.points = pts.data();
      in.pointCount = pts.size() / 3;
      in.triangles = tris.data();
      in.triangleCount = tris.size() / 3;
      if (c.colors) in.pointColors = pointColors.data();
      if (whole) in.params = params.data();
      MeshState st;
      st.frameWidth = 71;
      st.frameHeight = 67;
      // Orthographic, stretched in x: the frame shows the cells beside the middle column, and the
      // outer columns lie beyond the guard band.
      st.objToRows = scaleMatrix(8000, -30, 1000) * translationMatrix(35, 33, 2000);
      st.flat = c.flat;
      st.lighting = c.lighting;
      st.material.alpha = c.alpha;
      LightingModel lm;
      lm.perspective = false;
      lm.lights.push_back(Light{});
      lm.lights[0].toLight = normalize(Vec3{1, 1, -1});
      DrawList list;
      MeshProjection lent;
      recordMesh(list, in, st, lm, nullptr, &lent);
      LineState ls;
      recordIndexedLines(list, pts.data(), pts.size() / 3, pairs.data(), pairs.size() / 2, st.objToRows,
                         Rgb{0, 0, 1}, ls, nullptr, &lent);
      Frame f = blankFrame(71, 67);
      list.execute(f, 3);
      color[whole] = f.color;
      depth[whole] = f.depth;
    }
    EXPECT_EQ(color[0], color[1]);
    EXPECT_EQ(depth[0], depth[1]);
    Frame blank;
    blank.resize(71, 67);
    blank.clear({0, 0, 0, 1});
    EXPECT_NE(color[0], blank.color);
  }
}

// Triangles held back to blend are drawn by priority, then far first, then in the order they came:
// through corners shared with their points, clipped one by one, or lit per triangle; on one thread or
// several, in pixels and in what a vector sink is handed; and their corners outlive the recording of
// further meshes before the list is drawn. Written out in runs after each mesh and merged back, they
// are drawn in the same order.
TEST(Raster, HeldBackTrianglesGoByPriorityThenFarFirstThenArrival) {
  struct Log : VectorSink {
    struct Drawn {
      int id;
      float z;
    };
    std::vector<Drawn> tris;
    void triangle(const IRect&, const SVert& a, const SVert& b, const SVert& c, const TriState&) override {
      tris.push_back({int(std::lround(a.r * 64)) + 64 * int(std::lround(a.g * 4)), (a.z + b.z + c.z) / 3.0f});
    }
    void line(const IRect&, const SVert&, const SVert&, const LineState&, float) override {}
    void fill(const IRect&, const Rgba&) override {}
    void gradient(const IRect&, const IRect&, const Rgba&, const Rgba&) override {}
    void texture(const IRect&, const IRect&, const Texture&) override {}
    void image(const IRect&, float, float, float, int, int, const uint8_t*, float) override {}
  };
  // Per mesh: each triangle its own three points, in pixels, at a depth of its own; a triangle's
  // colour names it (red: its number, green: its mesh).
  struct Mesh {
    std::vector<float> z;  // per triangle; below -1000 reaches behind the eye and is clipped
    bool flat;             // lit per triangle
    uint64_t priority;
  };
  const Mesh meshes[] = {
      {{20, 10, 20, 10, -1500, 10, 20, 30, 10, 20}, false, 0},
      {{10, 20, 30, 10}, true, 0},
      {{30, 10, 20}, false, 1},
  };
  std::vector<std::vector<float>> pts(3), colors(3), faceColors(3);
  std::vector<std::vector<int>> tris(3);
  for (int m = 0; m < 3; ++m)
    for (size_t t = 0; t < meshes[m].z.size(); ++t) {
      const float x = 4.0f + 7 * t, y = 5.0f + 9 * m, z = meshes[m].z[t];
      const float far = z < -1000 ? 10 : z;  // the clipped triangle's other corners
      pts[m].insert(pts[m].end(), {x, y, z, x + 30, y + 2, far, x + 3, y + 25, far});
      for (int k = 0; k < 4; ++k) {
        std::vector<float>& to = (k < 3 ? colors : faceColors)[m];
        to.insert(to.end(), {(t + 1) / 64.0f, m / 4.0f, 0.5f});
      }
      const int first = int(3 * t);
      tris[m].insert(tris[m].end(), {first, first + 1, first + 2});
    }
  LightingModel lm;
  lm.perspective = false;
  auto record = [&](DrawList& list, TransparentSink& sink, bool spill) {
    for (int m = 0; m < 3; ++m) {
      if (spill) {
        ASSERT_TRUE(sink.spill());
      }
      MeshInput in = meshOf(pts[m], tris[m]);
      in.pointColors = colors[m].data();
      if (meshes[m].flat) in.triangleColors = faceColors[m].data();
      MeshState st;
      st.frameWidth = 120;
      st.frameHeight = 60;
      st.objToRows = translationMatrix(0, 0, 1000);
      st.lighting = false;
      st.flat = meshes[m].flat;
      st.material.alpha = 0.5f;
      st.painter = meshes[m].priority > 0;
      st.priority = meshes[m].priority;
      recordMesh(list, in, st, lm, &sink);
    }
    sink.flush(list);
  };

  std::vector<Log::Drawn> order[4];
  std::vector<uint8_t> pixels[4];
  for (int variant = 0; variant < 4; ++variant) {
    const int threads = variant % 2 ? 5 : 1;
    const bool spill = variant >= 2;
    DrawList list;
    TransparentSink sink;
    Log log;
    Frame f = blankFrame(120, 60);
    f.sink = &log;
    Frame plain = blankFrame(120, 60);
    // Merged runs come as commands drawn at once, before the next is made.
    sink.drawNow = [&] {
      list.execute(f, threads);
      list.execute(plain, threads);
      list.clear();
    };
    record(list, sink, spill);
    sink.drawNow = nullptr;
    // Another frame's meshes are recorded before this one is drawn, taking recording buffers anew.
    DrawList other;
    record(other, sink, spill);
    list.execute(f, threads);
    order[variant] = log.tris;
    list.execute(plain, threads);
    pixels[variant] = plain.color;
  }
  for (int variant = 1; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(pixels[variant], pixels[0]);
    ASSERT_EQ(order[variant].size(), order[0].size());
    for (size_t i = 0; i < order[0].size(); ++i) EXPECT_EQ(order[variant][i].id, order[0][i].id) << i;
  }

  // Every triangle once (the clipped one in pieces, one after the other), in the order promised.
  const std::vector<Log::Drawn>& seen = order[0];
  std::vector<int> ids;
  for (const Log::Drawn& d : seen)
    if (ids.empty() || ids.back() != d.id) ids.push_back(d.id);
  EXPECT_EQ(ids.size(), 17u);
  auto priority = [](int id) { return id / 64 == 2 ? 1 : 0; };
  for (size_t i = 1; i < seen.size(); ++i) {
    const Log::Drawn &a = seen[i - 1], &b = seen[i];
    SCOPED_TRACE(std::to_string(a.id) + " then " + std::to_string(b.id));
    EXPECT_LE(priority(a.id), priority(b.id));
    if (priority(a.id) != priority(b.id)) continue;
    EXPECT_GE(a.z, b.z);
    if (a.z == b.z) {
      EXPECT_LE(a.id, b.id);  // arrival: mesh, then triangle
    }
  }
}
