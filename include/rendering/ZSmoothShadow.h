#pragma once
// ZSmoothShadow: a soft shadow under a model. The model, flattened onto the ground plane and seen from
// straight above it, is rendered offscreen; the silhouette is blurred into an alpha mask that becomes
// a texture (its image in "/shadowimages") on one rectangle drawn behind everything, just below the
// model. Each texture is named "<model key>shadow<counter>", so a model's textures can be found by name.
#include "../foundation/ZExport.h"
#include "../foundation/ZPixelRGB.h"
#include "../foundation/ZPixelRGBA.h"
#include "ZShadow.h"

class Z_API ZSmoothShadow : public ZShadow {
 public:
  ZSmoothShadow(long modelKey, long shadowKey, bool allowOpengl);
  ZSmoothShadow(const ZSmoothShadow&) = default;
  ZSmoothShadow& operator=(const ZSmoothShadow&) = default;
  // CleanUp.
  virtual ~ZSmoothShadow();

  int GetTextureSize() const { return m_TextureSize; }
  // Sizes below 64 become 64: a smaller side rounds to an image of no pixels.
  void SetTextureSize(int size);
  int GetFilterSize() const { return m_FilterSize; }
  // size × size weights, row by row, kept by the caller. An even or non-positive size is refused: the
  // filter is read around its middle cell.
  void SetFilter(int* filter, int size);
  void SetAllowOpenglShadow(bool allow) { m_bAllowOpengl = allow; }
  const char* GetTextureName() const { return m_TextureName; }
  long GetImageKey() const { return m_ImageKey; }
  void GetShadowExtents(ZPoint& min, ZPoint& max) const { min = m_ShadowMin; max = m_ShadowMax; }

  // textureSize 0 keeps the current size; filterSize below 0 keeps the current filter. Nothing when
  // the model has no surface geometry or its shadow has no width or depth.
  void Create(ShadowPlaneType type, int textureSize, int filterSize, int* filter);
  // The same with the plane and light as they are set.
  void Create();
  // Deletes this shadow's image.
  void CleanUp();
  void UnDefineShadowTexture();
  // Undefines every texture whose name begins with the model key followed by "shadow".
  static void UnDefineAllShadowTextures(long modelKey);

  // The blurred alpha mask of an RGB image: result gets (w + 2 half) × (h + 2 half) pixels (new[]),
  // alpha the weighted share of non-black pixels under the (2 half + 1)² filter, colour brightness.
  void SmoothImage(const ZPixelRGB* image, ZPixelRGBA** result, int width, int height, int half, const int* filter);
  // Image sides (multiples of 64, at most 256) and the render size for the current shadow extents;
  // false when the shadow has no width or depth or the render would have no pixels.
  bool ComputeImageSize(int& width, int& height, int& renderWidth, int& renderHeight) const;

  void CalculateTotalShadowExtents();

 protected:
  void CreateSoftShadow();
  bool CreateShadowTexture(const char* driverPath, const float* rotation);
  void CalculateShadowExtents(long key, const float* matrix, int depth);

 private:
  int m_TextureSize;
  int m_FilterSize;
  int* m_pFilter;
  long m_ImageKey;
  ZPoint m_ShadowMin, m_ShadowMax;
  char m_TextureName[256];
  bool m_bAllowOpengl;
};
