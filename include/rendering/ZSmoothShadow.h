#pragma once
// ZSmoothShadow: soft shadows drawn from a texture per shadow. Each texture is named
// "<model key>shadow<counter>", so a model's shadow textures can be found by name alone.
#include "../foundation/ZExport.h"

class Z_API ZSmoothShadow {
 public:
  // Undefines every texture whose name begins with the model key followed by "shadow".
  static void UnDefineAllShadowTextures(long modelKey);
};
