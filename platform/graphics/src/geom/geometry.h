#ifndef ZELVAR_GEOM_GEOMETRY_H
#define ZELVAR_GEOM_GEOMETRY_H
// The stored data of every geometry kind. Each item is a `GeomItem<Data>`: the data is a plain value,
// so copies of geometry copy it and nothing else (keys, owner and attributes are the database's).
#include "core/item.h"
#include "geom/shell.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelvar {

template <class D>
struct GeomItem : Geometry {
  explicit GeomItem(Kind k) : Geometry(k) {}
  D d;
  std::unique_ptr<Geometry> clone() const override {
    auto c = std::make_unique<GeomItem<D>>(kind);
    c->d = d;
    return c;
  }
};

// Shells keep their levels of detail as container segments, one per level, outside the tree. Few
// shells have any, so the map is made on first use.
struct ShellItem : GeomItem<ShellData> {
  using Lods = std::map<int, std::unique_ptr<Segment>>;
  ShellItem() : GeomItem<ShellData>(Kind::Shell) {}
  ~ShellItem() override;
  ZELVAR_SMALL_OBJECT_ALLOCATION
  std::unique_ptr<Geometry> clone() const override {
    auto c = std::make_unique<ShellItem>();
    c->d = d;
    return c;
  }
  // The levels to read: empty when the shell has none; reading never makes the map.
  const Lods& lods() const { return lods_ ? *lods_ : noLods(); }
  // The container slot of one level, made on first use (null until the caller fills it).
  std::unique_ptr<Segment>& lod(int level) {
    if (!lods_) lods_ = std::make_unique<Lods>();
    return (*lods_)[level];
  }

 private:
  static const Lods& noLods();
  std::unique_ptr<Lods> lods_;
};

// A mesh answers shell queries for its triangulated form: `shell.faces` holds two triangles per cell,
// cell (r, c) giving faces 2·cell and 2·cell + 1.
struct MeshData {
  int rows = 0, columns = 0;
  ShellData shell;
};
void buildMeshFaces(MeshData& m);

struct PointsData {                 // polyline, polygon, line (two points), marker (one point)
  std::vector<float> points;
  int hiddenTail = 0;               // ink rollback: trailing points not drawn
  bool ink = false;                 // made by ZC_Insert_Ink
};

struct TextData {
  float position[3] = {0, 0, 0};
  bool wide = false;                // 16-bit text
  std::string utf8;                 // the text when narrow
  std::vector<uint16_t> utf16;      // the text when wide
};

struct ImageData {
  float position[3] = {0, 0, 0};
  std::string base;                 // "rgb", "rgba", "grayscale", "mapped 8" …
  std::string name;                 // "name = n", "" none
  bool local = false;
  std::string extra;                // other options, kept verbatim for read-back
  int width = 0, height = 0;
  int bytesPerPixel = 0;
  // Compressed pixels are decoded on their first use (most images loaded are never shown), so the
  // fields below that the decode fills are mutable: reading the pixels of a const image may fill them.
  mutable std::vector<uint8_t> owned;
  uint8_t* borrowed = nullptr;      // by reference: the caller's buffer
  std::vector<uint8_t> compressed;  // compressed bytes as given
  std::string compression;          // "jpeg", "png", "tga" when compressed
  mutable bool pending = false;     // compressed data whose header passed, not decoded yet
  mutable bool undecoded = false;   // compressed data that could not be decoded: the pixels are blank

  // The one way to the pixels: decodes pending data first.
  uint8_t* pixels() { return const_cast<uint8_t*>(static_cast<const ImageData*>(this)->pixels()); }
  const uint8_t* pixels() const {
    if (pending) decodePending();
    return borrowed ? borrowed : (owned.empty() ? nullptr : owned.data());
  }
  // Whether the pixels stand blank because the data did not decode (decoding pending data to know).
  bool blank() const {
    if (pending) decodePending();
    return undecoded;
  }
  void decodePending() const;       // in text.cpp, beside the decoders
  size_t byteCount() const { return size_t(width) * size_t(height) * size_t(bytesPerPixel); }
  // Canonical format text: "rgba,name=n,local" — the name without blanks, followed by "," or the end.
  std::string formatText() const;
};
// Bytes per pixel of a base format, 0 when unknown.
int imageBytesPerPixel(const std::string& base);
// Whether an image's stored name (kept without blanks) is the name a definition gives, which may
// have blanks in it ("source = TwoPassPrintImage 12"); case is ignored.
bool SameImageName(const std::string& stored, const std::string& name);

