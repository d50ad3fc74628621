// Smooth shadows: image sizes, the blur, the mask of a lit box and where the rectangle is drawn.
#include "rendering/ZSmoothShadow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "support/BoxShadow.h"
#include "support/IncludeChain.h"
#include "support/RecordingErrorHandler.h"
#include "zelvar/zc.h"

namespace {

class SmoothShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZC_Reset_System();
    ZDB::SetDriverType("image");
    ZDB::SetInstanceBase("soft");
    db = new ZDB;
    db->Init();
    model = ZC_Create_Segment("/include library/model");
    shadows = ZC_Create_Segment("/include library/shadows");
  }
  void TearDown() override {
    delete db;
    ZC_Reset_System();
  }
  ZDB* db = nullptr;
  long model = -1, shadows = -1;
};

TEST_F(SmoothShadowTest, ImageSizesFollowTheExtents) {
  const struct {
    int textureSize;
    float dx, dy;
    bool made;
    int w, h, rw, rh;
  } cases[] = {
      {64, 2, 1, true, 128, 64, 122, 58},   {512, 1, 1, true, 256, 256, 250, 250}, {64, 1, 4, true, 64, 256, 58, 250},
      {64, 0, 1, false, 0, 0, 0, 0},        {64, 1, 0, false, 0, 0, 0, 0},         {1, 2, 1, true, 128, 64, 122, 58},
  };
  for (const auto& c : cases) {
    ZSmoothShadow shadow(model, shadows, false);
    shadow.SetTextureSize(c.textureSize);
    zvtest::InsertBox(model, 0, 1);
    ZC_Open_Segment_By_Key(model);
    ZC_Flush_Contents(".", "geometry");
    const float p[] = {0, 0, 0, c.dx, 0, 0, c.dx, 0, c.dy, 0, 0, c.dy};
    const int f[] = {4, 0, 1, 2, 3};
    ZC_Insert_Shell(4, p, 5, f);
    ZC_Close_Segment();
    shadow.SetShadowGroundPlane(ZPlane(0, 1, 0, 0));
    shadow.SetShadowLightPos(ZPoint(0, 1, 0));
    shadow.CalculateTotalShadowExtents();
    int w = 0, h = 0, rw = 0, rh = 0;
    ZPoint lo, hi;
    shadow.GetShadowExtents(lo, hi);
    EXPECT_EQ(c.made, shadow.ComputeImageSize(w, h, rw, rh)) << c.dx << " " << c.dy << " " << lo.x << " " << lo.y << " " << lo.z << " / " << hi.x << " " << hi.y << " " << hi.z;
    if (!c.made) continue;
    EXPECT_EQ(std::vector<int>({w, h, rw, rh}), std::vector<int>({c.w, c.h, c.rw, c.rh})) << c.textureSize << " " << lo.x << " " << lo.y << " " << lo.z << " / " << hi.x << " " << hi.y << " " << hi.z;
  }
}

TEST_F(SmoothShadowTest, SmoothImageBlursTheSilhouette) {
  const int w = 20, h = 20, half = 3;
  std::vector<ZPixelRGB> image(w * h);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) image[y * w + x].Set(255, 255, 255);
  ZSmoothShadow shadow(model, shadows, false);
  int filter[49];
  for (int& f : filter) f = 1;
  filter[24] = 4;
  ZPixelRGBA* out = nullptr;
  shadow.SmoothImage(image.data(), &out, w, h, half, filter);
  ASSERT_NE(out, nullptr);
  const int rw = w + 2 * half;
  for (int y = 0; y < h + 2 * half; ++y)
    for (int x = 0; x < rw; ++x) {
      // Result (x, y) sees source pixels (x - 2 half .. x, y - 2 half .. y).
      const int sx = x - half, sy = y - half;  // the source pixel under the filter's middle
      const int gapX = sx < 5 ? 5 - sx : (sx > 14 ? sx - 14 : 0), gapY = sy < 5 ? 5 - sy : (sy > 14 ? sy - 14 : 0);
      const ZPixelRGBA& p = out[y * rw + x];
      if (gapX > half || gapY > half) {
        EXPECT_EQ(p.a(), 0) << x << "," << y;
      }
      if (sx - half >= 5 && sx + half <= 14 && sy - half >= 5 && sy + half <= 14) {
        EXPECT_EQ(p.a(), 255);
      }
      EXPECT_EQ(p.r(), 180);
    }
  delete[] out;
}

