// Markup messages from a peer: arbitrary sequences of the three messages with arbitrary bytes go to a
// manager with a current layer. Each input is a list of records: one byte picking the message, two
// bytes of length, then that many bytes of data.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "markup/ZMarkupManager.h"
#include "zelvar/zc.h"

#include "quiet_errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  fuzz::QuietErrors();
  ZC_Reset_System();
  {
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    ZBaseView view(&model, nullptr, "image", "fuzz", nullptr);
    view.Init();
    ZMarkupManager* markup = view.GetMarkupManager();
    markup->OpenLayer("fuzz", false, false);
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
      if (markup->GetCurrentLayerKey() == -1) markup->OpenLayer("fuzz", false, false);
    }
  }
  ZC_Reset_System();
  return 0;
}
