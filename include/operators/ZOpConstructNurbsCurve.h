#pragma once
// ZOpConstructNurbsCurve: the clicks of a polyline entry are the control points of a NURBS curve,
// previewed in the subsegment "curve" of the view's construction segment with the pointer as one
// more control point. A double click or a middle click ends the entry with result 3 and the clicked
// points (window coordinates) in the points array.
#include "../foundation/ZExport.h"
#include "../operators/ZOpConstructPolyline.h"

class Z_API ZOpConstructNurbsCurve : public ZOpConstructPolyline {
 public:
  ZOpConstructNurbsCurve(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // Removes the preview curve.
  ~ZOpConstructNurbsCurve() override;

  // A click; from degree + 1 clicks on the curve through them is shown. Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // The rubber band, and the curve with the pointer as its last control point once there are more
  // clicks than the degree.
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  // Ends the entry and removes the preview: 3; 1 when no entry runs.
  int OnLButtonDblClk(ZEventInfo& e) override;
  // Adds its point and ends the entry: the result of the double click.
  int OnMButtonDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructNurbsCurve"; }

 protected:
  // The curve of the points array as the preview.
  void showCurve();

  int m_Degree;
  float* m_pWeights;  // not owned; null: all 1
  float* m_pKnots;    // not owned; null: a uniform clamped vector
  int m_StartParameter;
  int m_EndParameter;
  bool m_bReload;  // the next move rebuilds the control points from the ink
};
