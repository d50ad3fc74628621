#pragma once
// ZTCObjectRotate: a click on an object spins it three turns about a diagonal axis through the centre of
// its bounding box, easing in and out over 10 seconds inside a wire box; afterwards the object is back
// where it was. Each click makes a spinner, a timer client that drives one object and deletes itself
// when its spin ends; a click on a spinning object stops it where it is.
//
// A spinning segment carries the user index 'ztor' naming its spinner. A saved model may carry such a
// value back in, so a value is trusted only while the process-wide registry of live spinners holds it.
#include "../core/ZBaseOperator.h"
#include "../core/ZTManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class Z_API ZTCObjectRotate : public ZBaseOperator, public ZTClient {
 public:
  static constexpr long kTag = 0x7A746F72;  // 'ztor'

  ZTCObjectRotate(ZBaseView* view = nullptr, int repeat = 0, int capture = 1);
  // A spinner for the operator's view.
  explicit ZTCObjectRotate(ZTCObjectRotate* other);
  ZTCObjectRotate(const ZTCObjectRotate& other);
  ZTCObjectRotate& operator=(const ZTCObjectRotate& other);
  ~ZTCObjectRotate() override;

  int OnLButtonDown(ZEventInfo& e) override;
  bool Tick(float request_time, float actual_time) override;

  void SetDeleteOnUnRegister() { m_bDeleteOnUnRegister = true; }
  // Ends the spin: the wire box and the tag go, the segment stays at its current angle.
  void UnRegister();
  // Signal 1 (the view goes): forgets the view and ends the spin.
  bool OnSignal(int signal);
  static bool signal_callback(int signal, void* signal_data, void* user_data);

  bool IsRunning() const { return m_Running != 0; }
  long GetSpinSegment() const { return m_SpinSegment; }
  float GetAngle() const { return m_Angle; }
  // The live spinner that drives segment, or null.
  static ZTCObjectRotate* FindSpinner(long segment);

 private:
  bool GetSelection(ZEventInfo& event, long* key);
  bool SearchAndDestroyZTCOR(long key);
  void Animate(long key);
  void RotateSegmentLocally(long key, ZPoint* axis, ZPoint* centre, float angle);

  int m_Running;
  float m_Angle;
  float m_Duration;
  float m_StartTime;
  long m_SpinKey;
  long m_SpinSegment;
  ZPoint m_Centre;
  bool m_bDeleteOnUnRegister;
  bool m_bHadMatrix;
  float m_SavedMatrix[16];
  unsigned long m_SignalCookie;
};
