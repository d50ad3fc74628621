/*
 * Turns one selected segment about the centre of its bounding box as if a ball around it were
 * rolled by the mouse. The press fixes the centre, the ball's radius and the segment that carries
 * a temporary wireframe box, and the moves depend on these. Each move turns the last two points on
 * the ball into an axis and an angle, converts the axis to the segment's coordinates and puts the
 * rotation before its matrix. The release removes the box and brings back what was suspended for
 * the drag. A double click wraps a press and a release around restoring the oldest placement.
 */
#include "operators/ZOpObjectRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZUndoManager.h"
#include "foundation/detail/ZOpenSegment.h"
#include "operators/detail/ZObjectDragEffects.h"
#include "operators/detail/ZOldestPlacement.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

float lengthOf(const ZPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Converts the points from one space to another in the scratch segment "dummy" of the scene,
// carrying the given net matrix.
void convertInDummy(long scene, const float* matrix, const char* from, const char* to, int count, const ZPoint* in,
                    ZPoint* out) {
  // The matrix makes "object" in the scratch segment mean the coordinates of the segment it was
  // taken from, without touching that segment.
  zv_detail::ZOpenKey open(scene);
  ZC_Open_Segment("dummy");
  ZC_Set_Modelling_Matrix(matrix);
  for (int i = 0; i < count; ++i) ZC_Compute_Coordinates(".", from, &in[i].x, to, &out[i].x);
  ZC_Close_Segment();
}

}  // namespace

ZOpObjectRotate::ZOpObjectRotate(ZBaseView* view, int repeat, int capture)
    : ZBaseOperator(view, repeat, capture),
      m_Radius(0),
      m_bSelectedOnPress(false),
      m_bUndoRecorded(false),
      m_BoxSegment(-1) {}

ZOpObjectRotate::~ZOpObjectRotate() {
  // Only an unfinished drag has anything to put back; after a release m_bOpStarted is false.
  if (!m_pView || !m_bOpStarted) return;
  endSegmentSetup();
  zoperators::RestoreDragCutGeometry(m_pView, m_SavedCutGeometryVisibility);
  if (zoperators::RestoreDragShadows(m_pView, m_SavedShadowMode)) zoperators::RegenerateDerivedGeometry(m_pView);
}

ZBaseOperator* ZOpObjectRotate::Clone() { return new ZOpObjectRotate(m_pView, 0, 1); }

// Gives -1 for no selection, for several items and for single geometry, which leaves the drag
// without effect.
long ZOpObjectRotate::rotatedSegment() {
  ZSelectionSet* set = m_pView->GetSelection();
  if (!set || set->GetSize() != 1) return -1;
  const long key = set->GetAt(0);
  return ZUtility::IsSegmentKey(key) ? ownerOutsideGrids(key) : -1;
}

long ZOpObjectRotate::ownerOutsideGrids(long key) {
  // Climbs from special keys to the first ordinary owner. The depth limit ends the walk even if
  // the owners never lead out.
  for (int depth = 0; depth < 4096 && key != -1 && IsSpecialKey(key); ++depth) {
    long owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    key = owner;
  }
  return key;
}

ZPoint ZOpObjectRotate::trackball(const ZPoint& q) const {
  // A radius of zero is replaced by 1 to avoid a division by zero.
  const float r = m_Radius > 0 ? m_Radius : 1;
  const float x = (q.x - m_CentreViewpoint.x) / r, y = (q.y - m_CentreViewpoint.y) / r;
  const float d = std::sqrt(x * x + y * y);
  // Both cases give a vector of length 1, which the angle calculation needs. With radius 10, an
  // offset of (6, 0) gives (0.6, 0, -0.8), while (20, 0) lies outside the ball and is pulled to
  // its rim at (1, 0, 0).
  if (d <= 1) return ZPoint(x, y, -std::sqrt(1 - d * d));
  return ZPoint(x / d, y / d, 0);
}

void ZOpObjectRotate::endSegmentSetup() {
  // The stored key doubles as the "box is up" flag, so a second call does nothing.
  if (m_BoxSegment == -1) return;
  if (ZUtility::IsSegmentKey(m_BoxSegment)) {
    zv_detail::ZOpenKey open(m_BoxSegment);
    if (ZUtility::ShowOneHeuristic("quick moves")) ZC_UnSet_One_Heuristic("quick moves");
    if (ZC_QShow_Existence("bbox", "self") > 0) ZC_Delete_Segment("bbox");
    // The box counted towards the segment's extent, so the bounding volume is computed again once
    // it is gone.
    ZC_Control_Update(".", "compute bounding volume");
  }
  m_BoxSegment = -1;
}

