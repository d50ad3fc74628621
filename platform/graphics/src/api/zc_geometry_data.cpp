// Read-back of what a shell or mesh carries besides its points and faces: per-element arrays,
// attributes of single sub-items and levels of detail. Writers that copy an item whole need them all.
#include "zelvar/zc_geometry.h"

#include "api/call_guard.h"
#include "attrs/attribute_set.h"
#include "geom/store.h"

#include <algorithm>

using namespace zelvar;
using geom::report;

namespace {

// The shell data of key when [first, first + count) lies within size(s); null (reported) otherwise.
template <class Size>
ShellData* rangeOf(ZC_KEY key, int first, int count, Size size, const char* what, const char* routine) {
  // A failed lookup ends here, so the size functor below always gets a live shell.
  ShellData* s = geom::findShellData(key, routine);
  if (!s) return nullptr;
  // An empty range may start right at the end: with 8 points, first 8 and count 0 pass, while
  // first 6 and count 3 reach 9 and are refused. The sum is widened to long before it is compared.
  if (first < 0 || count < 0 || long(first) + count > size(*s)) {
    report(specific::kBadArgument, std::string(what) + " range out of bounds", routine);
    return nullptr;
  }
  return s;
}

// This and faces() are handed to rangeOf as its size argument and so decide which element count
// limits the range.
int points(const ShellData& s) { return s.pointCount(); }
int faces(const ShellData& s) { return s.faceCount(); }

// The per-element arrays may be empty or shorter than the element count, so an index past the end
// means the element was never given a value and reads as none. With 2 entries, index 5 yields
// none.
template <class T>
T at(const std::vector<T>& v, size_t i, T none) {
  return i < v.size() ? v[i] : none;
}

// Turns the target text into one index into the vertex colour arrays. If the mask has several
// bits, the lowest wins: 6 (bits 1 and 2) gives 1. No known bit gives -1.
int singleTarget(const char* text) {
  int mask = geom::colorTargets(text);
  for (int t = 0; t < kTargetCount; ++t)
    if (mask & (1 << t)) return t;
  return -1;
}

// Zero stands for a frame kind that has no letter here; the caller skips such entries.
char subKind(int frameKind) {
  switch (static_cast<FrameKind>(frameKind)) {
    case FrameKind::Face: return 'f';
    case FrameKind::Vertex: return 'v';
    case FrameKind::Edge: return 'e';
    case FrameKind::Region: return 'r';
    default: return 0;
  }
}

}  // namespace

