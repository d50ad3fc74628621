// Smooth shadows: the flattened model rendered offscreen, blurred into an alpha mask and shown as a
// texture on one rectangle behind everything.
#include "rendering/ZSmoothShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "rendering/ZImManager.h"
#include "rendering/detail/ZShadowWalk.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

static_assert(sizeof(ZPixelRGB) == 3 && sizeof(ZPixelRGBA) == 4, "pixels are handed to the graphics system as bytes");

// Part of the texture name. It moves on only when a texture has been completed.
int g_textureCounter = 1;

// The weights add up to 56, and SmoothImage divides by that sum. One lit pixel on its own
// therefore gives at most 4 * 255 / 56 = 18 of alpha.
int g_defaultFilter[49] = {1, 1, 1, 1, 1, 1, 1,  //
                           1, 1, 1, 1, 1, 1, 1,  //
                           1, 1, 1, 2, 1, 1, 1,  //
                           1, 1, 2, 4, 2, 1, 1,  //
                           1, 1, 1, 2, 1, 1, 1,  //
                           1, 1, 1, 1, 1, 1, 1,  //
                           1, 1, 1, 1, 1, 1, 1};

bool segmentExists(const char* path) {
  ZC_Begin_Segment_Search(path);
  char found[4096];
  const bool any = ZC_Find_Segment(found);
  ZC_End_Segment_Search();
  return any;
}

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// A shell's points; other surfaces give the corners of their bounding cuboid, measured alone in a
// scratch segment.
std::vector<float> surfacePoints(long key) {
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  if (std::strcmp(type, "shell") == 0) return zv_rendering::ShellPoints(key);
  ZC_KEY owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  char ownerPath[4096] = "";
  ZC_Show_Segment(owner, ownerPath);
  ZC_Create_Segment("/cdummy");
  ZC_Move_By_Key(key, "/cdummy");
  float lo[3], hi[3];
  const bool ok = ZC_Compute_Circumcuboid("/cdummy", lo, hi);
  // Moved back before the scratch segment is deleted, or the surface would go with it. This
  // happens before the result is checked, so a failed measurement also returns the surface to its
  // owner.
  ZC_Move_By_Key(key, ownerPath);
  ZC_Delete_Segment("/cdummy");
  if (!ok) return {};
  return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
}

}  // namespace

ZSmoothShadow::ZSmoothShadow(long modelKey, long shadowKey, bool allowOpengl)
    : ZShadow(modelKey, shadowKey, nullptr),
      m_TextureSize(64),
      m_FilterSize(7),
      m_pFilter(g_defaultFilter),
      m_ImageKey(0),
      m_ShadowMin(0, 0, 0),
      m_ShadowMax(0, 0, 0),
      m_bAllowOpengl(allowOpengl) {
  // Model 5 with counter 3 gives "5shadow3". UnDefineAllShadowTextures builds the same beginning
  // from the model key, so the two formats must change together.
  std::snprintf(m_TextureName, sizeof m_TextureName, "%ldshadow%d", modelKey, g_textureCounter);
}

ZSmoothShadow::~ZSmoothShadow() { CleanUp(); }

// The lower limit is one step of the rounding in ComputeImageSize; a smaller size could round a
// side down to 0.
void ZSmoothShadow::SetTextureSize(int size) { m_TextureSize = size < 64 ? 64 : size; }

// The size must be odd so that the filter has a centre. The array is not copied here, so it has to
// hold size * size values and outlive its use. A refused filter leaves the former one in force.
void ZSmoothShadow::SetFilter(int* filter, int size) {
  if (!filter || size <= 0 || size % 2 == 0) return;
  m_pFilter = filter;
  m_FilterSize = size;
}

// The key is checked before the delete because the image may have gone with its segment in the
// meantime. Resetting the key makes a repeated call harmless to later images. The texture
// definition is left alone.
void ZSmoothShadow::CleanUp() {
  if (m_ImageKey != 0 && segmentExists("/shadowimages")) {
    char type[64] = "";
    ZC_Show_Key_Type(m_ImageKey, type);
    if (std::strcmp(type, "image") == 0) ZC_Delete_By_Key(m_ImageKey);
  }
  m_ImageKey = 0;
}