int ZOpObjectRotate::OnLButtonDown(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDown(e);
  ZSelectionSet* set = m_pView->GetSelection();
  // A second press without a release keeps what the first one saved.
  if (!m_bOpStarted) {
    m_bOpStarted = true;
    // With nothing selected, the press picks what is under the cursor and notes this, so the
    // release can clear the selection again.
    if (set && set->GetSize() == 0) {
      ZUtility::SmartSelectUnderCursor(m_pView, e.GetMouseWindowPos().x, e.GetMouseWindowPos().y, true, false);
      m_pView->ForceUpdate();
      m_bSelectedOnPress = true;
    }
    zoperators::SuspendDragEffects(m_pView, m_SavedShadowMode, m_SavedCutGeometryVisibility);
  }
  m_ptNew = e.GetMouseViewpointPos();
  if (set)
    for (int i = 0; i < set->GetSize(); ++i) set->DeInstance(i);

  const long segment = rotatedSegment();
  // A second press keeps the first box, centre and radius while the box still stands.
  if (segment != -1 && m_BoxSegment == -1) {
    zv_detail::ZOpenKey open(segment);
    if (zoperators::DragWantsSpriting(m_pView)) zoperators::SetDragSpriting();
    ZC_Set_Rendering_Options("simple shadow=auto");
    ZPoint lo, hi;
    char options[4096] = "";
    ZC_Show_System_Options(options);
    // Computes the box when stored volumes are switched off or this segment has none. This happens
    // before "bbox" is created, so the wireframe does not enlarge its own measurement.
    if (std::strstr(options, "no bounding volumes") || !ZC_Show_Bounding_Cuboid(&lo.x, &hi.x))
      ZC_Compute_Circumcuboid(".", &lo.x, &hi.x);
    m_Centre = ZPoint((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    ZC_Open_Segment("bbox");
    ZC_Set_Line_Weight(2.0f);
    ZC_Set_Color("lines=yellow");
    // Keeps the helper box from being picked in place of the geometry.
    ZC_Set_Selectability("off");
    ZC_Set_Rendering_Options("attribute lock = (visibility, color)");
    ZC_Set_Visibility("faces = off, markers = off, lights = off, cutting planes = off, edges = off, lines = on");
    ZUtility::InsertWireframeBox(&lo, &hi);
    ZC_Close_Segment();
    m_BoxSegment = segment;

    float net[16];
    ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
    m_Radius = lengthOf(hi - m_Centre);
    float width = 0, height = 0;
    {
      zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
      ZC_PShow_Net_Camera_Field(0, nullptr, &width, &height);
    }
    // Keeps the ball usable at any zoom: with a field 20 wide the radius stays between 2 and 10,
    // so a half diagonal of 15 becomes 10 and one of 0.5 becomes 2.
    m_Radius = std::min(std::max(m_Radius, 0.1f * width), 0.5f * width);
    convertInDummy(m_pView->GetSceneKey(), net, "object", "world", 1, &m_Centre, &m_CentreWorld);
    convertInDummy(m_pView->GetSceneKey(), net, "object", "viewpoint", 1, &m_Centre, &m_CentreViewpoint);
  }
  // From here on both points are unit vectors on the ball, no longer mouse positions.
  m_ptFirst = m_ptNew = trackball(m_ptNew);
  m_pView->Update();
  return 0;
}

int ZOpObjectRotate::OnLButtonDownAndMove(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonDownAndMove(e);
  m_ptNew = e.GetMouseViewpointPos();
  const long segment = rotatedSegment();
  if (segment != -1) {
    const ZPoint t = trackball(m_ptNew);
    m_ptNew = t;
    ZPoint axis;
    ZC_Compute_Cross_Product(&m_ptFirst.x, &t.x, &axis.x);
    const float s = lengthOf(axis);
    // For unit vectors the length of the cross product is the sine of the angle, so 0.5 means 30
    // degrees. Rounding can push it just above 1, where asin has no result, so 90 is used.
    const float angle = s > 1 ? 90.0f : std::asin(s) * 57.295784f;
    // Without movement the axis has length zero and could not be normalised.
    if (angle != 0) {
      axis = ZPoint(axis.x / s, axis.y / s, axis.z / s);
      float net[16];
      {
        zv_detail::ZOpenKey open(segment);
        ZC_PShow_Net_Modelling_Matrix(0, nullptr, net);
      }
      // A direction is converted as two points, the tip and the origin. Their difference cancels
      // any shift: if both land 5 further along x, (5, 0, 1) - (5, 0, 0) is still (0, 0, 1).
      const ZPoint ends[2] = {axis, ZPoint()};
      ZPoint object[2];
      convertInDummy(m_pView->GetSceneKey(), net, "viewpoint", "object", 2, ends, object);
      ZPoint local = object[0] - object[1];
      RotateSegmentLocally(segment, &local, angle);
    }
  }
  // Each move starts from the last one, so the small rotations add up in the matrix.
  m_ptFirst = m_ptNew;
  m_pView->SetGeometryChanged();
  m_pView->Update();
  return 0;
}

// Expects the axis in the object's own coordinates and turns about m_Centre. Segments and single
// geometry are opened and closed by different calls, so the choice is repeated at the end.
void ZOpObjectRotate::RotateSegmentLocally(long key, ZPoint* axis, float angleDegrees) {
  const bool segment = ZUtility::IsSegmentKey(key);
  if (segment)
    ZC_Open_Segment_By_Key(key);
  else
    ZC_Open_Geometry(key);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const bool had = ZC_Show_Existence("modelling matrix") > 0;
  if (had) {
    ZC_Show_Modelling_Matrix(m);
    ZC_UnSet_Modelling_Matrix();
  }
  // Recorded once per drag, before the first rotation, with identity standing for a segment that
  // had no matrix.
  if (segment && !m_bUndoRecorded) {
    m_bUndoRecorded = true;
    m_pView->GetUndoManager()->AddUndoItem(new ZUndoItemMatrix(m_pView, 1, &key, m));
  }
  // The centre is moved to the origin, the turn made and the centre moved back, then the old
  // matrix is appended. A centre of (2, 0, 0) goes to 0, stays there in the turn and returns to
  // (2, 0, 0), so the segment spins in place.
  ZC_Translate_Object(-m_Centre.x, -m_Centre.y, -m_Centre.z);
  ZC_Rotate_Object_Offaxis(axis->x, axis->y, axis->z, angleDegrees);
  ZC_Translate_Object(m_Centre.x, m_Centre.y, m_Centre.z);
  if (had) ZC_Append_Modelling_Matrix(m);
  if (segment)
    ZC_Close_Segment();
  else
    ZC_Close_Geometry();
}

int ZOpObjectRotate::OnLButtonUp(ZEventInfo& e) {
  if (!m_bOpStarted || !m_pView) return ZBaseOperator::OnLButtonUp(e);
  zoperators::RestoreDragCutGeometry(m_pView, m_SavedCutGeometryVisibility);
  m_pView->ForceUpdate();
  if (zoperators::RestoreDragShadows(m_pView, m_SavedShadowMode)) zoperators::RegenerateDerivedGeometry(m_pView);
  m_ptNew = e.GetMouseWindowPos();
  // The box goes from where the press put it, whatever the selection became meanwhile.
  endSegmentSetup();
  if (m_bSelectedOnPress) {
    if (ZSelectionSet* set = m_pView->GetSelection()) set->DeSelectAll();
    m_bSelectedOnPress = false;
  }
  m_bOpStarted = false;
  // Lets the next drag record its own undo item.
  m_bUndoRecorded = false;
  m_pView->SetGeometryChanged();
  m_pView->EmitSetModellingMatrixMessage();
  m_pView->Update();
  return 3;
}

int ZOpObjectRotate::OnLButtonDblClk(ZEventInfo& e) {
  if (!m_pView) return ZBaseOperator::OnLButtonDblClk(e);
  // Named by class, so an override in a derived class is not called here or for the release below.
  ZOpObjectRotate::OnLButtonDown(e);
  std::vector<long> keys;
  std::vector<float> current;
  if (ZSelectionSet* set = m_pView->GetSelection()) {
    for (int i = 0; i < set->GetSize(); ++i) {
      const long selected = set->GetAt(i);
      // Unlike the drag, this covers each selected segment, not just a single one.
      if (ZUtility::IsSegmentKey(selected)) zoperators::AddPlacedSegment(ownerOutsideGrids(selected), keys, current);
    }
  }
  zoperators::RestoreOldestPlacement(m_pView, keys, current);
  m_pView->ForceUpdate();
  return ZOpObjectRotate::OnLButtonUp(e);
}
