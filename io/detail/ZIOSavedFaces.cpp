/*
 * Turns the visible faces met on a walk of the segment tree into points and triangles and hands
 * them to a callback. Run drives the walk; Segment sorts a segment's items, sending references
 * through Reference and other kinds to Use, which fetches triangles, combines matrices and calls
 * back. Shells are read directly, while other kinds are first tessellated into a temporary shell
 * in a scratch segment that lives as long as the object. Item lists and repeated tessellations are
 * cached by key and not refreshed, so the geometry must stay unchanged while one object is in use.
 */
#include "io/detail/ZIOSavedFaces.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/detail/ZOpenSegment.h"
#include "io/detail/ZIOTemporaryShell.h"
#include "zelvar/zc.h"

namespace zv_io {

const char kNoFacesShown[] = "the segment shows no faces to write";

namespace {

// The kinds whose faces the drawing fills, and references, which may lead to them.
const char kFaceKinds[] =
    "shell, mesh, nurbs surface, sphere, cylinder, polycylinder, polygon, circle, ellipse, circular chord, "
    "circular wedge, grid, reference";

// A chain of references is followed this far.
const int kReferenceLinks = 64;

// A geometry open for its own attributes, closed however the scope ends.
struct OpenGeometry {
  explicit OpenGeometry(long key) { ZC_Open_Geometry(key); }
  ~OpenGeometry() { ZC_Close_Geometry(); }
  OpenGeometry(const OpenGeometry&) = delete;
  OpenGeometry& operator=(const OpenGeometry&) = delete;
};

// The path runs from the innermost key outwards: Segment puts an item's key in front of the step's
// path. Callers compare the answer with "on", so an answer left empty counts as hidden.
std::string NetFaces(int count, const long* path) {
  char faces[64] = "";
  ZC_PShow_One_Net_Visibility(count, path, "faces", faces);
  return faces;
}

// A shell's triangles as the drawing makes them: a shell of triangles as it stands, any other through
// the graphics system's triangulation of each face (the one the drawing uses, holes cut out). Faces
// hidden one by one are left out, as the drawing leaves them out.
void ShellTriangles(long shell, std::vector<float>& points, std::vector<int>& triangles, bool* asStored) {
  *asStored = false;
  int count = 0, listLength = 0;
  ZC_Show_Shell_Size(shell, &count, &listLength);
  if (count <= 0 || listLength <= 0) return;
  // A stored triangle takes four entries, its count 3 and three indices, so other lengths cannot
  // be all triangles. The length alone does not prove it: four quads take 20 entries too, so the
  // counts are checked as well, and the first 4 sends the shell to the strips below.
  if (listLength % 4 == 0) {
    points.resize(size_t(count) * 3);
    std::vector<int> faces(static_cast<size_t>(listLength));
    ZC_Show_Shell(shell, &count, points.data(), &listLength, faces.data());
    bool plain = true;
    for (int i = 0; i < listLength && plain; i += 4) plain = faces[size_t(i)] == 3;
    if (plain) {
      const int faceCount = listLength / 4;
      // Preset to -1 because just 0 hides a face: an entry the call does not fill leaves its face
      // shown.
      std::vector<char> shown(size_t(faceCount), -1);
      ZC_MShow_Face_Visibilities(shell, 0, faceCount, shown.data());
      triangles.reserve(size_t(faceCount) * 3);
      *asStored = true;
      for (int f = 0; f < faceCount; ++f) {
        const int* v = &faces[size_t(f) * 4 + 1];
        // A hidden face makes the result differ from the shell's own list, so it may no longer be
        // reported as stored.
        if (shown[size_t(f)] == 0) {
          *asStored = false;
          continue;
        }
        if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= count || v[1] >= count || v[2] >= count) continue;
        triangles.insert(triangles.end(), v, v + 3);
      }
      return;
    }
  }
  int pointCount = 0, stripLength = 0, faceIndices = 0;
  ZC_Show_Shell_By_Tristrips_Size(shell, &pointCount, &stripLength, &faceIndices);
  if (pointCount <= 0 || stripLength <= 0) return;
  // The attempt above may have filled points from the stored shell. The strips index the point
  // list returned with them, so that list replaces it.
  points.assign(size_t(pointCount) * 3, 0.f);
  std::vector<int> strips(static_cast<size_t>(stripLength));
  // Holds at least one entry, so data() points at real storage even without face indices; -1 means
  // the face is not known.
  std::vector<int> faceOf(size_t(faceIndices > 0 ? faceIndices : 1), -1);
  ZC_Show_Shell_By_Tristrips(shell, &pointCount, points.data(), &stripLength, strips.data(), &faceIndices,
                             faceOf.data());
  // The highest index met gives the number of faces to ask about: faces 0, 0, 2 give 3.
  int faceCount = 0;
  for (int i = 0; i < faceIndices; ++i) faceCount = std::max(faceCount, faceOf[size_t(i)] + 1);
  std::vector<char> shown(size_t(faceCount), -1);
  if (faceCount > 0) ZC_MShow_Face_Visibilities(shell, 0, faceCount, shown.data());
  size_t made = 0;  // triangles of the strips so far: the index of their faces
  for (int i = 0; i < stripLength;) {
    const int n = strips[size_t(i)];
    // A strip must fit in the entries after its count: with 5 entries in all, a first count of 5
    // exceeds the 4 left. Decoding then stops and the triangles made so far stay.
    if (n < 0 || n > stripLength - i - 1) return;
    const int* s = &strips[size_t(i) + 1];
    // made advances in the loop header, so a triangle skipped by continue still uses up its place
    // in faceOf.
    for (int k = 0; k + 2 < n; ++k, ++made) {
      int a = s[k], b = s[k + 1];
      const int c = s[k + 2];
      // Every second triangle of a strip runs the other way round. Strip 0 1 2 3 gives 0 1 2 and
      // then, swapped, 2 1 3, so both keep the same winding.
      if (k & 1) std::swap(a, b);
      if (a < 0 || b < 0 || c < 0 || a >= pointCount || b >= pointCount || c >= pointCount) continue;
      const int face = made < size_t(faceIndices) ? faceOf[made] : -1;
      if (face >= 0 && face < faceCount && shown[size_t(face)] == 0) continue;
      triangles.insert(triangles.end(), {a, b, c});
    }
    i += n + 1;
  }
}

}  // namespace