void ZSmoothShadow::UnDefineShadowTexture() { ZC_UnDefine_Texture(m_TextureName); }

void ZSmoothShadow::UnDefineAllShadowTextures(long modelKey) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%ldshadow", modelKey);
  const size_t length = std::strlen(prefix);
  // Names are gathered first: undefining inside the search would disturb it. The name must begin
  // with the prefix, or model 5 would take the textures of model 15 with it.
  std::vector<std::string> names;
  char name[4096];
  ZC_Begin_Texture_Search();
  while (ZC_Find_Texture(name))
    if (std::strncmp(name, prefix, length) == 0) names.emplace_back(name);
  ZC_End_Texture_Search();
  for (const std::string& texture : names) ZC_UnDefine_Texture(texture.c_str());
}

// A texture size of 0 or a negative filter size keeps the current setting. Model extents come
// first, then plane and light, then the shadow extents, which depend on both; the texture is made
// last from these.
void ZSmoothShadow::Create(ShadowPlaneType type, int textureSize, int filterSize, int* filter) {
  if (!HasShell(m_ModelKey)) return;
  if (textureSize != 0) SetTextureSize(textureSize);
  if (filterSize >= 0) SetFilter(filter, filterSize);
  ZC_Open_Segment_By_Key(m_ShadowKey);
  CalculateTotalModelExtents();
  PlaceByType(type);
  CalculateTotalShadowExtents();
  CreateSoftShadow();
  ZC_Set_Selectability("everything = off");
  ZC_Close_Segment();
}

// Uses the plane and light already set and does not measure the model itself.
void ZSmoothShadow::Create() {
  if (!HasShell(m_ModelKey)) return;
  ZC_Open_Segment_By_Key(m_ShadowKey);
  CalculateTotalShadowExtents();
  CreateSoftShadow();
  ZC_Set_Selectability("everything = off");
  ZC_Close_Segment();
}

// The first-point flag is shared with the model extents, so it must be raised again before this
// separate measurement.
void ZSmoothShadow::CalculateTotalShadowExtents() {
  m_bFirstExtent = true;
  CalculateShadowExtents(m_ModelKey, m_Matrix, 0);
}

void ZSmoothShadow::CalculateShadowExtents(long key, const float* matrix, int depth) {
  float r[16], s[16];
  RotateToGroundPlane(m_GroundPlane, r);
  ShadowMatrix2(s, m_GroundPlane, m_LightPos);
  zv_rendering::ZSharedPoints kept;
  zv_rendering::WalkShadowCaster(
      key, matrix, "shells, cylinders, nurbs surfaces, mesh, include,segment", "smooth shadow's extents",
      kMaxDepth - depth, [&](const std::string&, long item, const float* combined) {
        const std::vector<float>& points = kept.Get(item, surfacePoints);
        if (points.empty()) return;
        // Order of effect: placement in the model, projection onto the plane, then rotation.
        // Swapping the last two would project a turned model onto a plane that has not turned with
        // it.
        float ms[16], all[16];
        ZC_Compute_Matrix_Product(combined, s, ms);
        ZC_Compute_Matrix_Product(ms, r, all);
        const int count = static_cast<int>(points.size() / 3);
        std::vector<float> moved(points.size());
        ZC_Compute_Transformed_Points(count, points.data(), all, moved.data());
        for (int i = 0; i < count; ++i) {
          const float* p = &moved[3 * i];
          if (!finite3(p)) continue;  // a light along the plane projects to infinity
          const ZPoint q(p[0], p[1], p[2]);
          if (m_bFirstExtent) {
            m_ShadowMin = m_ShadowMax = q;
            m_bFirstExtent = false;
          }
          ComputeObjectExtents(m_ShadowMin, m_ShadowMax, &q, 1);
        }
      });
}

