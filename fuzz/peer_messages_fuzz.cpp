// Collaboration messages from a peer: the input is one message as a host receives it (its name up to
// the first blank, then the data), replayed on a view with a model, a shared-key table numbering the
// model and a user selection.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "../tests/support/PeerMessages.h"
#include "fresh_system.h"
#include "FuzzSanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// A small window: messages that update the view draw a picture that is not what is tested.
unsigned char window = 0;
// A clock that moves on at every reading: an eased camera move takes a few pictures, not half a second.
double now = 0;
double stepClock() { return now += 0.1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  fuzz::FreshSystem();
  ZCX_Register_Window(&window, 16, 16);
  ZCX_Set_Time_Source(&stepClock);
  {
    ZBaseModel model;
    model.Init();
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Open_Segment("part");
    const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    ZC_Insert_Line(0, 0, 0, 1, 1, 1);
    ZC_Close_Segment();
    ZBaseView view(&model, nullptr, "image", "fuzz", &window);
    view.Init();
    auto* selection = new ZSelectionSet(&view);
    selection->Init();
    view.SetSelection(selection);
    view.StartSharedKey();
    view.GetSharedKey()->Reset();
    view.GetSharedKey()->SetupStreamToolkit(model.GetStreamFileTK());
    ZC_Open_Segment_By_Key(model.GetModelKey());
    view.GetSharedKey()->AssociateKeysInSegment(nullptr);
    ZC_Close_Segment();
    const std::string message(reinterpret_cast<const char*>(data), size);
    // Text messages arrive zero-terminated (length 0); the stream message with its length.
    const bool stream = message.compare(0, 18, "Z_INSERT_ZSF_DATA ") == 0;
    zvtest::ReplayPeerMessage(view, message.c_str(), stream ? static_cast<unsigned int>(size) : 0);
  }
  ZCX_Register_Window(&window, 0, 0);
  ZCX_Set_Time_Source(nullptr);
  return 0;
}
