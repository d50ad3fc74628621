// Host extension: the font of raster text.
#include "zelvar/zcx.h"

#include "api/call_guard.h"
#include "render/drivers.h"
#include "render/outline_font.h"

void ZCX_Set_Text_Font(const char* file) ZC_GUARDED {
  zelvar::render::font::setFontFile(file ? file : "");
  // Text already drawn changes shape: every driver draws again, as after a definition.
  zelvar::render::noteSceneChange();
} ZC_FAILS()