void ZSmoothShadow::CreateSoftShadow() {
  // Only the image driver renders into a raster here; the OpenGL choice renders through it too.
  const char* base = ZDB::GetInstanceBase() ? ZDB::GetInstanceBase() : "";
  const Z_FORMAT_TEXT driverPath("/driver/image/%s+%d", base, ZDB::m_nextUID++);
  float s[16], r[16], sr[16];
  ShadowMatrix2(s, m_GroundPlane, m_LightPos);
  RotateToGroundPlane(m_GroundPlane, r);
  // The same projection and rotation as in CalculateShadowExtents, so the drawn model falls within
  // the extents the camera is fitted to.
  ZC_Compute_Matrix_Product(s, r, sr);
  ZC_Open_Segment(driverPath.text());
  ZC_Set_Handedness("left");
  ZC_Set_Rendering_Options("attribute lock = handedness");
  // Black background and white faces: SmoothImage takes a pixel that is not black as shadow.
  ZC_Set_Color_By_Value("windows", "RGB", 0, 0, 0);
  ZC_Set_Color("faces = blue, edges = blue");
  ZC_Set_Rendering_Options("attribute lock = color, no lighting");
  ZC_Set_Rendering_Options("hsra = priority");
  ZC_Set_Color("faces = white,edges = white");
  ZC_Set_Visibility("lights=off, faces = on ,edges = off, lines = off, markers = off");
  ZC_Set_Camera_Projection("stretched");
  ZC_Set_Heuristics("no hidden surfaces");
  ZC_Set_Modelling_Matrix(sr);
  ZC_Include_Segment_By_Key(m_ModelKey);
  // Closing returns to the caller's shadow segment, where the textured rectangle and the settings
  // below belong.
  ZC_Close_Segment();
  // On failure the driver segment still exists and is deleted here; on success CreateShadowTexture
  // has already deleted it.
  if (!CreateShadowTexture(driverPath.text(), r)) {
    ZC_Delete_Segment(driverPath.text());
    return;
  }
  float inverse[16];
  // The rectangle was built in the rotated frame, so the inverse rotation brings it back to the
  // ground plane.
  if (ZC_Compute_Matrix_Inverse(r, inverse)) ZC_Append_Modelling_Matrix(inverse);
  ZC_Set_Heuristics("polygon handedness = right");
  ZC_Set_Visibility("lights=off, faces = on ,edges = off, lines = off, markers = off");
}

// Splits the final image into a render size plus the border the filter adds. Extents of 4 by 2
// with texture size 64 give 128 by 64; a filter of 7 leaves 122 by 58 to render, and SmoothImage
// adds 3 on each side to reach 128 by 64 again.
bool ZSmoothShadow::ComputeImageSize(int& width, int& height, int& renderWidth, int& renderHeight) const {
  const double dx = static_cast<double>(m_ShadowMax.x) - m_ShadowMin.x;
  const double dy = static_cast<double>(m_ShadowMax.y) - m_ShadowMin.y;
  // A flat or inverted extent has no ratio: no shadow rather than an image of no pixels. The rotation
  // onto the plane leaves a flat model a width of rounding noise, so flat is judged against the other side.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const double flat = 1e-5 * std::max(dx, dy);
  if (!(dx > flat) || !(dy > flat)) return false;
  const double a = dx / dy;
  const double size = m_TextureSize;
  double w, h;
  if (dx > dy)
    w = size * a, h = size;
  else
    w = size, h = size / a;
  // Whole multiples of 64 up to 256; the sides are capped before the conversion to int.
  // Rounding noise of the extents must not drop an exact 2:1 to one step less.
  const auto side = [](double v) { return 64 * std::min(static_cast<int>(std::min(v, 1024.0) + 1e-3) / 64, 4); };
  width = side(w);
  height = side(h);
  renderWidth = width - m_FilterSize + 1;
  renderHeight = height - m_FilterSize + 1;
  return renderWidth >= 1 && renderHeight >= 1;
}

