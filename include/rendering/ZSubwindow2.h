#pragma once
// ZSubwindow2: a captioned window placed and sized in pixels of the view, with a close box, a size
// field, a vertical scroll bar and a content area a subclass fills.
#include "../core/ZBaseOperator.h"
#include "../core/ZEventListener.h"
#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZSubwindow2 : public ZObject,
                          public ZBaseOperator,
                          public ZUpdateListener,
                          public ZFitWorldListener,
                          public ZObjectManipulationListener {
 public:
  ZSubwindow2();
  explicit ZSubwindow2(ZBaseView* view);
  ZSubwindow2(const ZSubwindow2&) = delete;
  ZSubwindow2& operator=(const ZSubwindow2&) = delete;
  ~ZSubwindow2() override;

  const char* GetName() override { return "subwindow"; }
  // caption: at most 255 characters are kept.
  virtual void Insert(float x, float width, float height, float y, const char* caption, float minWidth,
                      float minHeight, int type, long appearance);
  virtual void Reset() { m_SubwindowKey = m_WindowKey = -1; }
  virtual bool IsActive() { return m_SubwindowKey != -1; }
  virtual void GetFromKey(long key);
  virtual bool IsSubwindow(long key);
  virtual bool FindSubwindow(ZBaseView* view, ZPoint& point, bool& inContent);
  virtual long FindSubwindowFromSegment(long key);
  virtual void GetPosition(float& x, float& y) { x = m_X, y = m_Y; }
  virtual void SetPosition(float x, float y) { SetSize(x, m_Width, m_Height, y); }
  virtual long GetWindowKey() { return m_WindowKey; }
  virtual void GetSize(float& w, float& h) { w = m_Width, h = m_Height; }
  virtual void SetSize(float x, float width, float height, float y);
  virtual void SetSize(float width, float height) { SetSize(m_X, width, height, m_Y); }
  virtual void ChangeType(int type, long appearance);
  virtual int GetType() { return m_Type; }
  virtual long GetKey() { return m_SubwindowKey; }
  virtual void DrawScrollBox();
  virtual void UpdateContent() {}

  const char* GetCaption() const { return m_Caption; }
  int GetScrollOffset() const { return m_ScrollOffset; }
  void SetScrollOffset(int offset) { m_ScrollOffset = offset; }
  int GetScrollCells() const { return m_ScrollCells; }
  // At least 1: the thumb is 2 / cells high.
  void SetScrollCells(int cells) { m_ScrollCells = cells < 1 ? 1 : cells; }
  int GetDragMode() const { return m_DragMode; }
  // The thumb's top and height in the scroll bar's -1..1 square.
  void GetScrollThumb(float& top, float& height) const;

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int PreFitWorldEvent(ZBaseView* view) override;
  int PostFitWorldEvent(ZBaseView* view) override;
  int SetupHandlesEvent(ZBaseView* view, long key, bool complex) override;
  int ObjectMovedEvent(ZBaseView* view, long key, ZPoint* p) override;
  int ObjectScaledEvent(ZBaseView* view, long key, ZPoint& p) override;

 protected:
  void GetParameters();
  void WriteOption(const char* name, const char* value);
  void BuildBorder();
  bool InArea(const char* path, const ZPoint& p);
  int ScrollOffsetAt(const ZPoint& p);
  long Child(const char* path);

  long m_SubwindowKey;
  long m_WindowKey;
  float m_X, m_Width, m_Height, m_Y;
  int m_Type;
  long m_Appearance;
  int m_DragMode;
  ZPoint m_LastPoint;
  char m_Caption[256];
  int m_ScrollCells;
  int m_ScrollOffset;
  float m_MinWidth, m_MinHeight;
};

// A subwindow with one preview tile per texture style of the model; a tile dragged onto geometry
// styles its segment.
class Z_API ZTexturePickerWindow : public ZSubwindow2 {
 public:
  using ZSubwindow2::ZSubwindow2;
  void UpdateContent() override;
  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  // The preview scene of a tile and of the dragged image, in the open segment.
  static void SetupPreviewScene();

 protected:
  void MoveDragImage(ZEventInfo& e);
  void StyleUnderCursor(ZEventInfo& e, const char* style);
};
