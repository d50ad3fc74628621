#pragma once
// ZOpMarkupMeasure: distance measurements. A press on geometry starts one whose second point follows
// the cursor (onto the geometry under it, else the plane through the camera target) and whose text is
// the distance in world units; a press on a measurement picks it and a drag then moves its text. The
// measurement is edited (typed into, as a note) until the next pick, a right press or the operator's
// end. Released where it started, on a segment or over nothing, the measurement is deleted; an
// unfinished one of zero length is deleted when the editing ends.
#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"
#include "../markup/ZUtilityAnnotationMeasure.h"

class Z_API ZOpMarkupMeasure : public ZBaseOperator {
 public:
  // flag is kept only.
  ZOpMarkupMeasure(ZBaseView* view = nullptr, bool flag = false, int repeat = 0, int capture = 1);
  ZOpMarkupMeasure(const ZOpMarkupMeasure& other) = default;
  ZOpMarkupMeasure& operator=(const ZOpMarkupMeasure& other) = default;
  // Ends the editing; the measurement stays (unless unfinished at zero length or empty).
  ~ZOpMarkupMeasure() override;

  // 0 with a measurement started or picked; 2 for a press on nothing, a segment or a plain note.
  int OnLButtonDown(ZEventInfo& e) override;
  // Measures to the cursor, or moves the picked measurement's text. 0.
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // 0; 2 when not editing.
  int OnLButtonUp(ZEventInfo& e) override;
  // Ends the editing. 0.
  int OnRButtonDown(ZEventInfo& e) override;
  // Typing into the measurement's text. 0.
  int OnKeyDown(ZEventInfo& e) override;
  ZBaseOperator* Clone() override;
  const char* GetName() override { return "ZOpMarkupMeasure"; }

  ZUtilityAnnotationMeasure& GetMeasurement() { return m_Measurement; }
  int GetBackgroundType() const { return m_BackgroundType; }
  bool GetMeasuring() const { return m_bMeasuring; }
  bool GetTouchedText() const { return m_bTouchedText; }
  bool GetHideOverlappedText() const { return m_bHideOverlappedText; }

 protected:
  // Begins editing: the measurement in yellow at weight 2, drawn on top with quick moves, the
  // overlapped-text filter off meanwhile.
  virtual void StartOp();
  // Ends the editing (red at weight 1 again); whether the operator was editing.
  virtual bool EndOp();

  ZUtilityAnnotationMeasure m_Measurement;
  int m_BackgroundType;
  bool m_bFlag;
  bool m_bMeasuring;  // a new measurement follows the cursor; clear while a picked one is moved
  bool m_bTouchedText;
  bool m_bHideOverlappedText;
};
