// Animation documents from any bytes: read into a model with a view, played for twenty ticks on an
// injected clock with one click on the view, and written again. Whatever the text, the reader either
// takes a whole document or leaves the model as it was; sensors act only inside the model.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "animation/ZBhvBehaviorManager.h"
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZEventInfo.h"
#include "foundation/ZUtilityXMLGenerator.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"
#include "fresh_system.h"

namespace {
double clockNow = 0;
double readClock() { return clockNow; }
unsigned char window = 0;
}  // namespace

// The global object is made before the first input: its set-up is not what is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::FreshSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  fuzz::FreshSystem();
  ZCX_Set_Time_Source(&readClock);
  clockNow = 1;
  ZCX_Register_Window(&window, 16, 16);  // a picture per tick: kept small
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    ZBaseModel model;
    model.Init();
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Open_Segment("a");
    const float points[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    // A view costs a picture per tick: only documents with sensors get one, for their mouse conditions.
    std::unique_ptr<ZBaseView> view;
    if (text.find("Sensor") != std::string::npos) {
      view = std::make_unique<ZBaseView>(&model, nullptr, "image", "fuzz", &window);
      view->Init();
    }
    if (ZBhvBehaviorManager::ProcessXMLData(&model, text.c_str())) {
      ZBhvBehaviorManager* m = model.GetBhvBehaviorManager();
      m->ScheduleAllAnimations(true);
      for (float tick : {-1.0f, 0.5f, 1e9f}) m->ExecuteAnimations(tick, -1);
      // Twenty ticks of play on the injected clock, a click and a move over the shell, then a rewind.
      // The view never draws (a picture costs more than the play): it only learns its window's size
      // for the click, as its first picture would have it learn.
      if (view) view->SetSuppressUpdate(true);
      m->Play();
      for (int tick = 0; tick < 20; ++tick) {
        clockNow += 0.1;
        m->Tick(static_cast<float>(clockNow), static_cast<float>(clockNow));
        if (tick == 10 && view) {
          view->RefreshViewSize();
          ZEventInfo click(view.get());
          click.SetPoint(1, 8, 8, 0x10);
          view->InjectEvent(click);
          ZEventInfo move(view.get());
          move.SetPoint(10, 9, 8, 0);
          view->InjectEvent(move);
        }
      }
      m->Stop();
      m->Rewind();
      if (view) view->SetSuppressUpdate(false);
      ZUtilityXMLGenerator generator;
      m->Serialize(&generator);
    }
  }
  ZCX_Register_Window(&window, 0, 0);
  ZCX_Set_Time_Source(nullptr);
  fuzz::DropInput();
  return 0;
}
