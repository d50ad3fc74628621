#pragma once
// ZOpCreateNurbs3D: creates a NURBS surface at the camera target (or takes up the one selected) and
// lets the user drag its control points. Peers follow through "Z_INSERT_NURBS",
// "Z_MODIFY_CONTROL_POINT" and "Z_FINISH_NURBS_EDITING", which name surfaces by the idents of the
// view's shared-key table. Replays read peer text: they parse a bounded copy, require every field
// and change nothing when it does not parse.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../operators/ZNurbsSurface.h"

class Z_API ZOpCreateNurbs3D : public ZBaseOperator {
 public:
  ZOpCreateNurbs3D(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // Hides the control points, makes the surface selectable again and tells the peers.
  ~ZOpCreateNurbs3D() override;
  ZOpCreateNurbs3D(const ZOpCreateNurbs3D&) = delete;
  ZOpCreateNurbs3D& operator=(const ZOpCreateNurbs3D&) = delete;

  // Picks the control point under the pointer. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // Moves the picked control point, keeping its depth on the screen.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 3 when a press started; 1 otherwise.
  int OnLButtonUp(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpCreateNurbs3D"; }

  long GetSurfaceKey() const { return m_SurfaceKey; }
  ZNurbsSurface* GetSurface() const { return m_pSurface; }
  static int GetSelectedIndex() { return s_SelectedIndex; }

  static long InsertNurbs(ZBaseView* view, ZNurbsSurface* surface, bool emit_message);
  static void EmitModifyControlPointMessage(ZBaseView* view, long key, int index, float x, float y, float z);
  static void EmitFinishNurbsEditing(ZBaseView* view, long key, bool emit_message);
  // text: the message's arguments (what follows its name and blank).
  static void InsertNurbsFromMessage(const char* text, unsigned int length, ZBaseView* view);
  static void ModifyControlPointFromMessage(const char* text, unsigned int length, ZBaseView* view);
  static void FinishNurbsEditingFromMessage(const char* text, unsigned int length, ZBaseView* view);

 private:
  long m_SurfaceKey;
  ZNurbsSurface* m_pSurface;
  // Shared by every instance, as peers and hosts expect one picked point at a time.
  static int s_SelectedIndex;
};
