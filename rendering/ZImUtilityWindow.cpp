// The gradient window background of ZBaseView::SetWindowColorRange.
#include "core/ZBaseView.h"
#include "rendering/ZImUtility.h"
#include "zelvar/zic.h"

namespace {

// Packs a color whose parts run from 0 to 1 into bytes with full opacity. Values outside are
// clamped and fractions cut: 1.5 gives 255, 0.5 gives 127.
zic_rgba packed(const ZPoint& c) {
  auto channel = [](float v) {
    const float s = v * 255.0f;
    return static_cast<unsigned char>(s < 0 ? 0 : (s > 255 ? 255 : static_cast<int>(s)));
  };
  return ZIC_Pack_RGBAS32(channel(c.x), channel(c.y), channel(c.z), 255);
}

}  // namespace

void ZImUtility::draw_gradiated_window_background(const zic_rendition_s* r, const zic_int_rectangle* extent) {
  if (!r || !extent) return;
  const int pattern = ZIC_Show_Window_Pattern(r);
  if (pattern == 17) return;
  long handle = 0;
  ZBaseView* view = nullptr;
  // The view is looked up for pattern 0 alone. Other patterns, a missing index and a handle
  // without a view all leave it null and end in the ordinary window drawing below.
  if (pattern == 0 && ZIC_Show_User_Index(r, ZBaseView::ViewIndexTag, &handle)) view = ZBaseView::FromHandle(handle);
  if (!view) {
    ZIC_Draw_Window(r, extent);
    return;
  }
  ZPoint top, bottom;
  int percentage = 100;
  ZIC_Unsafe_Threading(r, true);
  view->GetWindowColor(top, bottom, percentage);
  ZIC_Unsafe_Threading(r, false);

  const float left = static_cast<float>(extent->left) - 1, right = static_cast<float>(extent->right) + 1;
  const float lower = static_cast<float>(extent->bottom) - 1, upper = static_cast<float>(extent->top) + 1;
  const float height = static_cast<float>(extent->top - extent->bottom);
  // Bottom 0, top 200 and 25 percent give 0 + 200 - 50 - 1 = 149: the blend takes the part above,
  // the plain color the part below.
  const float split = static_cast<float>(extent->bottom) + height - height * static_cast<float>(percentage) / 100.0f - 1;

  zic_rendition_s* own = ZIC_New_Rendition(r);
  ZIC_Set_Face_Displacement(own, 0);
  const zic_rgba a = packed(top), c = packed(bottom);
  // The rows match those of colors corner by corner: the first two triangles blend upwards to the
  // top color, the last two are plain. A corner moved here needs its color moved as well.
  const zic_dc_point triangles[4][3] = {{{left, split, 0}, {right, split, 0}, {left, upper, 0}},
                                        {{right, split, 0}, {left, upper, 0}, {right, upper, 0}},
                                        {{left, split, 0}, {right, split, 0}, {left, lower, 0}},
                                        {{right, split, 0}, {left, lower, 0}, {right, lower, 0}}};
  const zic_rgba colors[4][3] = {{c, c, a}, {c, a, a}, {c, c, c}, {c, c, c}};
  for (int i = 0; i < 4; ++i) ZIC_Draw_DC_Gouraud_Triangle(own, triangles[i], colors[i]);
  ZIC_Free_Rendition(own);
}
