// Tiled offscreen rasters of two-pass printing: sizes, tiles against one image, damaged band files,
// and the image-source callback.
#include "utility/TiledImageStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "zelvar/zc.h"

// The band files and the band cache, for damaging a store's files.
struct TiledImageStoreAccess {
  static FILE*& band(TiledImageStore& s, int b) { return s.m_BandFiles[static_cast<size_t>(b)]; }
  static void forgetBand(TiledImageStore& s) { s.m_CachedBand = -1; }
};

namespace {

class TiledImageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    db = std::make_unique<ZDB>();
    db->Init();
    // A scene of a flat red square in front of the camera.
    scene = ZC_Open_Segment("/include library/tiled scene");
    const float position[] = {0, 0, 5}, target[] = {0, 0, 0}, up[] = {0, 1, 0};
    ZC_Set_Camera(position, target, up, 2, 4, "orthographic");
    ZC_Set_Color("faces = red");
    ZC_Set_Visibility("edges = off");
    ZC_Set_Rendering_Options("no lighting");
    const float points[] = {-0.6f, -1.1f, 0, 0.45f, -1.1f, 0, 0.45f, 0.9f, 0, -0.6f, 0.9f, 0};
    const int faces[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, points, 5, faces);
    ZC_Close_Segment();
  }
  void TearDown() override {
    db.reset();
    ZC_Reset_System();
  }
  // The image of a store, row by row (GetWidth() pixels each).
  static std::vector<unsigned char> pixels(TiledImageStore& store) {
    const size_t rowBytes = static_cast<size_t>(store.GetWidth()) * 4;
    std::vector<unsigned char> out(rowBytes * store.GetHeight());
    for (int y = 0; y < store.GetHeight(); ++y) {
      const unsigned char* row = store.GetRow(y);
      EXPECT_NE(nullptr, row) << y;
      if (row) std::memcpy(&out[y * rowBytes], row, rowBytes);
    }
    return out;
  }
  static bool isFace(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

  std::unique_ptr<ZDB> db;
  long scene = -1;
};

TEST_F(TiledImageStoreTest, ALetterPageAt600DpiTakesFourTilesAnd27Bands) {
  TiledImageStore store(8.5, 11, 600, scene, "image");
  EXPECT_EQ(5100, store.GetWidth());
  EXPECT_EQ(6600, store.GetHeight());
  EXPECT_EQ(2, store.GetTileRows());
  EXPECT_EQ(2, store.GetTileColumns());
  EXPECT_EQ(2551, store.GetTileWidth());
  EXPECT_EQ(3301, store.GetTileHeight());
  EXPECT_EQ(27, store.GetBandCount());
  EXPECT_NE(std::string::npos, std::string(store.GetTextureName()).find("TwoPassPrintTexture "));

  // An empty page gives no raster and no failure of the process.
  TiledImageStore empty(0, 11, 600, scene, "image");
  EXPECT_FALSE(empty.Render());
  EXPECT_EQ(nullptr, empty.GetRow(0));
}

