#pragma once
// ZMarkupManager: the markup of one view, kept in the segment tree below the view's overwrite
// segment: "markup" (drawn without frame-buffer effects, excluded from bounding) and in it "layers",
// one child per layer, drawn on top of the model with only edges, lines, text and markers. At most
// one layer is current (shown); the others are hidden. The view makes the manager on first use and
// owns it.
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

#include <string>
#include <vector>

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
  // Opens the layer of that name, or makes it (an empty name: the default layer emptied, or the
  // first free "lN"); with emitMessage peers open it too. A name that is not one plain segment name
  // opens nothing and gives -1.
  virtual long OpenLayer(const char* name, bool restoreCamera, bool emitMessage);
  // Copies the layer under the new name (replacing a layer of that name) and opens the copy.
  virtual long CopyLayer(long key, const char* name);
  // CopyLayer, then the old layer is deleted; a default layer stays the default under its new name.
  virtual long RenameLayer(long key, const char* name);
  // The camera saved in a layer ("Z_SET_CAMERA"); false, camera untouched, when there is none.
  virtual bool GetCamera(long key, ZCamera& camera);
  virtual long GetCurrentLayerKey() { return m_CurrentLayerKey; }
  // -1 for an empty name or no such layer.
  virtual long FindLayer(const char* name);
  // Every layer name followed by ";" (valid until the next call).
  virtual const char* GetLayerNames();
  // Name of the current layer (valid until the next call); null when none is current.
  virtual const char* GetCurrentLayerName();
  // Only layers of this manager are deleted; the current and default layer are cleared with them.
  virtual void DeleteLayer(long key);
  virtual void DeleteLayer(const char* name);
  virtual void SetMarkupWeight(float weight);
  virtual void SetMarkupColor(ZPoint color);
  // The layer's preview picture, as made when the layer was made or last hidden: size, 4 bytes a pixel
  // and its rgba rows (valid until the next call or the manager's end); each out-pointer only when
  // given. False without layer or picture (a layer without camera has none).
  virtual bool GetPreviewImage(const char* name, int* width, int* height, int* bytesPerPixel,
                               const unsigned char** pixels);
  // Refreshes the current layer's preview, hides the layer and leaves none current; with emitMessage
  // peers are told.
  virtual void DisableCurrentLayer(bool emitMessage);
  // Sends "Z_DISABLE_CURRENT_MARKUP_LAYER" through the view's emit-message function.
  virtual void EmitDisableCurrentMarkupLayer();
  virtual void DisableCurrentMarkupLayerFromMessage(const char* data, unsigned int length);
  // Sends the layer to peers as "Z_INSERT_MARKUP_LAYER_ZSF_DATA <name> <ZSF bytes>" messages, one
  // per piece of the stream.
  virtual void EmitMarkupSegment(long key);
  // Replays one piece (the text after the message name): the layer arrives as a child of the
  // current layer. Peer data: a name that is not one plain segment name, or data that would reach
  // outside that child, changes nothing else.
  virtual void InsertMarkupSegmentFromMessage(const char* data, unsigned int length);
  // "Z_SET_MARKUP_LAYER <name>": peers open the layer of that name.
  virtual void EmitSetMarkupLayer(const char* name);
  virtual void SetMarkupLayerFromMessage(const char* data, unsigned int length);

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

  // The name of a layer (last path component), empty for a key that is not a layer.
  static std::string LayerName(long key);

 protected:
  virtual void OpenLayerInternal(long key, bool restoreCamera);
  // With the layer open: when its contents changed since the last refresh, renders the view from the
  // layer's camera into the layer's 255 x 255 "preview image".
  virtual void UpdatePreviewImage();
  // With the new layer open: its camera ("Z_SET_CAMERA"), weight, colour and preview.
  virtual void SetupNewLayer();
  // First free name "l1", "l2", ... into buffer (room for 32 characters); returns buffer.
  virtual char* FindValidLayerName(char* buffer);

 private:
  void DeselectLayer(long layer);
  bool IsLayer(long key) const;
  void ApplyWeightAndColor();
  void AbandonTransfer();

  ZBaseView* m_pView;
  long m_CurrentLayerKey;
  char* m_pLayerNames;
  long m_DefaultLayerKey;
  long m_MarkupKey;
  long m_LayersKey;
  ZPoint m_MarkupColor;
  float m_MarkupWeight;
  char* m_pCurrentLayerName;
  std::vector<unsigned char> m_Preview;
};