TEST_F(SmoothShadowTest, BoxLitFromAboveCastsAMaskDrawnBehindTheModel) {
  zvtest::InsertBox(model, 0, 1);
  ZSmoothShadow first(model, shadows, false);
  first.Create(0, 0, -1, nullptr);
  ASSERT_NE(first.GetImageKey(), 0);
  int w = 0, h = 0;
  float x, y, z;
  char format[64];
  ZC_Show_Image_Size(first.GetImageKey(), &x, &y, &z, format, &w, &h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  ZC_Show_Image(first.GetImageKey(), &x, &y, &z, format, &w, &h, px.data());
  int opaque = 0;
  for (size_t i = 3; i < px.size(); i += 4) opaque += px[i] == 255;
  EXPECT_GT(opaque, 64 * 64 / 4);
  // The rectangle lies under the box and is drawn behind it: the box's colour wins at the middle.
  std::vector<unsigned char> zeros(32 * 32 * 4, 0);
  ZC_Open_Segment("/driver/null/probe");
  const long image = ZC_Insert_Image(0, 0, 0, "rgba", 32, 32, zeros.data());
  ZC_Close_Segment();
  char opt[128];
  std::snprintf(opt, sizeof opt, "use window id = (image key = %p)", reinterpret_cast<void*>(image));
  ZC_QSet_Driver_Options("/driver/image/probe", opt);
  ZC_Open_Segment("/driver/image/probe");
  ZC_Set_Color("windows = white");
  const float eye[3] = {0.5f, 5, 0.5f}, centre[3] = {0.5f, 0, 0.5f}, up[3] = {0, 0, 1};
  ZC_Set_Camera(eye, centre, up, 3, 3, "orthographic");
  ZC_Open_Segment("box");
  ZC_Set_Color("faces = red");
  ZC_Set_Rendering_Options("no lighting");
  ZC_Include_Segment_By_Key(model);
  ZC_Close_Segment();
  ZC_Include_Segment_By_Key(shadows);
  ZC_Close_Segment();
  ZC_Update_One_Display("/driver/image/probe");
  std::vector<unsigned char> probe(32 * 32 * 4);
  ZC_Show_Image(image, &x, &y, &z, format, &w, &h, probe.data());
  const unsigned char* mid = &probe[(16 * 32 + 16) * 4];
  EXPECT_GT(mid[0], 200);
  EXPECT_LT(mid[1], 60);

  // A second shadow gets another name; both go with the model's textures.
  ZSmoothShadow second(model, ZC_Create_Segment("/include library/shadows2"), false);
  second.Create(0, 0, -1, nullptr);
  EXPECT_STRNE(first.GetTextureName(), second.GetTextureName());
}

TEST_F(SmoothShadowTest, FlatModelAndModelWithoutSurfacesMakeNoShadow) {
  ZC_Open_Segment_By_Key(model);
  const float line[] = {0, 0, 0, 1, 1, 1};
  ZC_Insert_Polyline(2, line);
  ZC_Close_Segment();
  ZSmoothShadow none(model, shadows, false);
  none.Create(0, 0, -1, nullptr);
  EXPECT_EQ(none.GetImageKey(), 0);
  // A flat square standing upright on its edge: seen from above it has no depth.
  ZC_Open_Segment_By_Key(model);
  const float p[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int f[] = {4, 0, 1, 2, 3};
  ZC_Insert_Shell(4, p, 5, f);
  ZC_Close_Segment();
  ZSmoothShadow flat(model, shadows, false);
  flat.Create(0, 0, -1, nullptr);
  EXPECT_EQ(flat.GetImageKey(), 0);
  ZSmoothShadow odd(model, shadows, false);
  int even[4] = {1, 1, 1, 1};
  odd.SetFilter(even, 2);
  EXPECT_EQ(odd.GetFilterSize(), 7);
}

// The flattened model's extents are per instance and kept within the bound of what a walk may visit:
// a cube shared through a chain of 24 segments that each include the next twice (2^23 uses, all in
// one place) casts the extents of one cube, with one note a walk; 100 uses side by side are measured
// whole, without one.
TEST_F(SmoothShadowTest, SharedIncludesAreMeasuredWithinTheWalksBoundAndAnAssemblyWhole) {
  const struct {
    int levels, uses;
    float width;
    size_t notes;
  } cases[] = {{1, 0, 1, 0}, {24, 0, 1, 2}, {0, 100, 199, 0}};
  ZPoint oneLo, oneHi;
  for (const auto& c : cases) {
    ZC_Flush_Contents("/include library/model", "everything");
    if (c.levels) {
      zvtest::BuildIncludeChain(c.levels, model, c.levels == 1 ? "/include library/one" : "/include library/chain");
    } else {
      zvtest::BuildCubeAssembly(model, c.uses);
    }
    zvtest::RecordingErrorHandler errors;
    ZSmoothShadow shadow(model, shadows, false);
    shadow.SetShadowGroundPlane(ZPlane(0, 1, 0, 0));
    shadow.SetShadowLightPos(ZPoint(0, 1, 0));
    shadow.CalculateTotalModelExtents();
    shadow.CalculateTotalShadowExtents();
    ZPoint lo, hi;
    shadow.GetModelExtents(lo, hi);
    EXPECT_FLOAT_EQ(c.width, hi.x - lo.x) << c.levels;
    shadow.GetShadowExtents(lo, hi);
    if (c.levels == 1) {
      oneLo = lo;
      oneHi = hi;
      EXPECT_LT(lo.x, hi.x);
    } else if (c.levels) {
      EXPECT_FLOAT_EQ(oneLo.x, lo.x);
      EXPECT_FLOAT_EQ(oneHi.x, hi.x);
      EXPECT_FLOAT_EQ(oneHi.y, hi.y);
    }
    ASSERT_EQ(c.notes, errors.size()) << c.levels;
    if (c.notes) {
      EXPECT_EQ(0u, errors.errors()[0].messages.at(0).find("shadow's model extents: the scene below"));
      EXPECT_EQ(0u, errors.errors()[1].messages.at(0).find("smooth shadow's extents: the scene below"));
    }
  }
}

}  // namespace
