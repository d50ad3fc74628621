// State that the editing operators take up from the segment tree, as a file could leave it: the
// input's first byte picks a path (and, one time in four, one draw with the operator at work) and the
// rest fills it in.
//   0: a NURBS surface whose "nurbs_settings" text and control mesh come from the input, taken up by
//      the editing operator when selected, then a drag on it;
//   1: a network whose key counter, connection counts and records, marker node keys and line label
//      keys come from the input, then a left drag of a node, a right drag between nodes and a click;
//   2: boxes whose 'ztor' tags come from the input, then clicks, ticks of the clock and the view's end.
// No crash under the sanitizers; a plain segment beside them never changes, and a surface that is not
// taken up keeps its control mesh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZEventInfo.h"
#include "core/ZSelectionSet.h"
#include "core/ZTManager.h"
#include "operators/ZOpCreateNurbs3D.h"
#include "operators/ZNurbsSurface.h"
#include "operators/ZOpNetwork.h"
#include "operators/ZTCObjectRotate.h"
#include "operator_host.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "FuzzSanitizerOptions.h"

namespace {

const int kWidth = 64, kHeight = 48;
const int kFinestSurface = 64;
double g_clock = 0;
bool g_draw = false;
double readClock() { return g_clock; }

struct Input {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  float number() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  std::vector<unsigned char> bytes(std::size_t n) {
    std::vector<unsigned char> out;
    while (n-- && left) out.push_back(byte());
    return out;
  }
};

void inject(ZBaseView& view, int type, int x, int y, unsigned flags) {
  ZEventInfo e(&view);
  e.SetPoint(type, x, y, flags);
  view.InjectEvent(e);
}

void drag(ZBaseView& view, int button, int x0, int y0, int x1, int y1) {
  const unsigned held = button == 0 ? 0x10 : 0x40;
  inject(view, 1 + 3 * button, x0, y0, held);
  inject(view, 10, (x0 + x1) / 2, (y0 + y1) / 2, held);
  inject(view, 10, x1, y1, held);
  inject(view, 2 + 3 * button, x1, y1, 0);
}

// Events and ticks only ask for draws (a draw costs more than all the rest of an input under the
// sanitizers); the input may ask for one draw with the operator still at work.
void drawOnce(ZBaseView& view) {
  if (!g_draw) return;
  view.SetSuppressUpdate(false);
  view.Update();
  view.SetSuppressUpdate(true);
}

int geometryBelow(long key) {
  ZC_Open_Segment_By_Key(key);
  const int n = ZC_QShow_Existence("...", "geometry");
  ZC_Close_Segment();
  return n;
}

std::vector<float> meshPoints(long key) {
  std::vector<float> out;
  char type[64] = "";
  ZC_Show_Key_Status(key, type);
  if (std::strcmp(type, "invalid") == 0) return out;
  int rows = 0, columns = 0;
  ZC_Show_Mesh_Size(key, &rows, &columns);
  out.resize(std::size_t(rows) * std::size_t(columns) * 3);
  if (!out.empty()) ZC_Show_Mesh(key, &rows, &columns, out.data());
  return out;
}

void storedSurface(Input& in, ZBaseView& view, long modelKey) {
  // Settings text over the characters that numbers are made of.
  static const char kAlphabet[] = "0123456789 .-+eEnaif";
  std::string settings;
  for (int n = in.byte() % 40; n > 0; --n) settings += kAlphabet[in.byte() % (sizeof kAlphabet - 1)];
  // A fine surface that is within bounds runs the same code as a coarse one, but its million samples
  // are drawn and picked under the sanitizers for most of a second: keep to coarse ones.
  int n = 0, resolution = 0, degree = 0, type = 0;
  float spacing = 0;
  if (ZNurbsSurface::ParseSettings(settings.c_str(), n, spacing, resolution, degree, type) &&
      ZNurbsSurface::IsValidSetup(n, degree, resolution, spacing, type) && resolution > kFinestSurface)
    return;
  const int rows = in.byte() % 12, columns = in.byte() % 12;
  std::vector<float> points(std::size_t(rows) * std::size_t(columns) * 3);
  for (float& f : points) f = in.number();

  ZC_Open_Segment_By_Key(modelKey);
  const long surface = ZC_Open_Segment("surface");
  ZC_Set_User_Options("nurbs_surface = true");
  ZC_Open_Segment("settings");
  ZC_Set_User_Options(("nurbs_settings = " + settings).c_str());
  long mesh = -1;
  if (rows > 0 && columns > 0) mesh = ZC_Insert_Mesh(rows, columns, points.data());
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
  const std::vector<float> before = meshPoints(mesh);

  view.GetSelection()->Select(surface, 0, nullptr, false);
  auto* op = new ZOpCreateNurbs3D(&view);
  view.SetCurrentOperator(op);
  const bool takenUp = op->GetSurfaceKey() == surface;
  drag(view, 0, in.byte() % kWidth, in.byte() % kHeight, in.byte() % kWidth, in.byte() % kHeight);
  drawOnce(view);
  view.SetCurrentOperator(nullptr);
  delete op;
  if (!takenUp && meshPoints(mesh) != before) std::abort();
}

void putInt64(std::int64_t v, unsigned char* out) {
  for (int i = 7; i >= 0; --i, v = std::int64_t(std::uint64_t(v) >> 8)) out[i] = static_cast<unsigned char>(v);
}

// Small keys, the keys in use and wild values alike.
std::int64_t storedKey(Input& in) {
  const std::uint8_t kind = in.byte();
  if (kind < 160) return kind % 12 - 1;
  std::int64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | in.byte();
  return v;
}

void setStored(Input& in, long index) {
  const std::uint8_t size = in.byte();
  unsigned char bytes[16];
  putInt64(storedKey(in), bytes);
  putInt64(storedKey(in), bytes + 8);
  // Mostly the right size, sometimes short or long.
  const long n = size < 200 ? (index >= 0 ? 16 : 8) : size % 17;
  ZC_Set_User_Data(index, bytes, n);
}

void storedNetwork(Input& in, ZBaseView& view, long modelKey) {
  const float positions[3][3] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ZC_Open_Segment_By_Key(modelKey);
  const long network = ZC_Open_Segment("NetworkKey");
  if (in.byte() & 1) setStored(in, -100);
  ZC_Open_Segment("nodes");
  for (int node = 0; node < 3; ++node) {
    const long key = ZC_Open_Segment("");
    ZC_Renumber_Key(key, 1 + node, "local");
    ZC_Open_Segment("");
    const long marker = ZC_Insert_Marker(0, 0, 0);
    ZC_Open_Geometry(marker);
    setStored(in, -102);
    ZC_Close_Geometry();
    ZC_Close_Segment();
    ZC_Translate_Object(positions[node][0], positions[node][1], positions[node][2]);
    if (in.byte() & 1) ZC_Set_User_Options("type = network node");
    setStored(in, -103);
    for (int r = in.byte() % 4; r > 0; --r) setStored(in, in.byte() % 5);
    ZC_Close_Segment();
  }
  ZC_Close_Segment();
  for (int line = 0; line < 2; ++line) {
    const long key = ZC_Insert_Line(positions[line][0], positions[line][1], 0, 0, 1, 0);
    ZC_Renumber_Key(key, 4 + line, "local");
    ZC_Open_Geometry(4 + line);
    setStored(in, -101);
    ZC_Close_Geometry();
    const long label = ZC_Insert_Text(0, 0, 0, "label");
    ZC_Renumber_Key(label, 6 + line, "local");
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
  (void)network;

  auto* op = new ZOpNetwork(&view);
  view.SetCurrentOperator(op);
  // Node pixels for the camera below: (-1, 0), (1, 0) and (0, 1) in a window of 64 x 48.
  drag(view, 0, 26, 24, in.byte() % kWidth, in.byte() % kHeight);
  drag(view, 2, 38, 24, 32, 18);
  drag(view, 2, 32, 18, in.byte() % kWidth, in.byte() % kHeight);
  drag(view, 0, 32, 18, 38, 24);
  inject(view, 1, in.byte() % kWidth, in.byte() % kHeight, 0x10);
  inject(view, 2, 0, 0, 0);
  drawOnce(view);
  view.SetCurrentOperator(nullptr);
  delete op;
}

void storedTags(Input& in, ZBaseView& view, long modelKey) {
  ZC_Open_Segment_By_Key(modelKey);
  for (int i = 0; i < 2; ++i) {
    ZC_Open_Segment(i ? "right" : "left");
    const ZPoint a(i ? 0.2f : -1.2f, -0.5f, -0.5f), b(i ? 1.2f : -0.2f, 0.5f, 0.5f);
    ZUtility::InsertBox(&a, &b);
    std::int64_t tag = storedKey(in);
    if (in.byte() & 1) ZC_Set_User_Index(ZTCObjectRotate::kTag, long(tag));
    ZC_Close_Segment();
  }
  if (in.byte() & 1) ZC_Set_User_Index(ZTCObjectRotate::kTag, long(storedKey(in)));
  ZC_Close_Segment();
  auto* op = new ZTCObjectRotate(&view);
  view.SetCurrentOperator(op);
  // A click starts a spin, ticks turn it, another click stops it: two dozen events leave room for
  // several, and more only slow the search down.
  for (int events = 0; in.left && events < 24; ++events) {
    const std::uint8_t b = in.byte();
    if (b & 1) {
      inject(view, 1, (b >> 1) % kWidth, in.byte() % kHeight, 0x10);
      inject(view, 2, 0, 0, 0);
    } else {
      g_clock += (b >> 1) / 10.0;
      ZTManager::GetCurrentZTManager()->Tick(static_cast<float>(g_clock));
    }
  }
  drawOnce(view);
  view.SetCurrentOperator(nullptr);
  delete op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  g_clock = 1;
  {
    fuzz::OperatorHost host(&readClock, kWidth, kHeight);
    ZBaseModel& model = host.Model();
    ZC_Open_Segment_By_Key(model.GetModelKey());
    const long plain = ZC_Open_Segment("plain");
    ZC_Insert_Marker(5, 5, 5);
    ZC_Close_Segment();
    ZC_Close_Segment();
    {
      std::unique_ptr<ZBaseView> owned = host.MakeView();
      ZBaseView& view = *owned;
      view.SetSuppressUpdate(true);
      view.SetCamera(ZPoint(0, 0, 5), ZPoint(0, 0, 0), ZPoint(0, 1, 0), 4, 3, "orthographic");
      // A draw costs more than the rest of an input: one input in four asks for one.
      g_draw = data[0] / 3 % 4 == 1;
      Input in{data + 1, size - 1};
      switch (data[0] % 3) {
        case 0: storedSurface(in, view, model.GetModelKey()); break;
        case 1: storedNetwork(in, view, model.GetModelKey()); break;
        default: storedTags(in, view, model.GetModelKey()); break;
      }
    }
    if (geometryBelow(plain) != 1) std::abort();
    // No spin outlives its view: no spinner, no wire box left.
    ZC_Open_Segment_By_Key(model.GetModelKey());
    ZC_Begin_Contents_Search("...", "segments");
    char type[64];
    long key;
    while (ZC_Find_Contents(type, &key)) {
      char path[4096] = "";
      ZC_Show_Segment(key, path);
      const std::size_t n = std::strlen(path);
      if (ZTCObjectRotate::FindSpinner(key) || (n >= 10 && std::strcmp(path + n - 10, "ztcor_temp") == 0))
        std::abort();
    }
    ZC_End_Contents_Search();
    ZC_Close_Segment();
  }
  return 0;
}
