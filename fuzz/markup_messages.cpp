// Markup messages from a peer: arbitrary sequences of the three messages with arbitrary bytes go to a
// manager with a current layer. Each input is a list of records: one byte picking the message (its
// value modulo 3; from 240 up the message may also draw layer pictures), two bytes of length, then that
// many bytes of data.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "markup/ZMarkupManager.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "quiet_errors.h"
#include "FuzzSanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char kLayer[] = "fuzz";
// A picture is a render of the whole view, under the sanitizers dearer than the rest of an input, and
// every picture runs the same code: an input draws one at most, and only where a record asks.
const int kMostPictures = 1;
const int kDrawing = 240;

// The view's manager, drawing a layer's picture only while it has some left.
class FuzzMarkupManager : public ZMarkupManager {
 public:
  using ZMarkupManager::ZMarkupManager;
  int pictures = 0;

 protected:
  void UpdatePreviewImage() override {
    if (pictures <= 0) return;
    --pictures;
    ZMarkupManager::UpdatePreviewImage();
  }
};

// One host for the process: the view and its markup manager, on the layer every input starts on.
ZBaseView* view = nullptr;
FuzzMarkupManager* markup = nullptr;
// The first layer's picture, kept from input to input: hiding the layer then finds its stored count
// unchanged and draws no new picture unless the input put something in the layer.
long preview = -1;

long previewSegment(long layer) {
  ZC_Open_Segment_By_Key(layer);
  const long key = ZC_QShow_Existence("preview image", "self") ? ZC_Create_Segment("preview image") : -1;
  ZC_Close_Segment();
  return key;
}

// Back to the one layer as it was made: the layers an input made go with it, and the first keeps only
// its picture. Where the input drew pictures or replaced that one (a peer's layer of that name), the
// layer is shown and hidden with pictures allowed: drawn again when its count changed, so every input
// starts alike.
void resetLayers(bool drew) {
  markup->pictures = 1 << 30;
  const std::string names = markup->GetLayerNames();
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find(';', at);
    const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name != kLayer) markup->DeleteLayer(name.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  long layer = markup->FindLayer(kLayer);
  if (layer == -1) layer = markup->OpenLayer(kLayer, false, false);
  std::vector<long> children;
  ZC_Open_Segment_By_Key(layer);
  ZC_Flush_Contents(".", "geometry");
  ZC_Begin_Contents_Search(".", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (ZC_Find_Contents(type, &key))
    if (key != preview) children.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  for (long child : children) ZC_Delete_By_Key(child);
  if (drew || preview == -1 || previewSegment(layer) != preview) {
    markup->OpenLayer(layer, false);
    markup->DisableCurrentLayer(false);
    preview = previewSegment(layer);
  }
  markup->OpenLayer(layer, false);
  markup->pictures = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietErrors();
  static unsigned char window = 0;
  ZCX_Register_Window(&window, 16, 16);
  ZDB* db = new ZDB;  // lives as long as the process
  db->Init();
  ZBaseModel* model = new ZBaseModel;
  model->Init();
  view = new ZBaseView(model, nullptr, "image", "fuzz", &window);
  view->Init();
  markup = new FuzzMarkupManager(view);
  view->SetMarkupManager(markup);  // the view's own, as camera changes reach it
  resetLayers(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  int pictures = kMostPictures;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const int kind = data[at] % 3;
    const bool drawing = data[at] >= kDrawing;
    std::size_t length = data[at + 1] | (static_cast<std::size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    // Text messages arrive terminated; the binary one with its length.
    const std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    markup->pictures = drawing ? pictures : 0;
    switch (kind) {
      case 0: markup->InsertMarkupSegmentFromMessage(bytes.data(), static_cast<unsigned int>(bytes.size())); break;
      case 1: markup->SetMarkupLayerFromMessage(bytes.c_str(), 0); break;
      default: markup->DisableCurrentMarkupLayerFromMessage(bytes.c_str(), 0); break;
    }
    if (markup->GetCurrentLayerKey() == -1) markup->OpenLayer(kLayer, false, false);
    if (drawing) pictures = markup->pictures;
    markup->pictures = 0;
  }
  resetLayers(pictures < kMostPictures);
  return 0;
}