TEST_F(TiledImageStoreTest, TilesReassembleIntoTheImageRenderedAsOneTile) {
  const ZPoint top(0, 0, 1), bottom(0, 1, 0);
  TiledImageStore one(3, 6, 100, scene, "image");
  TiledImageStore tiled(3, 6, 100, scene, "image", 256);
  ASSERT_EQ(1, one.GetTileRows() * one.GetTileColumns());
  ASSERT_EQ(3, tiled.GetTileRows());
  ASSERT_EQ(2, tiled.GetTileColumns());
  ASSERT_EQ(3, tiled.GetBandCount());
  for (TiledImageStore* s : {&one, &tiled}) {
    s->SetWindowColors(top, bottom);
    ASSERT_TRUE(s->Render());
  }
  ASSERT_EQ(one.GetWidth(), tiled.GetWidth());
  ASSERT_EQ(one.GetHeight(), tiled.GetHeight());
  const int w = one.GetWidth(), h = one.GetHeight();
  const std::vector<unsigned char> a = pixels(one), b = pixels(tiled);
  // The face and the gradient agree within one level, away from the face's outline.
  int faces = 0, compared = 0, faults = 0;
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      bool uniform = true;
      const bool face = isFace(&a[(y * w + x) * 4]);
      for (int dy = -2; dy <= 2 && uniform; ++dy)
        for (int dx = -2; dx <= 2 && uniform; ++dx) uniform = isFace(&a[((y + dy) * w + x + dx) * 4]) == face;
      if (!uniform) continue;
      faces += face;
      ++compared;
      for (int k = 0; k < 4; ++k)
        if (std::abs(a[(y * w + x) * 4 + k] - b[(y * w + x) * 4 + k]) > 1 && ++faults < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(a[(y * w + x) * 4 + k])
                        << " against " << int(b[(y * w + x) * 4 + k]);
    }
  }
  EXPECT_EQ(0, faults);
  EXPECT_GT(faces, w * h / 5);
  EXPECT_GT(compared - faces, w * h / 5);
  // The gradient runs from the top colour down to the bottom colour.
  EXPECT_GT(b[2], 240);
  EXPECT_GT(b[((h - 1) * w) * 4 + 1], 240);
}

TEST_F(TiledImageStoreTest, ADamagedBandFileFailsItsRowsCleanly) {
  // 40 x 260 pixels in tiles of at most 32: the second band holds 10 image rows of 2 tile rows each.
  TiledImageStore store(0.4, 2.6, 100, scene, "image", 32);
  ASSERT_EQ(2, store.GetTileColumns());
  ASSERT_EQ(2, store.GetBandCount());
  ASSERT_TRUE(store.Render());
  const std::vector<unsigned char> good = pixels(store);
  const size_t rowBytes = static_cast<size_t>(store.GetWidth()) * 4;

  FILE*& band = TiledImageStoreAccess::band(store, 1);
  ASSERT_EQ(0, std::fseek(band, 0, SEEK_END));
  std::vector<unsigned char> bytes(static_cast<size_t>(std::ftell(band)));
  std::rewind(band);
  ASSERT_EQ(bytes.size(), std::fread(bytes.data(), 1, bytes.size(), band));
  FILE* original = band;

  auto readsWith = [&](const std::vector<unsigned char>& content) {
    FILE* f = std::tmpfile();
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    band = f;
    TiledImageStoreAccess::forgetBand(store);
    const unsigned char* row = store.GetRow(255);
    const bool same = row && std::memcmp(row, &good[255 * rowBytes], rowBytes) == 0;
    band = original;
    std::fclose(f);
    return row != nullptr && same;
  };
  ASSERT_TRUE(readsWith(bytes));
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(readsWith(std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut))) << cut;

  // A length above the row's size, a negative length, and damaged deflate data.
  std::vector<unsigned char> damaged = bytes;
  const int32_t huge = 1 << 30, negative = -5;
  std::memcpy(damaged.data(), &huge, 4);
  EXPECT_FALSE(readsWith(damaged));
  std::memcpy(damaged.data(), &negative, 4);
  EXPECT_FALSE(readsWith(damaged));
  damaged = bytes;
  for (size_t i = 4; i < 12; ++i) damaged[i] ^= 0x5A;
  EXPECT_FALSE(readsWith(damaged));
  // An end marker too early leaves rows missing.
  damaged = bytes;
  std::memset(damaged.data(), 0, 4);
  EXPECT_FALSE(readsWith(damaged));

  // The first band was never touched, and the good file still reads.
  EXPECT_EQ(0, std::memcmp(store.GetRow(3), &good[3 * rowBytes], rowBytes));
  EXPECT_TRUE(readsWith(bytes));
}

