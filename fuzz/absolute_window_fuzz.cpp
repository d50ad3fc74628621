// Absolute-window placements as a loaded scene may hold them: arbitrary user-option text on a
// subwindow segment, then the window-resized pass that reads and applies every placement.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "utility/ZAbsoluteWindow.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}

struct Scene {
  Scene() {
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler(&quiet);
    ZCX_Register_Window(&window, 16, 12);
    db.Init();
    model.Init();
    view = new ZBaseView(&model, nullptr, "image", "fuzz", &window);
    view->Init();
  }
  unsigned char window = 0;
  ZDB db;
  ZBaseModel model;
  ZBaseView* view;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  // Made once and kept to the end: destroying it at exit would race the graphics system's own
  // static state.
  static Scene& scene = *new Scene;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZC_Open_Segment_By_Key(scene.view->GetSceneKey());
  ZC_Open_Segment("ZAbsoluteWindows");
  const long key = ZC_Open_Segment("w");
  ZC_Set_User_Options(text.c_str());
  ZAbsoluteWindow window(scene.view, key);
  window.Adjust();
  float x = 0, y = 0;
  window.CalculateOuterWindowPos(0, 0, x, y);
  window.IsPositionInWindow(0.5f, 0.5f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  // A resize pass over every placement, then the subwindow goes for the next input.
  // Small sizes: the placements are what is tested, not the picture.
  static int width = 16;
  width = width == 16 ? 8 : 16;
  ZCX_Register_Window(&scene.window, width, 12);
  scene.view->Update();
  ZC_Delete_By_Key(key);
  return 0;
}