extern "C" {

void ZC_MShow_Vertex_Color_Types(ZC_KEY key, const char* target, int first, int count,
                                 char* types) ZC_GUARDED {
  const char* routine = "ZC_MShow_Vertex_Color_Types";
  int t = singleTarget(target);
  // The target is checked before the key, so t is a valid array index by the time it is used
  // below.
  if (t < 0) return report(specific::kBadOptionText, "no colour target named", routine);
  ShellData* s = rangeOf(key, first, count, points, "vertex", routine);
  if (!s || !types) return;
  const std::vector<uint8_t>& kind = s->extras().vertexColors[t].kind;  // once, not per vertex
  for (int i = 0; i < count; ++i) types[i] = static_cast<char>(at<uint8_t>(kind, first + i, 0));
} ZC_FAILS()

void ZC_MShow_Face_Color_Types(ZC_KEY key, int first, int count, char* types) ZC_GUARDED {
  ShellData* s = rangeOf(key, first, count, faces, "face", "ZC_MShow_Face_Color_Types");
  if (!s || !types) return;
  const std::vector<uint8_t>& kind = s->extras().faceColors.kind;
  for (int i = 0; i < count; ++i) types[i] = static_cast<char>(at<uint8_t>(kind, first + i, 0));
} ZC_FAILS()

void ZC_MShow_Face_Colors_By_Value(ZC_KEY key, int first, int count, float* values) ZC_GUARDED {
  // Faces without a colour by value read as 0, 0, 0, the same as black; ZC_MShow_Face_Color_Types
  // tells the two apart.
  ShellData* s = rangeOf(key, first, count, faces, "face", "ZC_MShow_Face_Colors_By_Value");
  if (!s || !values) return;
  const ColorArray& c = s->extras().faceColors;
  for (int i = 0; i < count; ++i) {
    size_t f = size_t(first) + i;
    // The kind entry guards the read of rgb, which has no bounds check of its own: a face marked
    // kValue must have its three floats stored at 3 * f.
    bool set = at<uint8_t>(c.kind, f, 0) == ColorArray::kValue;
    for (int k = 0; k < 3; ++k) values[3 * i + k] = set ? c.rgb[3 * f + k] : 0.f;
  }
} ZC_FAILS()

void ZC_MShow_Face_Normals(ZC_KEY key, int first, int count, float* normals) ZC_GUARDED {
  ShellData* s = rangeOf(key, first, count, faces, "face", "ZC_MShow_Face_Normals");
  if (!s || !normals) return;
  const ShellExtras& x = s->extras();
  for (int i = 0; i < count; ++i) {
    size_t f = size_t(first) + i;
    // The flag plays the part that kind plays for colours: faceNormals is read without a bounds
    // check, so a set flag requires three floats for that face. Unset faces give a zero vector.
    bool set = at<uint8_t>(x.faceNormalSet, f, 0) != 0;
    for (int k = 0; k < 3; ++k) normals[3 * i + k] = set ? x.faceNormals[3 * f + k] : 0.f;
  }
} ZC_FAILS()

void ZC_MShow_Face_Regions(ZC_KEY key, int first, int count, int* regions) ZC_GUARDED {
  ShellData* s = rangeOf(key, first, count, faces, "face", "ZC_MShow_Face_Regions");
  if (!s || !regions) return;
  const std::vector<int>& region = s->extras().faceRegion;
  // A face beyond the stored array reads as region 0.
  for (int i = 0; i < count; ++i) regions[i] = at<int>(region, size_t(first) + i, 0);
} ZC_FAILS()

void ZC_MShow_Vertex_Visibilities(ZC_KEY key, int first, int count, char* settings) ZC_GUARDED {
  ShellData* s = rangeOf(key, first, count, points, "vertex", "ZC_MShow_Vertex_Visibilities");
  if (!s || !settings) return;
  const std::vector<int8_t>& visible = s->extras().vertexVisible;
  // -1 means no setting of its own, as distinct from an explicit 0; a vertex past the end of the
  // array gets it too.
  for (int i = 0; i < count; ++i) settings[i] = static_cast<char>(at<int8_t>(visible, size_t(first) + i, -1));
} ZC_FAILS()

void ZC_MShow_Face_Visibilities(ZC_KEY key, int first, int count, char* settings) ZC_GUARDED {
  ShellData* s = rangeOf(key, first, count, faces, "face", "ZC_MShow_Face_Visibilities");
  if (!s || !settings) return;
  const std::vector<int8_t>& visible = s->extras().faceVisible;
  for (int i = 0; i < count; ++i) settings[i] = static_cast<char>(at<int8_t>(visible, size_t(first) + i, -1));
} ZC_FAILS()

void ZC_MShow_Edge_Visibilities(ZC_KEY key, int* count, int* v1, int* v2, char* settings) ZC_GUARDED {
  ShellData* s = geom::findShellData(key, "ZC_MShow_Edge_Visibilities");
  // The count is written even when the lookup fails, and does not depend on the arrays. A caller
  // can first pass null arrays to learn the size, then call again with buffers for that many
  // edges.
  if (count) *count = s ? static_cast<int>(s->extras().edgeVisible.size()) : 0;
  if (!s) return;
  size_t i = 0;
  // All three outputs share the index i, so entry i of each describes the same edge, in the
  // container's own order.
  for (const auto& [edge, on] : s->extras().edgeVisible) {
    if (v1) v1[i] = edge.first;
    if (v2) v2[i] = edge.second;
    if (settings) settings[i] = on ? 1 : 0;
    ++i;
  }
} ZC_FAILS()

void ZC_Show_Subitem_Attributes(ZC_KEY key, int* count, char* kinds, int* a, int* b) ZC_GUARDED {
  Item* item = geom::find(key, "ZC_Show_Subitem_Attributes");
  int n = 0;
  if (item && item->attrs)
    for (const SubElementAttrs& sub : item->attrs->Rare().subElements) {
      char kind = subKind(sub.kind);
      // Skipped entries do not advance n, so the arrays stay packed and the count equals what was
      // written. Passing null arrays runs the same filter and gives the size to allocate.
      if (sub.Empty() || !kind) continue;
      if (kinds) kinds[n] = kind;
      if (a) a[n] = sub.a;
      if (b) b[n] = sub.b;
      ++n;
    }
  if (count) *count = n;
} ZC_FAILS()

void ZC_Show_LOD_Levels(ZC_KEY key, int* count, int* levels) ZC_GUARDED {
  const char* routine = "ZC_Show_LOD_Levels";
  Item* item = geom::find(key, routine);
  ShellItem* shell = item ? asShell(item) : nullptr;
  // Only a live key of another kind is reported here; for a null item the lookup has already had
  // the routine name.
  if (item && !shell) report(specific::kWrongKind, "key is not a shell", routine);
  int n = 0;
  if (shell)
    for (const auto& [level, container] : shell->lods()) {
      // A level without a container is neither listed nor counted: levels 1, 2, 3 with 2 empty
      // give the list 1, 3 and a count of 2.
      if (!container) continue;
      if (levels) levels[n] = level;
      ++n;
    }
  if (count) *count = n;
} ZC_FAILS()

}  // extern "C"
