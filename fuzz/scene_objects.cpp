// Scene objects come back from files: the bytes are read as ZSF into a model and the getters of every
// PMI kind (and of the view) run on every segment of it. Nothing may read beyond what is stored, and
// what the getters keep is bounded by the file.
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "markup/pmi/PMIEntities.h"
#include "markup/pmi/PMIViewEntity.h"
#include "zelvar/zc.h"

#include "../tests/support/PMIGetters.h"
#include "FuzzTempFile.h"
#include "quiet_errors.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Every segment of the model, collected before any getter runs (the view getter marks segments).
std::vector<long> Segments(long model) {
  std::vector<long> keys{model};
  ZC_Open_Segment_By_Key(model);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY key = -1;
  while (keys.size() < 4096 && ZC_Find_Contents(type, &key)) keys.push_back(key);
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  char name[] = "/tmp/zv_fuzz_objects_XXXXXX.zsf";
  WithTempFile(data, size, name, 4, [](const char* file) {
    ZC_Reset_System();
    fuzz::QuietErrors();
    ZDB db;
    db.Init();
    ZBaseModel model;
    model.Init();
    model.Read(file);
    for (long key : Segments(model.GetModelKey())) zvtest::RunPMIGetters(key);
  });
  return 0;
}
