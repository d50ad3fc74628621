// Reads arbitrary bytes as a ZSF file into a model through a view, as hosts load files: the
// library's own records (the view's named camera, skipped records, XML blocks with animations)
// take part, not only the toolkit's.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "FuzzReaderSupport.h"
#include "fresh_system.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSanitizerOptions.h"

// The global object is made before the first input: its set-up is not what is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvfuzz::PrivateDirectory();
  fuzz::FreshSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = zvfuzz::InputFile(data, size, "zsf");
  if (file.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  fuzz::FreshSystem();
  // A small window: a finished load draws the view once, and the picture is not what is tested.
  static unsigned char window = 0;
  ZCX_Register_Window(&window, 16, 16);
  {
    ZBaseModel model;
    model.Init();
    model.SetObjectCheck(true);
    ZBaseView view(&model, nullptr, "image", "fuzz", &window);
    view.Init();
    model.Read(file.c_str(), &view);
  }
  return 0;
}