TEST_F(TiledImageStoreTest, TheImageSourceGivesRowsOnlyInsideTheImageOfALiveStore) {
  auto store = std::make_unique<TiledImageStore>(0.4, 2.6, 100, scene, "image", 32);
  ASSERT_TRUE(store->Render());
  void* handle = reinterpret_cast<void*>(static_cast<intptr_t>(store->GetHandle()));
  const struct {
    int row;
    int flag;
  } cases[] = {{-1, 0}, {0, 1}, {259, 1}, {260, 0}, {1 << 30, 0}};
  for (const auto& c : cases) {
    int w = 0, h = 0, flag = -1;
    void* data = nullptr;
    TiledImageStore::tiled_image_source_callback(c.row, &w, &h, &flag, &data, handle);
    EXPECT_EQ(40, w);
    EXPECT_EQ(260, h);
    EXPECT_EQ(c.flag, flag) << c.row;
    EXPECT_EQ(c.flag == 1, data != nullptr) << c.row;
  }
  // A handle that names no live store gives nothing: not the store's old one, not an address.
  int dummy = 0;
  store.reset();
  for (void* unknown : {handle, static_cast<void*>(&dummy), static_cast<void*>(nullptr)}) {
    int w = -1, h = -1, flag = -1;
    void* data = nullptr;
    TiledImageStore::tiled_image_source_callback(0, &w, &h, &flag, &data, unknown);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, w);
    EXPECT_EQ(nullptr, data);
  }
}

TEST_F(TiledImageStoreTest, TheTextureGoesWithTheStore) {
  auto defined = [](const std::string& name) {
    char definition[4096] = "";
    ZC_KEY image = -1;
    return ZC_PShow_Net_Texture(0, nullptr, name.c_str(), definition, &image);
  };
  std::string several, single;
  {
    TiledImageStore tiled(0.4, 2.6, 100, scene, "image", 32);
    TiledImageStore one(0.4, 2.6, 100, scene, "image");
    several = tiled.GetTextureName();
    single = one.GetTextureName();
    EXPECT_TRUE(defined(several));
    EXPECT_TRUE(defined(single));
  }
  EXPECT_FALSE(defined(several));
  EXPECT_FALSE(defined(single));
}

// Page-sized tile buffers are reused from one print to the next: a new store shows nothing of the
// last one's pixels, before its own rendering or after it, in one tile or several.
TEST_F(TiledImageStoreTest, AStoreShowsNoneOfTheLastStoresPixels) {
  const ZPoint green(0, 1, 0), white(1, 1, 1);
  for (const int edge : {TiledImageStore::GetMaxTileSize(), 1024}) {
    {
      TiledImageStore last(16, 12, 100, scene, "image", edge);
      last.SetWindowColors(green, green);
      ASSERT_TRUE(last.Render());
      ASSERT_EQ(0, last.GetRow(0)[0]);
      ASSERT_EQ(255, last.GetRow(0)[1]);
    }
    TiledImageStore next(16, 12, 100, scene, "image", edge);
    ASSERT_GE(static_cast<size_t>(next.GetTileWidth()) * next.GetTileHeight() * 4, size_t(1) << 20);
    if (next.GetTileRows() * next.GetTileColumns() == 1) {
      // Not rendered yet: blank, as a new buffer is.
      const unsigned char* row = next.GetRow(next.GetHeight() / 2);
      ASSERT_NE(nullptr, row);
      const std::vector<unsigned char> zero(static_cast<size_t>(next.GetWidth()) * 4, 0);
      EXPECT_EQ(0, std::memcmp(row, zero.data(), zero.size()));
    }
    next.SetWindowColors(white, white);
    ASSERT_TRUE(next.Render());
    const std::vector<unsigned char> image = pixels(next);
    size_t greenPixels = 0;
    for (size_t i = 0; i < image.size(); i += 4) greenPixels += image[i] == 0 && image[i + 1] == 255 && image[i + 2] == 0;
    EXPECT_EQ(0u, greenPixels) << "tile edge " << edge;
    EXPECT_EQ(255, image[0]);
  }
}

}  // namespace
