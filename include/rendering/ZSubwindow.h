#pragma once
// ZSubwindow: small windows floating over a view that show the scene again through a camera of their
// own: a magnifier following the view's camera (type 1), a snapshot the user zooms and pans (2), a
// magnifier looking at a pointer spot (3) or a plain window. One object per view serves every
// subwindow: each is a segment carrying its whole state as user options, loaded before any work.
#include "../core/ZBaseOperator.h"
#include "../core/ZEventListener.h"
#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZSubwindow : public ZObject,
                         public ZBaseOperator,
                         public ZUpdateListener,
                         public ZFitWorldListener,
                         public ZObjectManipulationListener {
 public:
  ZSubwindow();
  // Registers with the view's event manager: mouse ahead of everything, update, fit world, manipulation.
  explicit ZSubwindow(ZBaseView* view);
  ZSubwindow(const ZSubwindow& other);
  ZSubwindow& operator=(const ZSubwindow& other);
  ~ZSubwindow() override;

  const char* GetName() override { return "subwindow"; }
  virtual void Insert(float left, float right, float bottom, float top, int type, long appearance);
  virtual void Reset() { m_SubwindowKey = m_WindowKey = -1; }
  virtual bool IsActive() { return m_SubwindowKey != -1; }
  virtual void GetFromKey(long key);
  virtual bool IsSubwindow(long key);
  virtual bool FindSubwindow(ZBaseView* view, ZPoint& point, bool& inContent);
  virtual long FindSubwindowFromSegment(long key);
  virtual void GetPosition(float& x, float& y) { x = m_Left, y = m_Top; }
  virtual void SetPosition(float x, float y);
  virtual long GetWindowKey() { return m_WindowKey; }
  virtual void GetSize(float& w, float& h) { w = m_Right - m_Left, h = m_Top - m_Bottom; }
  virtual void SetSize(float left, float right, float bottom, float top);
  virtual void SetSize(float width, float height);
  virtual void MakeCameraSnapshot(ZBaseView* view);
  virtual void ConvertFromSubwindowToView(const ZPoint& in, ZPoint& out);
  virtual void ConvertFromViewToSubwindow(const ZPoint& in, ZPoint& out);
  virtual void ChangeType(int type, long appearance);
  virtual void GetPointerPosition(float& x, float& y) { x = m_Pointer.x, y = m_Pointer.y; }
  virtual void SetPointerPosition(float x, float y);
  virtual bool ComputeCoordinates(ZBaseView* view, const char* inSystem, const ZPoint& in, const char* outSystem,
                                  ZPoint& out);
  virtual void Drag(ZBaseView* view, const ZPoint& from, const ZPoint& to);
  virtual void SyncViewToWindow(ZBaseView* view);
  virtual int GetType() { return m_Type; }
  virtual long GetKey() { return m_SubwindowKey; }

  float GetMagnification() const { return m_Magnification; }
  long GetAppearance() const { return m_Appearance; }
  int GetDragMode() const { return m_DragMode; }
  // Sets the magnification and the content camera.
  void ChangeMagnification(ZBaseView* view, float m);
  void ChangeMagnification(ZBaseView* view, const ZPoint& point);
  void Magnify(ZBaseView* view);

  // Operator part.
  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  // Listener part.
  int CameraChangedEvent(ZBaseView* view) override;
  int PreFitWorldEvent(ZBaseView* view) override;
  int PostFitWorldEvent(ZBaseView* view) override;
  int SetupHandlesEvent(ZBaseView* view, long key, bool complex) override;
  int ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p) override;
  int ObjectScaledEvent(ZBaseView* view, long key, ZPoint& p) override;

  // The segment below the model where the listeners look for subwindows.
  static long SubwindowsSegment(ZBaseView* view, bool create);

 protected:
  void GetParameters();
  void WriteOption(const char* text);
  void BuildBorder();
  void BuildMagnifyController(float m);
  void CopyViewLight(ZBaseView* view);
  void ShowPointer();
  void MakeKeyframe();
  void MakeScaleKeyframe();
  void RecordKeyframe(bool scale);
  bool IsInSizeArea(const ZPoint& p);
  bool IsInMagnifyArea(const ZPoint& p);
  bool IsInMoveArea(const ZPoint& p);
  bool IsInDragArea(const ZPoint& p);
  bool IsInCloseArea(const ZPoint& p);
  long Child(const char* name);
  void Register();
  void UnRegister();

  long m_SubwindowKey;
  long m_WindowKey;
  float m_Left, m_Right, m_Bottom, m_Top;
  int m_Type;
  float m_Magnification;
  float m_PreviousMagnification;
  long m_Appearance;
  ZPoint m_Pointer;
  int m_DragMode;
  ZPoint m_LastPoint;
  bool m_bRegistered;
};
