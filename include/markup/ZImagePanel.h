#pragma once
// Image panels: a screen-aligned picture in a view that works as a bar of buttons. A normal image is
// shown; the region under a pressed button is shown from a second, "selected" image; a third image,
// never shown, tells by the red component of its pixels which region a pixel belongs to. A press on
// a region calls the application's action at once (state 0) and then every 0.005 s while the
// button is held (state 1); a press outside every region drags the panel. Panels open and close
// with a short zoom.
//   ZButtonState, ZImageRegion, ZImagePanel
#include <string>
#include <vector>

#include "../core/ZBaseOperator.h"
#include "../foundation/ZExport.h"

class ZBaseView;
class ZTClient;

// The state handed to a region's action: 0 the button went down on it, 1 it is still held.
typedef int ZButtonState;
enum { ZButtonDown = 0, ZButtonHeld = 1 };

// One button of a panel: the pixels whose red component in the selection-area image equals its id.
class Z_API ZImageRegion {
 public:
  // The id is compared with the red component of the selection-area image.
  ZImageRegion(int id, const char* name) : m_Name(name ? name : ""), m_HasName(name != nullptr), m_ID(id) {}
  virtual ~ZImageRegion() {}

  const char* GetName() const { return m_HasName ? m_Name.c_str() : nullptr; }
  int GetID() const { return m_ID; }
  // Whether the local-window point (x, y) of the image's segment falls on a pixel of this region.
  // A point outside the image, or an image that is not rgba of at least width x height, is none.
  bool IsSelected(float x, float y, long image, int width, int height) const;

 private:
  std::string m_Name;
  bool m_HasName;
  int m_ID;
};

class ZImagePanel;
// The application's answer to a press: 0 closes the panel.
typedef int (*ZImageAction)(ZImageRegion* region, void* data, ZButtonState state);

// A picture in a view that works as a bar of buttons: an operator that shows the panel, calls the
// application's action for the region pressed (and again while it is held) and drags the panel
// elsewhere. It owns its regions and its segment.
class Z_API ZImagePanel : public ZBaseOperator {
 public:
  // Uses segment as the panel segment, or a new unnamed child of the open segment when it is -1.
  // The worker image starts transparent; the panel listens to the view's mouse (priority 20010).
  ZImagePanel(ZBaseView* view, long segment, int width, int height, float x, float y, const char* name);
  // Stops a running press, stops listening, deletes the regions and the panel segment.
  ~ZImagePanel() override;
  // Copies would share the regions, the timer and the segment.
  ZImagePanel(const ZImagePanel&) = delete;
  ZImagePanel& operator=(const ZImagePanel&) = delete;

  const char* GetName() override { return "ZImagePanel"; }

  // The three source images (keys, 0 for none); the worker image is composed again only when all
  // three are rgba of at least the panel's size.
  void SetImages(long normal, long selected, long selectionArea);
  // Reads each picture (a metafile) below the panel's "images" child, then opens with ZoomIn.
  void SetImagesFromFile(const char* normal, const char* selected, const char* selectionArea);
  void AddImageRegion(int id, const char* name);
  void SetImageAction(ZImageAction action, void* data) {
    m_Action = action;
    m_ActionData = data;
  }
  void SetPosition(float x, float y, float z);
  const char* GetPanelName() const { return m_Name.c_str(); }
  // Opening and closing zooms through "image scale"; each blocks for 0.7 s of the graphics clock.
  void ZoomIn();
  void ZoomOut();
  // The first region holding the outer-window point, shown selected; null when none.
  ZImageRegion* FindSelectedRegion(float x, float y);

  int OnLButtonDown(ZEventInfo& e) override;
  int OnLButtonUp(ZEventInfo& e) override;
  int OnLButtonDownAndMove(ZEventInfo& e) override;

  long GetPanelKey() const { return m_PanelKey; }
  long GetWorkerImage() const { return m_WorkerImage; }
  ZImageRegion* GetSelectedRegion() const { return m_pSelectedRegion; }
  bool IsPressed() const { return m_bPressed; }

  static bool ButtonTimerClbk(float request, float actual, void* panel);

 private:
  void ComposeWorkerImage(ZImageRegion* region);
  void SetImageFromFile(const char* file, long& image);
  void Zoom(bool in);
  void EndPress();

  long m_PanelKey;
  ZBaseView* m_pPanelView;
  std::vector<ZImageRegion*> m_Regions;
  int m_Width, m_Height;
  ZImageAction m_Action;
  void* m_ActionData;
  ZTClient* m_pButtonTimer;
  ZImageRegion* m_pSelectedRegion;
  long m_NormalImage, m_SelectedImage, m_SelectionAreaImage;
  long m_WorkerImage;
  float m_LastPoint[3];
  std::string m_Name;
  bool m_bPressed;
};
