// A scene from a file may attach any of the library's draw-time callbacks anywhere, with any user
// options and user indices: the bytes are read as ZSF into a model and a small image view of it is
// updated once, with every library callback registered.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "rendering/ZImManager.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "FuzzTempFile.h"
#include "fresh_system.h"
#include "FuzzSanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The global object is made before the first input: its set-up is not what is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::FreshSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  char name[] = "/tmp/zv_fuzz_scene_XXXXXX.zsf";
  WithTempFile(data, size, name, 4, [](const char* file) {
    fuzz::FreshSystem();
    // A small picture: the callbacks run per item drawn, not per pixel.
    unsigned char window = 0;
    ZCX_Register_Window(&window, 16, 16);
    {
      ZBaseModel model;
      model.Init();
      model.SetObjectCheck(true);
      ZBaseView view(&model, nullptr, "image", "fuzz", &window);
      view.Init();
      // The load's own picture waits: the scene is drawn once, below.
      view.SetSuppressUpdate(true);
      model.Read(file, &view);
      view.SetSuppressUpdate(false);
      view.ForceUpdate();
    }
    ZCX_Register_Window(&window, 0, 0);
    fuzz::DropInput();
  });
  return 0;
}