// The library is open just during construction; later calls reach the scratch segment by its key,
// and the destructor deletes it.
ZIOSavedFaces::ZIOSavedFaces(ZIOTreeWalk& walk) : m_Walk(walk) {
  const zv_detail::ZOpenKey library(ZC_Create_Segment("?Include Library"));
  m_Scratch = ZC_Create_Segment("");
}

ZIOSavedFaces::~ZIOSavedFaces() {
  if (m_Scratch != -1) ZC_Delete_By_Key(m_Scratch);
}

// False means no temporary shell could be made; a shape without visible triangles gives true and
// empty lists.
bool ZIOSavedFaces::Triangles(long key, const std::string& type, long scratch, std::vector<float>& points,
                              std::vector<int>& triangles, bool* asStored) {
  points.clear();
  triangles.clear();
  *asStored = false;
  if (type == "shell") {
    ShellTriangles(key, points, triangles, asStored);
    return true;
  }
  // Other kinds go through a shell of the drawing's own tessellation.
  zv_detail::ZOpenKey open(scratch);
  // Declared after open, so it is destroyed first, while the scratch segment is still open.
  const ZIOTemporaryShell shell(key);
  if (shell.Key() == -1) return false;
  // Whether the temporary shell was read as stored says nothing about the geometry at key, so
  // asStored stays false.
  bool ignored = false;
  ShellTriangles(shell.Key(), points, triangles, &ignored);
  return true;
}

// The reference returned must survive later insertions into m_Items: Segment loops over one list
// while Reference may ask for another.
const std::vector<ZIOSavedFaces::Item>& ZIOSavedFaces::ItemsOf(long segment) {
  auto found = m_Items.find(segment);
  if (found != m_Items.end()) return found->second;
  std::vector<Item>& items = m_Items[segment];
  zv_detail::ZOpenKey open(segment);
  ZC_Begin_Contents_Search(".", kFaceKinds);
  char type[64];
  long key = -1;
  while (ZC_Find_Contents(type, &key)) items.push_back({type, key, false});
  ZC_End_Contents_Search();
  // Only an item with a visibility of its own can show what its segment hides, or hide what it shows.
  for (Item& item : items) item.ownVisibility = ZC_Show_Existence_By_Key(item.key, "visibility") > 0;
  return items;
}

bool ZIOSavedFaces::Run(const std::function<bool(const ZIOWalkStep&)>& segment,
                        const std::function<bool(const ZIOShownFaces&)>& use) {
  const long scratch = m_Scratch;
  // The walk is kept out of the scratch segment, which holds working geometry rather than part of
  // the scene.
  return m_Walk.Run([scratch](const ZIOWalkStep& step) { return step.key != scratch; },
                    [&](const ZIOWalkStep& step) {
                      if (segment && !segment(step)) return false;
                      return Segment(step, use);
                    });
}

