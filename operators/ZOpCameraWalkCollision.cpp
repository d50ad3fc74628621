// The walk operator's collision tests and floor following: a box shell around the camera (or swept
// along its latest move) selected against the scene, a ray down the up axis for the floor, and the
// step-height check between two steps on a floor.
#include <cmath>

#include "core/ZBaseView.h"
#include "operators/ZOpCameraWalk.h"
#include "operators/detail/ZCameraOperatorSupport.h"
#include "operators/detail/ZWalkSupport.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

using zv_operators::OpenKey;
using namespace zv_walk;

namespace {

class OpenPath {
 public:
  explicit OpenPath(const char* path) { ZC_Open_Segment(path); }
  ~OpenPath() { ZC_Close_Segment(); }
  OpenPath(const OpenPath&) = delete;
  OpenPath& operator=(const OpenPath&) = delete;
};

// The view's selection level at entity for a scope.
class EntitySelection {
 public:
  explicit EntitySelection(ZBaseView* view) : m_view(view), m_saved(view->GetViewSelectionLevel()) {
    view->SetViewSelectionLevel(0);
  }
  ~EntitySelection() { m_view->SetViewSelectionLevel(m_saved); }
  EntitySelection(const EntitySelection&) = delete;
  EntitySelection& operator=(const EntitySelection&) = delete;

 private:
  ZBaseView* m_view;
  ZViewSelectionLevel m_saved;
};

// Builds the collision box in "/tempbox" as its only content, in world coordinates, and returns how many
// items of the view's scene it touches. r is half the collision size; previous is where the move began.
int testBox(ZBaseView* view, const ZPoint& position, const ZPoint& previous, float r, bool inPlace) {
  const ZPoint move = position - previous;
  const float L = Length(move);
  ZPoint points[8];
  int faces[30];
  int pointCount = 0, faceLength = 0;
  {
    OpenPath tempbox("/tempbox");
    ZC_Flush_Contents(".", "everything");
    {
      OpenPath box("box");
      ZPoint low, high;
      if (inPlace) {
        low.Set(-r, -r, -r);
        high.Set(r, r, r);
      } else {
        low.Set(-r / 2, -r / 2 - L, -r / 2);
        high.Set(r / 2, r / 2, r / 2);
      }
      const long key = ZUtility::InsertBox(&low, &high);
      if (L > 1e-06f) {
        float matrix[16];
        if (inPlace)
          ZC_Compute_Identity_Matrix(matrix);
        else
          ZUtility::ComputeVectorToVectorRotationMatrix(matrix, ZPoint(0, -1, 0), move / L);
        ZC_Set_Modelling_Matrix(matrix);
      }
      const ZPoint at = inPlace ? position : previous;
      ZC_Translate_Object(at.x, at.y, at.z);
      ZC_Show_Shell_Size(key, &pointCount, &faceLength);
      if (pointCount != 8 || faceLength != 30) return 0;
      ZC_Show_Shell(key, &pointCount, &points[0].x, &faceLength, faces);
      float matrix[16];
      ZC_Show_Modelling_Matrix(matrix);
      ZC_Compute_Transformed_Points(8, &points[0].x, matrix, &points[0].x);
    }
    ZC_Flush_Contents(".", "everything");
    ZC_Insert_Shell(8, &points[0].x, faceLength, faces);
  }
  OpenKey open(view->GetViewKey());
  EntitySelection level(view);
  return ZC_Compute_Selection_By_Shell("v", "./scene/overwrite", 8, &points[0].x, faceLength, faces);
}

}  // namespace

void ZOpCameraWalk::AdjustCameraCollision(ZCamera& previous, bool inPlace) {
  if (!m_pView || !m_bCollision || leftShiftHeld()) return;
  ZCamera c;
  c.GetFromView(m_pView);
  ZPoint P = c.position;
  const ZPoint P0 = P, T = c.target;
  const float r = m_CollisionSize * 0.5f;
  for (int tries = 0;; ++tries) {
    const ZPoint move = P - previous.position;
    const float L = Length(move);
    if (testBox(m_pView, P, previous.position, r, inPlace) == 0) {
      if (tries > 0) {
        // Slid back along the move without turning.
        OpenKey scene(m_pView->GetSceneKey());
        const ZPoint target = T + (P - P0);
        ZC_Set_Camera_Position(P.x, P.y, P.z);
        ZC_Set_Camera_Target(target.x, target.y, target.z);
      }
      return;
    }
    // Without a move there is nothing to back off along: the camera goes back at once.
    if (inPlace || tries >= 3 || !(L > 1e-6f)) break;
    P = P - move / L * (L / 3);
  }
  m_bCollided = true;
  OpenKey scene(m_pView->GetSceneKey());
  previous.Set();
}

void ZOpCameraWalk::SnapToGround() {
  if (!m_pView || !m_bSnapToFloor || leftShiftHeld()) return;
  ZCamera c;
  c.GetFromView(m_pView);
  const ZPoint down = AxisVector(m_UpAxis) * -1.0f;
  int count = 0;
  OpenKey view(m_pView->GetViewKey());
  {
    EntitySelection level(m_pView);
    count = ZC_Compute_Selection_By_Ray("v", "./scene/overwrite", &c.position.x, &down.x);
  }
  if (count <= 0) {
    m_bOnFloor = false;
    return;
  }
  ZPoint hit, unused;
  ZC_Show_Selection_Position(&hit.x, &hit.y, &hit.z, &unused.x, &unused.y, &unused.z);
  const ZPoint offset = (c.position - hit) - c.up_vector * m_AvatarHeight;
  if (!Finite(offset)) return;
  OpenKey scene(m_pView->GetSceneKey());
  const ZPoint position = c.position - offset, target = c.target - offset;
  ZC_Set_Camera_Position(position.x, position.y, position.z);
  ZC_Set_Camera_Target(target.x, target.y, target.z);
  m_bOnFloor = true;
}

void ZOpCameraWalk::AdjustHeight(ZCamera& previous) {
  if (!m_pView || !m_bCollision || !m_bSnapToFloor) return;
  ZCamera c;
  c.GetFromView(m_pView);
  if (leftShiftHeld() || m_UpAxis < 0 || m_UpAxis > 2) return;
  const float rise = Component(c.position, m_UpAxis) - Component(previous.position, m_UpAxis);
  if ((rise > m_StepHeightUp || -rise > m_StepHeightDown) && m_bOnFloorBefore && m_bOnFloor) {
    OpenKey scene(m_pView->GetSceneKey());
    previous.Set();
    m_bCollided = true;
  }
}
