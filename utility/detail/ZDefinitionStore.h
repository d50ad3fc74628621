#pragma once
// A model's store of definitions: a segment hidden under a lock and excluded from bounding, holding
// what its includes show elsewhere. A walk over what the scene shows leaves it out, or it meets
// every definition once more at its stored place.
#include "zelvar/zc.h"

#include <cstring>

namespace zutility {

inline bool IsDefinitionStore(long segment) {
  // Nearly every segment lacks the heuristic: one cheap question settles those.
  if (ZC_Show_Existence_By_Key(segment, "heuristics=exclude bounding") <= 0) return false;
  if (ZC_Show_Existence_By_Key(segment, "visibility") <= 0 ||
      ZC_Show_Existence_By_Key(segment, "rendering options=attribute lock") <= 0)
    return false;
  char excluded[64] = "", visibility[4096] = "", lock[4096] = "";
  ZC_Open_Segment_By_Key(segment);
  ZC_Show_One_Heuristic("exclude bounding", excluded);
  ZC_Show_Visibility(visibility);
  ZC_Show_One_Rendering_Option("attribute lock", lock);
  ZC_Close_Segment();
  return std::strcmp(excluded, "on") == 0 && (std::strcmp(visibility, "off") == 0 || std::strcmp(visibility, "everything=off") == 0) &&
         std::strstr(lock, "visibility") != nullptr;
}

}  // namespace zutility
