/*
 * Lets the user choose an edge of a shell with Control and Shift held and then attaches a
 * manipulator to it. Each mouse move without a button picks what lies under the cursor, works out
 * the edge and draws a temporary highlight in the scene's "edgevertex" segment. The edge's end
 * points and segment are remembered in the shell's local coordinates. A press then arms the
 * action, and the release builds the manipulator at the edge's midpoint with a rotation handle
 * along the edge. Highlight and press flags link these steps, so a release without both does
 * nothing.
 */
#include "markup/ZEdgeVertexSelectionObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/ZUtilityGeomHandle.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

constexpr int kPriority = 110;
constexpr unsigned kControl = 0x2, kShift = 0x4, kButtons = 0x10 | 0x20 | 0x40;

// The hover test needs both keys and no button: flags 0x6 pass, 0x16 do not. keysHeld ignores the
// buttons and accepts both, as a click handler may see a button bit set.
bool gesture(unsigned flags) { return (flags & kControl) && (flags & kShift) && !(flags & kButtons); }
bool keysHeld(unsigned flags) { return (flags & kControl) && (flags & kShift); }

// The count of 1 means that just the segment itself is used as the path; the -1 behind it is not
// counted.
void netMatrix(long segment, float* m) {
  const ZC_KEY path[2] = {segment, -1};
  ZC_PShow_Net_Modelling_Matrix(1, path, m);
}

}  // namespace

// Listens from the start if there is a view. m_bRegistered records this, so that unregistering
// happens just where registering did.
ZEdgeVertexSelectionObject::ZEdgeVertexSelectionObject(ZBaseView* view)
    : m_EdgeStart{0, 0, 0},
      m_EdgeEnd{0, 0, 0},
      m_Segment(-1),
      m_pView(view),
      m_bHighlighted(false),
      m_bPressed(false),
      m_bRegistered(false) {
  if (view) {
    view->GetEventManager()->RegisterHandler(this, ZMouseListener::GetType(), kPriority);
    m_bRegistered = true;
  }
}

// The copy takes over the selection state but is not registered, so it gets no mouse events and
// its destructor leaves the event manager alone.
ZEdgeVertexSelectionObject::ZEdgeVertexSelectionObject(const ZEdgeVertexSelectionObject& other)
    : ZObject(other), ZMouseListener(), m_Segment(other.m_Segment), m_pView(other.m_pView),
      m_bHighlighted(other.m_bHighlighted), m_bPressed(other.m_bPressed), m_bRegistered(false) {
  std::memcpy(m_EdgeStart, other.m_EdgeStart, sizeof m_EdgeStart);
  std::memcpy(m_EdgeEnd, other.m_EdgeEnd, sizeof m_EdgeEnd);
  SetRequestedPriority(other.GetRequestedPriority());
}

ZEdgeVertexSelectionObject& ZEdgeVertexSelectionObject::operator=(const ZEdgeVertexSelectionObject& other) {
  if (this == &other) return *this;
  // Must come before m_pView is replaced, because the registration belongs to the old view. The
  // object stays unregistered after the assignment.
  if (m_bRegistered) m_pView->GetEventManager()->UnRegisterHandler(this, ZMouseListener::GetType());
  m_bRegistered = false;
  std::memcpy(m_EdgeStart, other.m_EdgeStart, sizeof m_EdgeStart);
  std::memcpy(m_EdgeEnd, other.m_EdgeEnd, sizeof m_EdgeEnd);
  m_Segment = other.m_Segment;
  m_pView = other.m_pView;
  m_bHighlighted = other.m_bHighlighted;
  m_bPressed = other.m_bPressed;
  SetRequestedPriority(other.GetRequestedPriority());
  return *this;
}

ZEdgeVertexSelectionObject::~ZEdgeVertexSelectionObject() {
  if (m_bRegistered) m_pView->GetEventManager()->UnRegisterHandler(this, ZMouseListener::GetType());
}

// Empties the highlight segment, including what IncludeEntity put below it, and leaves the segment
// itself in place for reuse.
void ZEdgeVertexSelectionObject::flushHighlight() {
  zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
  ZC_Open_Segment("edgevertex");
  ZC_Flush_Contents(".", "everything");
  ZC_Close_Segment();
}

