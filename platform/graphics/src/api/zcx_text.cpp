// Host extension: the font of raster text.
#include "zelvar/zcx.h"

#include "render/outline_font.h"

void ZCX_Set_Text_Font(const char* file) { zelvar::render::font::setFontFile(file ? file : ""); }
