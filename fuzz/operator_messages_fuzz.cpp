// Peer message replays of the editing operators: the input's first byte picks a message (its top bit:
// replay every cut of the text up to 64 bytes, shortest first), the rest is its argument text,
// replayed on a view whose shared-key table holds a few surfaces and a plain segment. No crash; the
// plain segment keeps its own geometry, only a label may join it, and the surfaces the message does
// not name stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSharedKey.h"
#include "operators/ZNurbsSurface.h"
#include "operators/ZOpCreateNurbs3D.h"
#include "operators/ZOpObjectAnnotate.h"
#include "fresh_system.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"

namespace {

using Replay = void (*)(const char*, unsigned int, ZBaseView*);
const Replay kReplays[] = {
    &ZOpCreateNurbs3D::InsertNurbsFromMessage, &ZOpCreateNurbs3D::ModifyControlPointFromMessage,
    &ZOpCreateNurbs3D::FinishNurbsEditingFromMessage,
    [](const char* text, unsigned int length, ZBaseView* view) {
      ZOpObjectAnnotate::AnnotateObjectFromMessage(view, text, length);
    }};
const int kReplayCount = int(sizeof kReplays / sizeof kReplays[0]);

std::vector<float> controlPoints(long key) {
  ZNurbsSurface s;
  std::vector<float> out;
  if (!s.Init(key)) return out;
  for (int i = 0; i < s.GetVertexCount(); ++i) {
    ZPoint p;
    s.ShowVertex(i, p);
    out.insert(out.end(), {p.x, p.y, p.z});
  }
  return out;
}

int count(long key, const char* path, const char* filter) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence(path, filter);
  ZC_Close_Segment();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  fuzz::FreshSystem();
  {
    ZBaseModel model;
    model.Init();
    ZBaseView view(&model, nullptr, "null", "fuzz", nullptr);
    view.Init();
    view.StartSharedKey();
    ZSharedKey* shared = view.GetSharedKey();
    // Idents 1-6: three surfaces (segment, then surface geometry), types 0, 1 and Chaikin.
    long surfaces[3];
    for (int t = 0; t < 3; ++t) {
      ZNurbsSurface s;
      ZPoint position(float(t), 0, 0), axes[3] = {ZPoint(1, 0, 0), ZPoint(0, 1, 0), ZPoint(0, 0, 1)};
      ZC_Open_Segment_By_Key(model.GetModelKey());
      surfaces[t] = s.Init(&position, axes, 4, 4, 2, 8, 0.5f, ZSurfaceType(t));
      ZC_Close_Segment();
      shared->AssociateKey(surfaces[t]);
      shared->AssociateKey(s.GetSurfaceMeshKey());
    }
    // Ident 7: a plain segment with a shell.
    ZC_Open_Segment_By_Key(model.GetModelKey());
    const long plain = ZC_Open_Segment("plain");
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    ZC_Close_Segment();
    shared->AssociateKey(plain);

    std::vector<float> before[3];
    for (int t = 0; t < 3; ++t) before[t] = controlPoints(surfaces[t]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const int which = (data[0] & 0x7f) % kReplayCount;
    if (data[0] & 0x80) {
      // Messages cut short end within their first fields; longer cuts add little but time.
      for (std::size_t n = 1; n <= text.size() && n <= 64; ++n) kReplays[which](text.c_str(), unsigned(n), &view);
    } else {
      kReplays[which](text.c_str(), unsigned(text.size()), &view);
    }

    // Labels join a segment as a child "text" holding text and leaders only.
    if (count(plain, ".", "geometry") != 1 || count(plain, ".", "subsegments") > 1) std::abort();
    if (count(plain, "...", "geometry") != 1 + count(plain, "...", "text") + count(plain, "...", "lines"))
      std::abort();
    // Only the surface a modify message names by ident may change, and it keeps its grid.
    const long named = which == 1 ? shared->GetKeyFromIdent(std::atol(text.c_str())) : 0;
    for (int t = 0; t < 3; ++t) {
      const std::vector<float> after = controlPoints(surfaces[t]);
      if (after.size() != before[t].size()) std::abort();
      // A cut ident may name another surface.
      const bool anyMay = which == 1 && (data[0] & 0x80);
      if (surfaces[t] != named && !anyMay && after != before[t]) std::abort();
    }
  }
  fuzz::DropInput();
  return 0;
}