// Draws the perimeter edges of the hit segment by including it a second time under the highlight.
void ZEdgeVertexSelectionObject::IncludeEntity(ZBaseView* view, long key) {
  float m[16];
  ZC_KEY owner = -1;
  // The matrix is taken from the owner and not from the key, since the included segment brings its
  // own matrix along; using the key's net matrix would apply that one twice. Without an owner,
  // identity is used.
  ZC_Show_Owner_By_Key(key, &owner);
  if (owner != -1)
    netMatrix(owner, m);
  else
    ZC_Compute_Identity_Matrix(m);
  zv_detail::ZOpenKey scene(view->GetSceneKey());
  ZC_Open_Segment("edgevertex");
  ZC_Open_Segment("osel_temp");
  ZC_Flush_Contents(".", "everything");
  ZC_Set_Visibility("faces = off, edges = (perimeters=on), lines = off, markers = off");
  ZC_Set_Color("edges = black");
  // Keeps colours set inside the included segment from replacing the black above.
  ZC_Set_Rendering_Options("attribute lock = color");
  ZC_Set_Edge_Weight(1);
  // Keeps the highlight from being picked by the next mouse move.
  ZC_Set_Selectability("everything = off");
  float identity[16];
  ZC_Compute_Identity_Matrix(identity);
  ZC_Set_Modelling_Matrix(identity);
  ZC_Open_Segment("tempdata");
  ZC_Open_Segment("");
  ZC_Set_Modelling_Matrix(m);
  ZC_Open_Segment("temp");
  ZC_Include_Segment_By_Key(key);
  ZC_Close_Segment();
  // The second include is dashed and pushed to the front of the depth range, so edges behind other
  // geometry show as dashes.
  ZC_Open_Segment("temp2");
  ZC_Set_Edge_Pattern("- -");
  ZC_Set_Rendering_Options("depth range=(0,0.1)");
  ZC_Include_Segment_By_Key(key);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// Returns 0 when the gesture is off and there is no highlight to remove, and 999 in the other
// cases. Each exit before the edge is fully checked leaves m_bHighlighted false, so a following
// click has no effect.
int ZEdgeVertexSelectionObject::OnMouseMove(ZEventInfo& e) {
  if (!gesture(e.GetFlags())) {
    if (!m_bHighlighted) return 0;
    // Reached once after the keys are released or a button goes down. Moving with a button held
    // thus also drops the highlight, and the later release does nothing.
    flushHighlight();
    m_pView->Update();
    m_bHighlighted = false;
    return 999;
  }
  m_bHighlighted = false;
  m_bPressed = false;
  {
    zv_detail::ZOpenKey overwrite(m_pView->GetOverwriteKey());
    ZC_Set_Heuristics("related selection limit = 1");
  }
  int hits = 0;
  {
    const ZPoint& at = e.GetMouseWindowPos();
    // Lives just for this block, so it covers the pick and nothing after it.
    zutility::EntityLevel level(m_pView);
    zv_detail::ZOpenKey viewSegment(m_pView->GetViewKey());
    hits = ZC_Compute_Selection(".", "./scene/overwrite", "v", at.x, at.y);
  }
  if (hits <= 0) {
    flushHighlight();
    m_pView->Update();
    return 999;
  }
  ZC_KEY element = -1;
  int vertex = -1, second = -1, face = -1;
  ZC_Show_Selection_Element(&element, &vertex, &second, &face);
  char type[64] = "";
  ZC_Show_Key_Type(element, type);
  long item = element;
  // Changes item in place to get from an included element to the one whose segment is wanted; the
  // shell queries below keep using the picked element.
  ZUtility::UnwindIncludes(item);
  const long segment = ZUtility::GrabSegment(item);

  // The pick's offsets come from the graphics system but the shell may have changed since: each is
  // checked against what the shell holds now, and anything out of range counts as no shell. Only the
  // hit face and its points are read: copying a large shell on every move would cost more than the pick.
  int pointCount = 0, faceCount = 0;
  const bool isShell = std::strcmp(type, "shell") == 0;
  if (isShell) {
    int faceListLength = 0;
    ZC_Show_Shell_Size(element, &pointCount, &faceListLength);
    ZC_Show_Shell_Face_Count(element, &faceCount);
  }
  // Shared exit for hits that cannot give an edge.
  auto notShell = [this] {
    m_pView->Update();
    return 999;
  };
  if (!isShell || vertex < 0 || vertex >= pointCount || face < 0 || face >= faceCount) return notShell();
  int count = 0;
  // The first call has no buffer and asks for the number of points; the second fills a vector of
  // that size.
  ZC_Show_Shell_Face(element, face, &count, nullptr);
  if (count < 2) return notShell();
  std::vector<int> loop(static_cast<size_t>(count));
  ZC_Show_Shell_Face(element, face, &count, loop.data());
  // Room for one extra point: a four-sided face takes 5 * 3 floats.
  std::vector<float> outline(static_cast<size_t>(count + 1) * 3);
  for (int i = 0; i < count; ++i) {
    if (loop[i] < 0 || loop[i] >= pointCount) return notShell();
    ZC_Show_Partial_Shell(element, loop[i], 1, &outline[static_cast<size_t>(i) * 3]);
  }
  std::copy_n(outline.begin(), 3, outline.end() - 3);  // closed by repeating the first point
  float m[16];
  netMatrix(segment, m);
  if (second == -1) {
    // A hit inside the face names no edge: take the face's edge nearest to the hit.
    float window[3], world[3], local[3], inverse[16];
    ZC_Show_Selection_Position(&window[0], &window[1], &window[2], &world[0], &world[1], &world[2]);
    // A matrix that cannot be inverted, such as one with a zero scale, offers no way back to local
    // coordinates.
    if (!ZC_Compute_Matrix_Inverse(m, inverse)) return notShell();
    // The outline is in the shell's coordinates, so the hit has to be brought there before
    // distances are compared.
    ZC_Compute_Transformed_Points(1, world, inverse, local);
    double best = -1;
    for (int i = 0; i < count; ++i) {
      const int a = loop[i], b = loop[(i + 1) % count];
      const float* pa = &outline[static_cast<size_t>(i) * 3];
      const float* pb = &outline[static_cast<size_t>(i + 1) * 3];
      double ab[3], ap[3], dot = 0, len2 = 0;
      for (int k = 0; k < 3; ++k) {
        ab[k] = double(pb[k]) - pa[k];
        ap[k] = double(local[k]) - pa[k];
        dot += ab[k] * ap[k];
        len2 += ab[k] * ab[k];
      }
      // Position of the closest point along the edge, limited to its ends. For an edge from
      // (0,0,0) to (4,0,0) and a hit at (1,1,0), dot is 4 and len2 is 16, so t is 0.25 and the
      // squared distance is 1. A zero-length edge gives 0 instead of dividing by zero.
      const double t = len2 > 0 ? std::fmin(1.0, std::fmax(0.0, dot / len2)) : 0;
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
      // A negative best means no edge so far; on a tie the earlier edge stays.
      if (best < 0 || d2 < best) {
        best = d2;
        // The end nearer to the hit becomes the start of the edge.
        vertex = t <= 0.5 ? a : b;
        second = t <= 0.5 ? b : a;
      }
    }
  }
  // A second vertex supplied by the pick has not been checked yet, unlike the first one.
  if (second < 0 || second >= pointCount) return notShell();

  // Stored untransformed, because the release handler passes the midpoint on together with
  // m_Segment.
  ZC_Show_Partial_Shell(element, vertex, 1, m_EdgeStart);
  ZC_Show_Partial_Shell(element, second, 1, m_EdgeEnd);
  m_Segment = segment;
  m_bHighlighted = true;

  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Open_Segment("edgevertex");
    // Clears the previous highlight before IncludeEntity adds to the same segment; the other way
    // round the new content would be erased.
    ZC_Flush_Contents(".", "everything");
    ZC_Set_Visibility("markers = on, lines = on");
    ZC_Set_Line_Weight(2);
    ZC_Set_Marker_Size(0.5f);
    ZC_Close_Segment();
  }
  IncludeEntity(m_pView, segment);
  // Overwrites the local outline with world coordinates, so it has to follow the nearest-edge
  // search.
  ZC_Compute_Transformed_Points(count + 1, outline.data(), m, outline.data());
  float edge[6];
  ZC_Compute_Transformed_Points(1, m_EdgeStart, m, &edge[0]);
  ZC_Compute_Transformed_Points(1, m_EdgeEnd, m, &edge[3]);
  {
    zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
    ZC_Open_Segment("edgevertex");
    ZC_Open_Segment("");
    ZC_Set_Rendering_Options("depth range=(0,0.1)");
    ZC_Insert_Polyline(count + 1, outline.data());
    ZC_Insert_Marker(edge[0], edge[1], edge[2]);
    ZC_Insert_Marker(edge[3], edge[4], edge[5]);
    ZC_Insert_Line(edge[0], edge[1], edge[2], edge[3], edge[4], edge[5]);
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  m_pView->Update();
  return 999;
}

// Just arms the action and returns 0; the work waits for the release.
int ZEdgeVertexSelectionObject::OnLButtonDown(ZEventInfo& e) {
  if (m_bHighlighted && keysHeld(e.GetFlags())) m_bPressed = true;
  return 0;
}

// Needs a highlight, both keys and a press seen earlier. The press flag is cleared on either path,
// so one press cannot serve two releases.
int ZEdgeVertexSelectionObject::OnLButtonUp(ZEventInfo& e) {
  if (!m_bHighlighted || !keysHeld(e.GetFlags()) || !m_bPressed) {
    m_bPressed = false;
    return 0;
  }
  m_bPressed = false;
  // Existing handles on the enclosing object are removed before new ones are set up.
  const long object = ZObjectManager::FindZObjectSegment(m_Segment);
  if (object != -1 && ZUtility::IsSegmentKey(object)) {
    zv_detail::ZOpenKey open(object);
    ZUtilityGeomHandle::ClearAllHandles(nullptr);
  }
  // Halfway between the ends, in local coordinates: (0,0,0) and (4,0,0) give (2,0,0).
  ZPoint centre((m_EdgeStart[0] + m_EdgeEnd[0]) / 2, (m_EdgeStart[1] + m_EdgeEnd[1]) / 2,
                (m_EdgeStart[2] + m_EdgeEnd[2]) / 2);
  // The segment was remembered during an earlier move and may be gone by now, so its key is tested
  // before use.
  const long geom = ZUtility::IsSegmentKey(m_Segment)
                        ? ZUtilityGeomHandle::SetupManipulator(m_Segment, m_pView, &centre, false, false, false,
                                                               true, false, true)
                        : -1;
  if (geom != -1) {
    ZPoint d(m_EdgeEnd[0] - m_EdgeStart[0], m_EdgeEnd[1] - m_EdgeStart[1], m_EdgeEnd[2] - m_EdgeStart[2]);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Scales the direction to length 1, so handle sizes do not depend on the edge's length. A
    // zero-length edge keeps its zero vector.
    if (length > 0) d = ZPoint(d.x / length, d.y / length, d.z / length);
    zv_detail::ZOpenKey open(geom);
    ZC_Open_Segment("lines");
    // A short red line along the edge direction, 0.1 long and centred on the origin of the
    // manipulator's segment.
    ZC_Insert_Line(-0.05f * d.x, -0.05f * d.y, -0.05f * d.z, 0.05f * d.x, 0.05f * d.y, 0.05f * d.z);
    ZC_Set_Line_Weight(3);
    ZC_Set_Color("lines = red");
    ZC_Set_Rendering_Options("depth range=(0,1.0)");
    ZC_Set_Visibility("lines = on");
    ZC_Close_Segment();
    ZUtilityGeomHandle handle;
    const ZPoint at(0.005f * d.x, 0.005f * d.y, 0.005f * d.z);
    const long key = handle.Insert(at, false, 4);
    // The axis is given by two points one unit apart: direction (1,0,0) gives (0.005,0,0) and
    // (1.005,0,0).
    handle.ConstrainToRotationVector(key, at, ZPoint(at.x + d.x, at.y + d.y, at.z + d.z), nullptr);
  }
  // Runs even if no manipulator was made, so a new move is needed before the next click can act.
  flushHighlight();
  m_pView->Update();
  m_bHighlighted = false;
  return 999;
}
