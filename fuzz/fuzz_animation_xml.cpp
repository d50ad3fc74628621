// Animation documents from any bytes: read into a model, played for twenty ticks and written again.
// Whatever the text, the reader either takes a whole document or leaves the model as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZDB.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "zelvar/zc.h"

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  ZC_Reset_System();
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&quiet);
  static ZDB* db = [] {
    auto* d = new ZDB();
    d->Init();
    return d;
  }();
  (void)db;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    ZBaseModel model;
    model.Init();
    if (ZBhvBehaviorManager::ProcessXMLData(&model, text.c_str())) {
      ZBhvBehaviorManager* m = model.GetBhvBehaviorManager();
      m->ScheduleAllAnimations(true);
      for (float tick : {-1.0f, 0.5f, 1e9f}) m->ExecuteAnimations(tick, -1);
      // Twenty ticks of play, as the clock would run them, then the state a rewind leaves.
      for (int tick = 0; tick < 20; ++tick) m->ExecuteAnimations(static_cast<float>(tick), -1);
      m->Rewind();
      ZUtilityXMLGenerator generator;
      m->Serialize(&generator);
    }
  }
  return 0;
}
