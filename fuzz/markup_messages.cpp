// Markup messages from a peer: arbitrary sequences of the three messages with arbitrary bytes go to a
// manager with a current layer. Each input is a list of records: one byte picking the message, two
// bytes of length, then that many bytes of data.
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

namespace {

const char kLayer[] = "fuzz";

// One host for the process: the view and its markup manager, on the layer every input starts on.
ZBaseView* view = nullptr;

// Back to the one empty layer: the layers an input made go with it, and the first is emptied and
// opened again.
void resetLayers(ZMarkupManager* markup) {
  const std::string names = markup->GetLayerNames();
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find(';', at);
    const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name != kLayer) markup->DeleteLayer(name.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const long layer = markup->FindLayer(kLayer);
  if (layer == -1) {
    markup->OpenLayer(kLayer, false, false);
    return;
  }
  ZC_Open_Segment_By_Key(layer);
  ZC_Flush_Contents(".", "geometry, segments");
  ZC_Close_Segment();
  markup->OpenLayer(layer, false);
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
  view->GetMarkupManager()->OpenLayer(kLayer, false, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  ZMarkupManager* markup = view->GetMarkupManager();
  std::size_t at = 0;
  while (at + 3 <= size) {
    const int kind = data[at] % 3;
    std::size_t length = data[at + 1] | (static_cast<std::size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    // Text messages arrive terminated; the binary one with its length.
    const std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    switch (kind) {
      case 0: markup->InsertMarkupSegmentFromMessage(bytes.data(), static_cast<unsigned int>(bytes.size())); break;
      case 1: markup->SetMarkupLayerFromMessage(bytes.c_str(), 0); break;
      default: markup->DisableCurrentMarkupLayerFromMessage(bytes.c_str(), 0); break;
    }
    if (markup->GetCurrentLayerKey() == -1) markup->OpenLayer(kLayer, false, false);
  }
  resetLayers(markup);
  return 0;
}
