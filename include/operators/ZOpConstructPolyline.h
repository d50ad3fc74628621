#pragma once
// ZOpConstructPolyline: a polyline entered click by click, drawn as ink in the view's windowspace
// segment with a rubber-band line to the pointer, and ended by a double click. The base of the
// operators that act on an entered polyline: the double click returns 3 with the points (window
// coordinates) in the points array.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZOpConstructPolyline : public ZBaseOperator {
 public:
  ZOpConstructPolyline(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A copy owns a copy of the points array.
  ZOpConstructPolyline(const ZOpConstructPolyline& other);
  ZOpConstructPolyline& operator=(const ZOpConstructPolyline& other);
  // Mid-entry, removes the ink and the rubber band and updates the view.
  ~ZOpConstructPolyline() override;

  // Adds the window position to the polyline (the first click starts one). Returns 0.
  int OnLButtonDown(ZEventInfo& e) override;
  // The rubber-band line from the latest click to the pointer; 1 when no entry runs.
  int OnNoButtonDownAndMove(ZEventInfo& e) override;
  // Ends the entry (the preceding press added the last point): 3 with the points stored; 1 when no
  // entry runs.
  int OnLButtonDblClk(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpConstructPolyline"; }

 protected:
  // Replaces the points array by count zeroed points.
  void resizePoints(int count);
  // Replaces the points array by the ink polyline's points; false when there is no ink.
  bool readInk();

  long m_PolylineKey;
  ZPoint m_LastPoint;
  ZPoint* m_pPoints;  // owned
  int m_PointCount;
};
