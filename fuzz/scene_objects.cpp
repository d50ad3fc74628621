// Scene objects come back from files: the bytes are read as ZSF into a model and the getters of every
// PMI kind (and of the view) run on every segment of it, as do the handle set-up and move events of
// the light objects, the edge and vertex highlight and the info window's redraw. Nothing may read
// beyond what is stored, and what they keep is bounded by the file.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "markup/ZEdgeVertexSelectionObject.h"
#include "markup/ZInfoWindowObject.h"
#include "markup/ZLightsObject.h"
#include "utility/ZUtility.h"
#include "markup/pmi/PMIEntities.h"
#include "markup/pmi/PMIViewEntity.h"
#include "rendering/ZSubwindow.h"
#include "rendering/ZSubwindow2.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "../tests/support/PMIGetters.h"
#include "FuzzTempFile.h"
#include "fresh_system.h"
#include "FuzzSanitizerOptions.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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

// Subwindow state comes back through both kinds of subwindow: every number it yields stays finite and
// every conversion divides by a width of at least 0.01.
void RunSubwindowReaders(long key) {
  ZSubwindow sw;
  sw.GetFromKey(key);
  float w = 0, h = 0, x = 0, y = 0;
  sw.GetSize(w, h);
  sw.GetPointerPosition(x, y);
  ZPoint q;
  sw.ConvertFromViewToSubwindow(ZPoint(0.25f, 0.25f, 0), q);
  if (!(w >= 0.009f) || !(h >= 0.009f) || !std::isfinite(q.x + q.y + x + y + sw.GetMagnification()) ||
      sw.GetMagnification() < 0)
    std::abort();
  ZSubwindow2 sw2;
  sw2.GetFromKey(key);
  if (std::strlen(sw2.GetCaption()) > 255) std::abort();
  float top = 0, thumb = 0;
  sw2.GetScrollThumb(top, thumb);
  if (!std::isfinite(top + thumb)) std::abort();
}

// Picks across the view with Shift and Control held: each hit runs the highlight on what is there.
void RunSceneObjects(ZBaseModel& model, const std::vector<long>& segments) {
  // A small window: every pick updates the view, and the picture is not what is tested.
  static unsigned char window = 0;
  ZCX_Register_Window(&window, 16, 16);
  ZBaseView view(&model, nullptr, "image", "fuzz", &window);
  view.Init();
  ZLightsObject lights(&view);
  ZEdgeVertexSelectionObject edges(&view);
  for (long key : segments) {
    if (!ZUtility::IsSegmentKey(key)) continue;
    lights.SetupHandlesEvent(&view, key, false);
    ZPoint p;
    lights.ObjectMovedEvent(&view, key, &p);
    ZEdgeVertexSelectionObject::IncludeEntity(&view, key);
  }
  // Each move picks and highlights: the middle, where a scene mostly is, then a corner, so that a
  // highlight is also taken back. A pick walks the whole scene, so two moves, not a grid of them. The
  // pictures in between are left out (the scene's drawing has a target of its own); the info window's
  // box and the resize are made while updates wait too, so the scene is drawn once, with all of them.
  view.SetSuppressUpdate(true);
  for (float at : {0.0f, 0.5f}) {
    ZEventInfo e(&view);
    e.SetWindowPos(10, ZPoint(at, at, 0), 0x2 | 0x4);
    edges.OnMouseMove(e);
  }
  ZInfoWindowObject info(&view, -0.9f, -0.9f, 3, 1);
  info.AddLine("line", nullptr, "red");
  view.Notify(9);
  view.SetSuppressUpdate(false);
  view.Update();
}

}  // namespace

// The global object is made before the first input: its set-up is not what is fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::FreshSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  char name[] = "/tmp/zv_fuzz_objects_XXXXXX.zsf";
  WithTempFile(data, size, name, 4, [](const char* file) {
    fuzz::FreshSystem();
    {
      ZBaseModel model;
      model.Init();
      model.Read(file);
      const std::vector<long> keys = Segments(model.GetModelKey());
      for (long key : keys) zvtest::RunPMIGetters(key);
      // The readers make a "window" child where there is none: the keys were gathered first.
      for (long key : keys) RunSubwindowReaders(key);
      RunSceneObjects(model, keys);
    }
    fuzz::DropInput();
  });
  return 0;
}
