#pragma once
// ZOpCameraManipulate: one operator that orbits, pans and zooms through its sub-operators. The
// view keeps one for drags on its axis triad.
#include "core/ZBaseOperator.h"
#include "foundation/ZExport.h"

class Z_API ZOpCameraManipulate : public ZBaseOperator {
 public:
  ZOpCameraManipulate(ZBaseView* view, int repeat = 0, int capture = 1, ZBaseOperator* orbit = nullptr,
                      ZBaseOperator* pan = nullptr, ZBaseOperator* zoom = nullptr,
                      ZBaseOperator* relativeOrbit = nullptr, bool mouseWheelZoom = false);
  ZOpCameraManipulate(const ZOpCameraManipulate&) = delete;
  ZOpCameraManipulate& operator=(const ZOpCameraManipulate&) = delete;
  // Deletes the sub-operators it holds.
  ~ZOpCameraManipulate() override;
  const char* GetName() override { return "Z_OpCameraManipulate"; }

  ZBaseOperator* GetOrbitOperator() const { return m_pOrbit; }
  ZBaseOperator* GetPanOperator() const { return m_pPan; }
  ZBaseOperator* GetZoomOperator() const { return m_pZoom; }
  ZBaseOperator* GetRelativeOrbitOperator() const { return m_pRelativeOrbit; }

 private:
  ZBaseOperator* m_pOrbit;
  ZBaseOperator* m_pPan;
  ZBaseOperator* m_pZoom;
  ZBaseOperator* m_pRelativeOrbit;
  bool m_bMouseWheelZoom;
};
