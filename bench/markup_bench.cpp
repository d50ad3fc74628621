// Markup: a layer of 100,000 polylines sent between two managers in memory, beside generating and
// parsing the same subtree with the stream toolkit alone (the floor); one update of 10,000 labels with
// the overlapped-text filter beside the same update without it; the window-resize callback over
// 1,000 notes.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "markup/ZMarkupManager.h"
#include "markup/ZUtilityAnnotation.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar_stream/toolkit.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both the layer built in Pair and the item counts of the two transfer benchmarks use this number,
// so their rates stay comparable.
constexpr int kPolylines = 100000;

// Two models with a view each, sharing one database: index 0 sends and index 1 receives. The
// constructor does all the setup, so a benchmark that builds a Pair before its loop times none of
// it.
struct Pair {
  Pair() {
    ZC_Reset_System();
    db.Init();
    for (int i = 0; i < 2; ++i) {
      models[i] = std::make_unique<ZBaseModel>();
      models[i]->Init();
      views[i] = std::make_unique<ZBaseView>(models[i].get(), nullptr, "image", i ? "receiver" : "sender", nullptr);
      views[i]->Init();
    }
    layer = views[0]->GetMarkupManager()->OpenLayer("big", false, false);
    ZC_Open_Segment_By_Key(layer);
    for (int i = 0; i < kPolylines; ++i) {
      // Polyline 2 runs (2,0,0), (2,1,0), (2.5,1,0.25); stepping x by i keeps the polylines
      // distinct.
      const float p[9] = {float(i), 0, 0, float(i), 1, 0, float(i) + 0.5f, 1, 0.25f};
      ZC_Insert_Polyline(3, p);
    }
    ZC_Close_Segment();
    // This becomes the receiver's current layer, whose key BM_LayerStreamFloor asks for.
    views[1]->GetMarkupManager()->OpenLayer("inbox", false, false);
    views[0]->SetEmitMessageFunction(&Deliver, views[1]->GetMarkupManager());
    // The transfer is timed, not the receiver's redraw of 100,000 polylines.
    views[1]->SetSuppressUpdate(true);
  }
  // Each view was built on a raw pointer to its model, so the views go first. The db member is
  // destroyed only after this body has run.
  ~Pair() {
    views[1].reset();
    views[0].reset();
    models[1].reset();
    models[0].reset();
  }
  // Receives the sender's messages, with the receiving markup manager as data. Only those with the
  // 31-character prefix and something after it pass: a message of 131 bytes hands on 100. The
  // length test comes first, so the comparison stays within the message.
  static void Deliver(const char* message, unsigned int length, void* data) {
    static const std::size_t prefix = std::strlen("Z_INSERT_MARKUP_LAYER_ZSF_DATA ");
    if (length <= prefix || std::strncmp(message, "Z_INSERT_MARKUP_LAYER_ZSF_DATA ", prefix) != 0) return;
    static_cast<ZMarkupManager*>(data)->InsertMarkupSegmentFromMessage(message + prefix,
                                                                       static_cast<unsigned int>(length - prefix));
  }
  ZDB db;
  std::unique_ptr<ZBaseModel> models[2];
  std::unique_ptr<ZBaseView> views[2];
  long layer = -1;
};

void BM_LayerToPeer(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) pair.views[0]->GetMarkupManager()->EmitMarkupSegment(pair.layer);
  state.SetItemsProcessed(state.iterations() * kPolylines);
}
BENCHMARK(BM_LayerToPeer)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same subtree through one toolkit, generated in the same pieces and parsed into a fresh child.
void BM_LayerStreamFloor(benchmark::State& state) {
  Pair pair;
  ZStreamFileToolkit writer, reader;
  std::vector<char> buffer(32768);
  const long inbox = pair.views[1]->GetMarkupManager()->GetCurrentLayerKey();
  for (auto _ : state) {
    writer.Restart();
    reader.Restart();
    ZC_Open_Segment_By_Key(inbox);
    // Without this, every pass after the first would parse its polylines on top of the previous
    // ones. The first pass finds nothing to delete.
    if (ZC_QShow_Existence("big", "self")) ZC_Delete_Segment("big");
    ZC_Close_Segment();
    // Each turn carries at most 32768 bytes. The toolkits work on whichever segment is open, so
    // the layer is opened for generating and the inbox child for parsing, each closed again before
    // the other's turn.
    for (;;) {
      int filled = 0;
      ZC_Open_Segment_By_Key(pair.layer);
      const TK_Status s = writer.GenerateBuffer(buffer.data(), static_cast<int>(buffer.size()), filled, ".");
      ZC_Close_Segment();
      ZC_Open_Segment_By_Key(inbox);
      ZC_Open_Segment("big");
      reader.ParseBuffer(buffer.data(), filled, 0);
      ZC_Close_Segment();
      ZC_Close_Segment();
      // Tested after the parse, so the last piece, which arrives with a status other than pending,
      // is read too.
      if (s != TK_Pending) break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPolylines);
}
BENCHMARK(BM_LayerStreamFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct LabelScene {
  explicit LabelScene(int labels, int notes) {
    ZC_Reset_System();
    // The view is given the address of window, so its size is registered before the view exists.
    ZCX_Register_Window(&window, 800, 600);
    db.Init();
    model = std::make_unique<ZBaseModel>();
    model->Init();
    view = std::make_unique<ZBaseView>(model.get(), nullptr, "image", "labels", &window);
    view->Init();
    ZC_Open_Segment_By_Key(model->GetModelKey());
    for (int i = 0; i < labels; ++i) {
      // A grid of 100 per row: label 250 lands at x = 0, y = -0.96.
      const float x = float(i % 100) / 50.0f - 1.0f, y = float(i / 100) / 50.0f - 1.0f;
      ZC_Insert_Text(x, y, float(i % 7) * 0.01f, "label");
    }
    ZC_Close_Segment();
    for (int i = 0; i < notes; ++i) {
      ZUtilityAnnotation note;
      // Notes stand 40 to a row: note 45 lands at x = -0.75, y = -0.95.
      const ZPoint at(float(i % 40) / 20.0f - 1.0f, float(i / 40) / 20.0f - 1.0f, 0);
      note.Insert(at, at, model->GetModelKey(), view.get(), -1, 1, true, nullptr, 0);
      note.SetExtents(60, 20, 0);
    }
  }
  ~LabelScene() {
    view.reset();
    model.reset();
    ZCX_Register_Window(&window, 0, 0);
  }
  // Its address identifies the window. Declared ahead of the other members, it is destroyed after
  // them.
  unsigned char window = 0;
  ZDB db;
  std::unique_ptr<ZBaseModel> model;
  std::unique_ptr<ZBaseView> view;
};

void BM_LabelsUpdate(benchmark::State& state) {
  LabelScene scene(10000, 0);
  scene.view->SetHideOverlappedText(state.range(0) != 0);
  for (auto _ : state) scene.view->ForceUpdate();
  state.SetLabel(state.range(0) ? "filtered" : "unfiltered");
}
BENCHMARK(BM_LabelsUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ResizeNotes(benchmark::State& state) {
  LabelScene scene(0, 1000);
  for (auto _ : state) ZUtilityAnnotation::WindowResizeCallback(9, nullptr, scene.view.get());
  // The factor must match the number of notes given to the scene above.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResizeNotes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