bool ZIOSavedFaces::Segment(const ZIOWalkStep& step, const std::function<bool(const ZIOShownFaces&)>& use) {
  const std::vector<Item>& items = ItemsOf(step.key);
  if (items.empty()) return true;
  const bool shown = NetFaces(step.count, step.path) == "on";
  std::vector<long> itemPath;
  for (const Item& item : items) {
    if (m_Walk.LeftOut()) return true;
    if (item.type == "reference") {
      if (!Reference(step, item.key, shown, use)) return false;
      continue;
    }
    bool itemShown = shown;
    if (item.ownVisibility) {
      itemPath.assign(1, item.key);
      itemPath.insert(itemPath.end(), step.path, step.path + step.count);
      itemShown = NetFaces(int(itemPath.size()), itemPath.data()) == "on";
    }
    if (itemShown && !Use(step, item.key, item.type, nullptr, use)) return false;
  }
  return true;
}

// A reference draws its target with its own attributes on top of its segment's: its matrix, and its
// face visibility where it sets one. A segment reached so gives its own items; references do not lead on
// from there.
bool ZIOSavedFaces::Reference(const ZIOWalkStep& step, long key, bool segmentShown,
                              const std::function<bool(const ZIOShownFaces&)>& use) {
  float accumulated[16];
  ZC_Compute_Identity_Matrix(accumulated);
  bool hasMatrix = false, shown = segmentShown;
  std::string type = "reference";
  // A circle of references ends after 64 links with type still "reference", and then nothing is
  // drawn. A key of -1 leaves type empty, which ends the loop too.
  for (int link = 0; link < kReferenceLinks && type == "reference"; ++link) {
    char faces[64] = "";
    {
      const OpenGeometry open(key);
      float local[16];
      if (ZC_Show_Existence("modelling matrix") && ZC_Show_Modelling_Matrix(local)) {
        float product[16];
        // The newer link's matrix goes on the left: links with A, then B, give B times A. The
        // product needs its own array because accumulated is also an input.
        ZC_Compute_Matrix_Product(local, accumulated, product);
        std::memcpy(accumulated, product, sizeof product);
        hasMatrix = true;
      }
      ZC_Show_One_Visibility("faces", faces);
    }
    // The last link that sets faces decides: off followed by on shows the target.
    if (!std::strcmp(faces, "off")) shown = false;
    else if (!std::strcmp(faces, "on")) shown = true;
    key = ZC_Show_Reference_Geometry(key);
    char t[64] = "";
    if (key != -1) ZC_Show_Key_Type(key, t);
    type = t;
  }
  if (!shown || key == -1 || type == "reference") return true;
  const float* local = hasMatrix ? accumulated : nullptr;
  if (type != "segment") return Use(step, key, type, local, use);
  if (!m_Walk.Segment()) return true;
  for (const Item& item : ItemsOf(key)) {
    if (m_Walk.LeftOut()) return true;
    if (item.type != "reference" && !Use(step, item.key, item.type, local, use)) return false;
  }
  return true;
}

bool ZIOSavedFaces::Use(const ZIOWalkStep& step, long key, const std::string& type, const float* local,
                        const std::function<bool(const ZIOShownFaces&)>& use) {
  // A refusal by the walk skips this geometry but returns true, so the run goes on; false is left
  // to the callback.
  if (!m_Walk.Geometry(key)) return true;
  Tessellated fresh;
  const Tessellated* made = &fresh;
  bool again = false;
  const auto kept = m_Shared.find(key);
  if (kept != m_Shared.end()) {
    made = &kept->second;
    again = true;
  } else {
    if (!Triangles(key, type, m_Scratch, fresh.points, fresh.triangles, &fresh.asStored)) return true;
    // The first meeting only records the key, the second tessellates again and stores the result,
    // and later ones reuse it. Geometry used once thus takes no lasting memory.
    again = !m_MetOnce.insert(key).second;
    if (again) made = &(m_Shared[key] = std::move(fresh));
  }
  if (made->triangles.empty()) return true;
  float combined[16];
  const float* matrix = local ? local : step.matrix;
  // The reference's matrix applies before the segment's. combined and fresh live on this stack
  // frame, so the callback must copy whatever it wants to keep.
  if (local && step.matrix) {
    ZC_Compute_Matrix_Product(local, step.matrix, combined);
    matrix = combined;
  }
  m_Any = true;
  const ZIOShownFaces faces{key,   &type, &step, local, matrix, &made->points, &made->triangles, made->asStored,
                            again};
  return use(faces);
}

}  // namespace zv_io
