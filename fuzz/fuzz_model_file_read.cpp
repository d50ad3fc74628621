// Reads arbitrary bytes as a ZSF file into a model through a view, as hosts load files: the
// library's own records (the view's named camera, skipped records, XML blocks with animations)
// take part, not only the toolkit's.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "io/ZIOHandler.h"
#include "zelvar/zc.h"

#include "FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  char name[] = "/tmp/zv_fuzz_model_XXXXXX.zsf";
  WithTempFile(data, size, name, 4, [](const char* file) {
    ZC_Reset_System();
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler(&quiet);
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    model.SetObjectCheck(true);
    {
      ZBaseView view(&model, nullptr, "image", "fuzz");
      view.Init();
      model.Read(file, &view);
    }
  });
  return 0;
}
