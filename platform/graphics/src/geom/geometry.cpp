/*
 * Holds the behaviour behind the stored geometry data: it triangulates meshes, names and compares
 * image formats, and gives typed views of items. The views go through one kind check, and
 * `shellDataOf` builds on them so that shells and meshes answer the same queries. A mesh has faces
 * to answer with only once `buildMeshFaces` has run on its rows and columns.
 */
#include "geom/geometry.h"

#include "core/database.h"
#include "options/option_parser.h"

namespace zelvar {

// A slot made by `lod()` may still be null, so only filled levels are unregistered; this comes
// before the map frees the segments.
ShellItem::~ShellItem() {
  for (auto& lod : lods())
    if (lod.second) Database::get().unregisterTree(*lod.second);
}

const ShellItem::Lods& ShellItem::noLods() {
  static const Lods none;
  return none;
}

// With 2 rows and 3 columns, cell (0, 0) has corners 0, 1, 3, 4 and gives 3,0,1,3 and 3,1,4,3.
// Each cell takes eight entries, hence the reserve.
void buildMeshFaces(MeshData& m) {
  ShellArray<int>& f = m.shell.faces;
  f.clear();
  if (m.rows < 2 || m.columns < 2) return;
  f.reserve(size_t(m.rows - 1) * (m.columns - 1) * 8);
  const int c = m.columns;
  // The diagonal of a cell runs from (r, c+1) to (r+1, c).
  for (int r = 0; r + 1 < m.rows; ++r)
    for (int k = 0; k + 1 < c; ++k) {
      int p00 = r * c + k, p01 = p00 + 1, p10 = p00 + c, p11 = p10 + 1;
      f.insert(f.end(), {3, p00, p01, p10, 3, p01, p11, p10});
    }
}

int imageBytesPerPixel(const std::string& base) {
  if (base == "rgb") return 3;
  if (base == "rgba" || base == "argb") return 4;
  // Must come before the "mapped" prefix test, which would match it too and answer 1.
  if (base == "mapped 16") return 2;
  if (base == "grayscale" || base.rfind("mapped", 0) == 0) return 1;
  return 0;
}

bool SameImageName(const std::string& stored, const std::string& name) {
  std::string bare;
  for (char c : name)
    if (c != ' ') bare += c;
  return EqualsIgnoreCase(stored, bare);
}

std::string ImageData::formatText() const {
  std::string s = base;
  if (!name.empty()) s += ",name=" + name;
  if (local) s += ",local";
  if (!extra.empty()) s += "," + extra;
  return s;
}

namespace {
template <class T>
T* cast(Item* item, std::initializer_list<Kind> kinds) {
  // Dead items give null like items of another kind, so callers need one test only.
  if (!item || item->dead) return nullptr;
  for (Kind k : kinds)
    if (item->kind == k) return static_cast<T*>(item);
  return nullptr;
}
}  // namespace

ShellItem* asShell(Item* i) { return cast<ShellItem>(i, {Kind::Shell}); }
MeshItem* asMesh(Item* i) { return cast<MeshItem>(i, {Kind::Mesh}); }
PointsItem* asPoints(Item* i) {
  return cast<PointsItem>(i, {Kind::Polyline, Kind::Polygon, Kind::Line, Kind::Marker});
}
TextItem* asText(Item* i) { return cast<TextItem>(i, {Kind::Text}); }
ImageItem* asImage(Item* i) { return cast<ImageItem>(i, {Kind::Image}); }
CircleItem* asCircle(Item* i) {
  return cast<CircleItem>(i, {Kind::Circle, Kind::CircularArc, Kind::CircularChord, Kind::CircularWedge});
}
EllipseItem* asEllipse(Item* i) { return cast<EllipseItem>(i, {Kind::Ellipse, Kind::EllipticalArc}); }
NurbsCurveItem* asNurbsCurve(Item* i) { return cast<NurbsCurveItem>(i, {Kind::NurbsCurve}); }
NurbsSurfaceItem* asNurbsSurface(Item* i) { return cast<NurbsSurfaceItem>(i, {Kind::NurbsSurface}); }
CylinderItem* asCylinder(Item* i) { return cast<CylinderItem>(i, {Kind::Cylinder, Kind::PolyCylinder}); }
SphereItem* asSphere(Item* i) { return cast<SphereItem>(i, {Kind::Sphere}); }
GridItem* asGrid(Item* i) { return cast<GridItem>(i, {Kind::Grid}); }
CuttingItem* asCutting(Item* i) { return cast<CuttingItem>(i, {Kind::CuttingPlane, Kind::CuttingSection}); }
LightItem* asLight(Item* i) {
  return cast<LightItem>(i, {Kind::DistantLight, Kind::LocalLight, Kind::SpotLight, Kind::AreaLight});
}

ShellData* shellDataOf(Item* item) {
  if (ShellItem* s = asShell(item)) return &s->d;
  if (MeshItem* m = asMesh(item)) return &m->d.shell;
  return nullptr;
}
// The cast only reuses the lookup, which changes nothing; the result is const again.
const ShellData* shellDataOf(const Item* item) { return shellDataOf(const_cast<Item*>(item)); }

}  // namespace zelvar