bool ZSmoothShadow::CreateShadowTexture(const char* driverPath, const float* rotation) {
  (void)rotation;
  int width = 0, height = 0, rw = 0, rh = 0;
  // Checked before any segment is made, so this return leaves nothing to undo here.
  if (!ComputeImageSize(width, height, rw, rh)) return false;
  const float dx = m_ShadowMax.x - m_ShadowMin.x, dy = m_ShadowMax.y - m_ShadowMin.y;
  const float cx = (m_ShadowMax.x + m_ShadowMin.x) / 2, cy = (m_ShadowMax.y + m_ShadowMin.y) / 2;
  const float a = dx / dy;

  const Z_FORMAT_TEXT nullPath("/driver/null/%d", ZDB::m_nextUID++);
  // The image is inserted by reference and drawn into this memory, so the vector must neither be
  // resized nor released until the segments that use it are gone.
  std::vector<ZPixelRGB> raster(static_cast<size_t>(rw) * rh);
  ZC_Open_Segment(nullPath.text());
  const ZC_KEY image = ZC_Insert_Image_By_Ref(0, 0, 0, "rgb, name = dummy", rw, rh, raster.data());
  ZC_Close_Segment();

  ZC_Open_Segment(driverPath);
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("use window id = (image key = %s%p), isolated, subscreen = (-1, 1, -1, 1)",
                                      ZUtility::extra_pointer_format(), reinterpret_cast<void*>(image))
                            .text());
  ZC_Set_Window_Frame("off");
  // All at once: one component at a time passes through cameras the graphics system refuses. The
  // step back is kept distinct from the target in float at any height of the plane.
  const float target[3] = {cx, cy, m_ShadowMin.z};
  const float back = std::max(0.0001f, std::fabs(m_ShadowMin.z) * 1e-5f);
  const float position[3] = {cx, cy, m_ShadowMin.z - back};
  const float up[3] = {0, 1, 0};
  // The field is exactly the width and height of the shadow extents, so the raster covers the
  // shadow without a margin; the blur adds its own.
  ZC_Set_Camera(position, target, up, dx, dy, "stretched");
  ZC_Close_Segment();
  // Draws at once. The raster holds the picture only after this call.
  ZC_Update_One_Display(driverPath);

  // The driver goes before the image it draws into. The flush between them empties the open shadow
  // segment, so a new rectangle replaces the previous one.
  ZC_Delete_Segment(driverPath);
  ZC_Flush_Contents(".", "everything");
  ZC_Delete_Segment(nullPath.text());

  ZPixelRGBA* mask = nullptr;
  // Half of an odd filter size rounds down, 7 to 3, and the mask comes out at exactly width by
  // height, as the image insertion below expects.
  SmoothImage(raster.data(), &mask, rw, rh, m_FilterSize / 2, m_pFilter);
  raster.clear();

  const long shadowSegment = ZC_Open_Segment("/shadowimages");
  (void)shadowSegment;
  ZC_Set_Visibility("everything = off");
  // The previous image carries the same name, so it has to be gone before the new one is inserted.
  CleanUp();
  m_ImageKey = ZC_Insert_Image(0, 0, 0, Z_FORMAT_TEXT("rgba, name = image-%s", m_TextureName).text(), width, height,
                               mask);
  ZC_Close_Segment();
  delete[] mask;
  ZC_Define_Texture(m_TextureName, Z_FORMAT_TEXT("source = image-%s, interpolation filter = on", m_TextureName).text());

  const float pts[12] = {-dx / 2, -dy / 2, 0, -dx / 2, dy / 2, 0, dx / 2, -dy / 2, 0, dx / 2, dy / 2, 0};
  // Texture coordinates follow the vertex order above: the corner at -dx/2, -dy/2 gets (0, 0) and
  // the one at dx/2, dy/2 gets (1, 1).
  const float params[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
  const ZC_KEY mesh = ZC_Insert_Mesh(2, 2, pts);
  ZC_MSet_Vertex_Parameters(mesh, 0, 4, 3, params);
  ZImManager::GetCurrentZImManager()->SetCallback("draw dc reshaded triangle", "ZImUtility_draw_segment_in_background");
  ZC_Set_Color(Z_FORMAT_TEXT("faces=(diffuse=white %s)", m_TextureName).text());
  ZC_Set_Rendering_Options("lighting interpolation=gouraud");
  // Enlarges the rectangle, the shorter side by the larger factor. A ratio of 2 gives 1.15 by 1.3,
  // and 0.5 gives 1.3 by 1.15. The branches meet at their limits: at 0.2 and at 5 the formula
  // yields the fixed 1.75, and at 1 both factors are 1.15.
  if (a <= 0) {
  } else if (a < 0.2f) {
    ZC_Scale_Object(1.75f, 1.15f, 1);
  } else if (a < 1) {
    ZC_Scale_Object(1 + 0.15f / a, 1.15f, 1);
  } else if (a <= 5) {
    ZC_Scale_Object(1.15f, 1 + 0.15f * a, 1);
  } else {
    ZC_Scale_Object(1.15f, 1.75f, 1);
  }
  // Comes after the scaling, which is meant to act while the rectangle is centred on the origin.
  ZC_Translate_Object(cx, cy, m_ShadowMin.z - (m_ShadowMax.z - m_ShadowMin.z) / 1000);
  ++g_textureCounter;
  return true;
}

