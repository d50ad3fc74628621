#pragma once
// ZMarkupManager: the markup of one view, kept in the segment tree below the view's overwrite
// segment: "markup" (drawn without frame-buffer effects, excluded from bounding) and in it "layers",
// one child per layer, drawn on top of the model with only edges, lines, text and markers. At most
// one layer is current (shown); the others are hidden. The view makes the manager on first use and
// owns it.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;
class ZCamera;

class Z_API ZMarkupManager {
 public:
  explicit ZMarkupManager(ZBaseView* view);
  ZMarkupManager(const ZMarkupManager&) = delete;
  ZMarkupManager& operator=(const ZMarkupManager&) = delete;
  // Removes every layer: the whole contents of "markup" are flushed.
  virtual ~ZMarkupManager();

  // Makes an existing layer current, hiding the previous one; with restoreCamera the view's camera
  // goes back to the one the layer was drawn from. Returns the current layer.
  virtual long OpenLayer(long key, bool restoreCamera);
  // The camera saved in a layer ("Z_SET_CAMERA"); false, camera untouched, when there is none.
  virtual bool GetCamera(long key, ZCamera& camera);
  virtual long GetCurrentLayerKey() { return m_CurrentLayerKey; }
  // Hides the current layer and leaves none current; with emitMessage peers are told.
  virtual void DisableCurrentLayer(bool emitMessage);
  // Sends "Z_DISABLE_CURRENT_MARKUP_LAYER" through the view's emit-message function.
  virtual void EmitDisableCurrentMarkupLayer();
  virtual void DisableCurrentMarkupLayerFromMessage(const char* data, unsigned int length);

  // Binds the view, resets colour, weight, current and default layer, and builds (or reopens) the
  // markup segments. The layers themselves stay.
  void ReInit(ZBaseView* view);
  ZBaseView* GetView() const { return m_pView; }
  void SetDefaultLayerKey(long key) { m_DefaultLayerKey = key; }
  long GetDefaultLayerKey() const { return m_DefaultLayerKey; }
  long GetMarkupKey() const { return m_MarkupKey; }
  long GetMarkupLayerKey() const { return m_LayersKey; }
  float GetMarkupWeight() const { return m_MarkupWeight; }
  ZPoint GetMarkupColor() const { return m_MarkupColor; }

 protected:
  virtual void OpenLayerInternal(long key, bool restoreCamera);
  // With the layer open: when its contents changed since the last refresh, renders the view from the
  // layer's camera into the layer's 255 x 255 "preview image".
  virtual void UpdatePreviewImage();

 private:
  void DeselectLayer(long layer);

  ZBaseView* m_pView;
  long m_CurrentLayerKey;
  char* m_pLayerNames;
  long m_DefaultLayerKey;
  long m_MarkupKey;
  long m_LayersKey;
  ZPoint m_MarkupColor;
  float m_MarkupWeight;
  char* m_pCurrentLayerName;
};
