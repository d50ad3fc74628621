#pragma once
// ZVerticalUtility: tools for scanned data. Point clouds are shells without faces; they are coloured by their
// distance to the modelled surfaces (shells with faces) and marked "colorized = true", which travels with
// saved scenes, so a cloud is coloured once.
#include "../foundation/ZExport.h"

class Z_API ZVerticalUtility {
 public:
  // Below the segment, each cloud's markers get colour-map index 0.024 × the distance to the surface
  // (index 13 beyond 500 units). With several surfaces the first one found decides, as stored.
  // Nothing changes without both clouds and surfaces.
  static void ColorizePointCloud(long segment);
};