struct CircleData {                 // circle, circular arc, chord, wedge
  float points[9] = {};             // start, middle, end (three points on the circle for a circle)
  bool hasCenter = false;
  float center[3] = {0, 0, 0};
  bool byRadius = false;            // made by centre, radius and normal: those read back as given
  float radius = 0;
  float normal[3] = {0, 0, 0};
};

struct EllipseData {                // ellipse, elliptical arc
  float center[3] = {}, major[3] = {}, minor[3] = {};
  float start = 0, end = 1;         // fractions of the turn
};

struct NurbsCurveData {
  int degree = 0;
  std::vector<float> control;       // xyz
  std::vector<float> weights;       // empty = all 1
  std::vector<float> knots;         // count + degree + 1
  float start = 0, end = 1;         // parameter range as fractions
};

struct NurbsSurfaceData {
  int uDegree = 0, vDegree = 0, uCount = 0, vCount = 0;
  std::vector<float> control;       // u fastest: point (i, j) at j·uCount + i
  std::vector<float> weights;
  std::vector<float> uKnots, vKnots;
};

struct CylinderData {               // cylinder and polycylinder
  std::vector<float> points;        // two for a cylinder
  std::vector<float> radii;         // one for a cylinder
  std::string caps = "both";        // "both", "first", "second", "none"
};

struct SphereData {
  float center[3] = {}, radius = 0, axis[3] = {0, 1, 0}, ortho[3] = {1, 0, 0};
};

struct GridData {
  std::string type = "quadrilateral";
  float origin[3] = {}, ref1[3] = {}, ref2[3] = {};
  int count1 = 0, count2 = 0;
};

struct CuttingData {                // plane: one (a, b, c, d); section: several
  std::vector<float> planes;
};

struct LightData {
  float position[3] = {};           // local, spot, area: position (area: first point)
  float target[3] = {};             // spot: target
  float direction[3] = {};          // distant: direction
  std::vector<float> points;        // area light outline
  std::string options;              // "camera relative", spot options …
};

using MeshItem = GeomItem<MeshData>;
using PointsItem = GeomItem<PointsData>;
using TextItem = GeomItem<TextData>;
using ImageItem = GeomItem<ImageData>;
using CircleItem = GeomItem<CircleData>;
using EllipseItem = GeomItem<EllipseData>;
using NurbsCurveItem = GeomItem<NurbsCurveData>;
using NurbsSurfaceItem = GeomItem<NurbsSurfaceData>;
using CylinderItem = GeomItem<CylinderData>;
using SphereItem = GeomItem<SphereData>;
using GridItem = GeomItem<GridData>;
using CuttingItem = GeomItem<CuttingData>;
using LightItem = GeomItem<LightData>;

// Typed views of an item, null when it is of another kind. `shellDataOf` answers for shells and meshes.
ShellItem* asShell(Item* item);
MeshItem* asMesh(Item* item);
PointsItem* asPoints(Item* item);   // polyline, polygon, line, marker
TextItem* asText(Item* item);
ImageItem* asImage(Item* item);
CircleItem* asCircle(Item* item);
EllipseItem* asEllipse(Item* item);
NurbsCurveItem* asNurbsCurve(Item* item);
NurbsSurfaceItem* asNurbsSurface(Item* item);
CylinderItem* asCylinder(Item* item);
SphereItem* asSphere(Item* item);
GridItem* asGrid(Item* item);
CuttingItem* asCutting(Item* item);
LightItem* asLight(Item* item);
ShellData* shellDataOf(Item* item);
const ShellData* shellDataOf(const Item* item);

}  // namespace zelvar

#endif
