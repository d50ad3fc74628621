#pragma once
// ZOpConstructCuboid: a box sized with the mouse in two stages: press at a first corner, drag and
// release to set a square base lying flat on the screen (its side the horizontal drag distance);
// then move without a button to set the height and press again. The preview in the view's
// construction segment is a marker at each corner. The eight corners (world coordinates) and the
// face list stay in the fields for the subclass that inserts the solid.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpConstructCuboid : public ZBaseOperator {
 public:
  ZOpConstructCuboid(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);

  // Idle: starts the base at the viewpoint position. Started: removes the preview and ends. 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // The base preview; nothing on the press position. 0; 1 when not started.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Ends the base: 3 with the second corner stored and the base markers left for the height stage;
  // 2 for a release on the press position (within 1e-5), which ends the interaction; 1 when not
  // started.
  int OnLButtonUp(ZEventInfo& e) override;
  // The box up to the pointer's height (none level with the base). 0; 1 when not started.
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructCuboid"; }

  // The eight corners from the base and the height point (viewpoint), stored in world coordinates;
  // nothing when the height point is level with the first corner. Inserts nothing.
  virtual void CreateCuboid(const ZPoint& heightPoint);
  // The four base corners of the square spanned by the two points (viewpoint), stored in world
  // coordinates, with a marker at each in the open segment.
  virtual void CreateSquare(const ZPoint& first, const ZPoint& second);

 protected:
  ZPoint m_SecondCorner;  // viewpoint
  ZPoint m_Corners[8];    // world
  int m_FaceList[30];
};
