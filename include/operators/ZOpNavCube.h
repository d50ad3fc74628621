#pragma once
// ZOpNavCube: builds the navigation cube, a translucent box around the scene with an arrow on each
// side, in the segment "navcube" of the view's scene; a click on an arrow turns the camera to that
// standard view. The view keeps the cube turned with the camera while the operator lives.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class Z_API ZOpNavCube : public ZBaseOperator {
 public:
  ZOpNavCube(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A copy shares the cube; only the operator that built it deletes it.
  ZOpNavCube(const ZOpNavCube& other);
  ZOpNavCube& operator=(const ZOpNavCube& other);
  // Clears the view's cube flag and deletes the cube segment it built (when still there).
  ~ZOpNavCube() override;

  // Selects under the click; an arrow sets its view mode. Returns 3 in every case.
  int OnLButtonDown(ZEventInfo& e) override;
  // A new cube operator: it builds the cube again in the same segment.
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpNavCube"; }

  long GetNavCubeKey() const { return m_NavCubeKey; }
  // The view mode of an arrow segment's name ("back" 1 … "left" 6), 0 for anything else.
  static int ViewModeOfArrow(const char* name);

 private:
  long m_NavCubeKey;
  bool m_bOwnsCube;
};