// Blurs the raster into an image larger by half on every side, so the soft edge has room. The
// caller receives the array and must release it with delete[]; unusable arguments leave the result
// null. The filter must hold (2 * half + 1) squared weights.
void ZSmoothShadow::SmoothImage(const ZPixelRGB* image, ZPixelRGBA** result, int w, int h, int half,
                                const int* filter) {
  *result = nullptr;
  if (!image || !filter || w < 1 || h < 1 || half < 0) return;
  const int rw = w + 2 * half, rh = h + 2 * half, side = 2 * half + 1;
  ZPixelRGBA* out = new ZPixelRGBA[static_cast<size_t>(rw) * rh];
  long sum = 0;
  for (int k = 0; k < side * side; ++k) sum += filter[k];
  // Lit pixels as 0/1, so the filter loop reads one byte a tap.
  std::vector<unsigned char> lit(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = image[i].r() || image[i].g() || image[i].b();
  // Every pixel gets the same grey; the shadow's shape is in the alpha alone.
  const unsigned char grey = static_cast<unsigned char>(m_Brightness);
  for (int y = 0; y < rh; ++y) {
    for (int x = 0; x < rw; ++x) {
      long total = 0;
      for (int j = -half; j <= half; ++j) {
        // Shifts from output to source coordinates. With half = 3, output row 0 reaches source
        // rows -6 to 0, so only the last filter row counts, while output row 3 is centred on
        // source row 0. Rows outside the source add nothing.
        const int sy = y + j - half;
        if (sy < 0 || sy >= h) continue;
        // Points at the middle of the filter row, so that row[i] is valid for negative i down to
        // -half.
        const int* row = filter + (j + half) * side + half;
        const unsigned char* src = &lit[static_cast<size_t>(sy) * w];
        for (int i = -half; i <= half; ++i) {
          const int sx = x + i - half;
          if (sx >= 0 && sx < w && src[sx]) total += row[i] * 255L;
        }
      }
      // With the default filter, all taps lit give 255, and lit weights of 28 out of 56 give 127.
      // A sum of zero or less gives full transparency instead of a division by zero.
      long alpha = sum > 0 ? total / sum : 0;
      // Negative weights in a filter can push the quotient past either end, and the byte would
      // then wrap round.
      if (alpha > 255) alpha = 255;
      if (alpha < 0) alpha = 0;
      out[static_cast<size_t>(y) * rw + x].Set(grey, grey, grey, static_cast<unsigned char>(alpha));
    }
  }
  *result = out;
}
