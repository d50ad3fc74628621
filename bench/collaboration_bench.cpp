// Collaboration: a 1,000,000-triangle model in 100 shells sent by EmitSegment and replayed on a second
// view (receiver in timer update mode, and apart in on-demand mode), beside writing and reading the
// same model as a stream file (the floor); one camera message formatted and replayed, without drawing.
#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSharedKey.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

#include "../tests/support/PeerMessages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures a model's way from one view to another inside a single process. Peers sets up a sender
// and a receiver, and its carry function replays each message on the receiver before the sender's
// call returns, so a timed send includes the receiving. The stream file benchmark moves the same
// geometry between the same two models through a file instead.
constexpr int kShells = 100;
constexpr int kSide = 71;  // 71 × 71 quads, two triangles each: 10,082 per shell

struct Peers {
  Peers() {
    ZC_Reset_System();
    db.Init();
    for (int i = 0; i < 2; ++i) {
      models[i] = std::make_unique<ZBaseModel>();
      models[i]->Init();
      views[i] = std::make_unique<ZBaseView>(models[i].get(), nullptr, "image", i ? "receiver" : "sender", nullptr);
      views[i]->Init();
      views[i]->StartSharedKey();
      views[i]->GetSharedKey()->Reset();
    }
    // Index 0 is the sender and 1 the receiver. The receiver's toolkit and the sender's message
    // function are both connected before anything is sent; the latter keeps this object's address,
    // so a Peers must not move.
    views[1]->GetSharedKey()->SetupStreamToolkit(models[1]->GetStreamFileTK());
    views[0]->SetEmitMessageFunction(&Peers::carry, this);
    std::vector<float> points;
    std::vector<int> faces;
    // Both ends are included: 72 × 72 = 5,184 points for 71 × 71 quads.
    for (int i = 0; i <= kSide; ++i)
      for (int j = 0; j <= kSide; ++j) points.insert(points.end(), {float(i), float(j), float((i * j) % 7) * 0.1f});
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const int a = i * (kSide + 1) + j, b = a + 1, c = a + kSide + 1, d = c + 1;
        // Each quad is split along a–d, and each triangle is a count of 3 followed by its indices,
        // so a shell's list has 5,041 × 8 = 40,328 entries.
        faces.insert(faces.end(), {3, a, b, d, 3, a, d, c});
      }
    ZC_Open_Segment_By_Key(models[0]->GetModelKey());
    for (int s = 0; s < kShells; ++s) {
      ZC_Open_Segment(("shell " + std::to_string(s)).c_str());
      ZC_Insert_Shell(static_cast<int>(points.size() / 3), points.data(), static_cast<int>(faces.size()), faces.data());
      ZC_Close_Segment();
    }
    ZC_Close_Segment();
  }
  ~Peers() {
    // Views go before the models they were made on; db, a member, outlives this whole body,
    // including the reset.
    for (auto& v : views) v.reset();
    for (auto& m : models) m.reset();
    ZC_Reset_System();
  }
  static void carry(const char* message, unsigned int length, void* data) {
    auto* self = static_cast<Peers*>(data);
    self->bytes += length ? length : 0;
    zvtest::ReplayPeerMessage(*self->views[1], message, length);
  }
  ZDB db;
  std::unique_ptr<ZBaseModel> models[2];
  std::unique_ptr<ZBaseView> views[2];
  std::size_t bytes = 0;
};

void EmitSegment(benchmark::State& state) {
  Peers peers;
  peers.views[1]->SetViewUpdateMode(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Cleared on every pass, so after the loop it holds the size of one send, which is then
    // multiplied by the iterations.
    peers.bytes = 0;
    peers.views[0]->EmitSegment(peers.models[0]->GetModelKey(), true);
    state.PauseTiming();
    peers.views[1]->FlushFromMessage();
    // The constructor also resets this key, so every send starts from a reset key like the first.
    peers.views[0]->GetSharedKey()->Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(peers.bytes));
}
BENCHMARK(EmitSegment)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void StreamFileWriteRead(benchmark::State& state) {
  Peers peers;
  char name[] = "/tmp/zv_collab_XXXXXX";
  // Creates the file and fills in its unique name; the descriptor is closed because writer and
  // reader open the file by name.
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  std::size_t size = 0;
  for (auto _ : state) {
    ZStreamFileToolkit writer, reader;
    // The open segment decides what is written, and below where the file is read into: out of the
    // sender's model, into the receiver's.
    ZC_Open_Segment_By_Key(peers.models[0]->GetModelKey());
    ZTK_Write_Stream_File(name, &writer);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(peers.models[1]->GetModelKey());
    ZTK_Read_Stream_File(name, 0, &reader);
    ZC_Close_Segment();
    state.PauseTiming();
    // The size is taken while the clock is stopped; the last pass's value serves for the rate.
    if (std::FILE* f = std::fopen(name, "rb")) {
      std::fseek(f, 0, SEEK_END);
      size = static_cast<std::size_t>(std::ftell(f));
      std::fclose(f);
    }
    peers.models[1]->Flush();
    state.ResumeTiming();
  }
  std::remove(name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(StreamFileWriteRead)->Unit(benchmark::kMillisecond);

void CameraMessage(benchmark::State& state) {
  Peers peers;
  peers.views[1]->SetSuppressUpdate(true);  // apart from drawing
  for (auto _ : state) peers.views[0]->CameraPositionChanged(true, false);
}
BENCHMARK(CameraMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
