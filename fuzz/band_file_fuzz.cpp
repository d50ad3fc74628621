// The row files of two-pass printing as a full disk or an outside change may leave them: arbitrary
// bytes as one band file of a rendered tiled raster, read back row by row, and as deflated data.
#include "core/ZDB.h"
#include "utility/TiledImageStore.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "FuzzSanitizerOptions.h"

struct TiledImageStoreAccess {
  static FILE*& band(TiledImageStore& s, int b) { return s.m_BandFiles[static_cast<size_t>(b)]; }
  static void forgetBand(TiledImageStore& s) { s.m_CachedBand = -1; }
};

namespace {
void quiet(int, int, int, int, const char* const*, int, const char* const*) {}

struct Raster {
  Raster() {
    ZC_UnDefine_Error_Handler(&ZC_Report_Error);
    ZC_Define_Error_Handler(&quiet);
    db.Init();
    const long scene = ZC_Open_Segment("/include library/fuzz scene");
    const float points[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
    const int faces[] = {3, 0, 1, 2};
    ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    // 24 x 260 pixels in tiles of at most 16: two tile columns, the second band ten rows deep.
    store = new TiledImageStore(0.24, 2.6, 100, scene, "image", 16);
    store->Render();
  }
  ZDB db;
  TiledImageStore* store;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  // Made once and kept to the end: destroying it at exit would race the graphics system's own
  // static state.
  static Raster& raster = *new Raster;
  TiledImageStore& store = *raster.store;

  FILE* file = std::tmpfile();
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  FILE*& band = TiledImageStoreAccess::band(store, 1);
  FILE* original = band;
  band = file;
  for (int y : {250, 255, 259}) {
    TiledImageStoreAccess::forgetBand(store);
    store.GetRow(y);
  }
  int w = 0, h = 0, has = 0;
  void* row = nullptr;
  TiledImageStoreAccess::forgetBand(store);
  TiledImageStore::tiled_image_source_callback(252, &w, &h, &has, &row,
                                               reinterpret_cast<void*>(static_cast<intptr_t>(store.GetHandle())));
  band = original;
  TiledImageStoreAccess::forgetBand(store);
  std::fclose(file);

  std::vector<unsigned char> out(4096);
  int length = static_cast<int>(out.size());
  ZUtility::ZlibDecompress(static_cast<int>(size), data, length, out.data());
  return 0;
}
