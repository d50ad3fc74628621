// Picking under the cursor for a view, and selecting what was picked in the view's selection set.
#include <algorithm>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZSelectionItem.h"
#include "markup/ZUtilityAnnotation.h"
#include "utility/ZUtility.h"
#include "utility/detail/ZEntityLevel.h"
#include "zelvar/zc.h"

namespace {

std::string keyType(long key) {
  char type[256] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  return type;
}

struct Pick {
  long hit = -1;     // own key of what was hit
  long select = -1;  // what to select: the hit, or the reference that shows it
  std::vector<long> includes;  // outermost first
};

// Picks at window point (x, y) in the view's scene; smart counts every type holding "include".
Pick pickAt(ZBaseView* view, float x, float y, bool smart) {
  Pick pick;
  int found = 0;
  {
    zutility::EntityLevel level(view);
    ZC_Open_Segment_By_Key(view->GetViewKey());
    found = ZC_Compute_Selection(".", "./scene/overwrite", "v", x, y);
    ZC_Close_Segment();
  }
  if (found <= 0) return pick;
  ZC_Show_Selection_Original_Key(&pick.hit);
  pick.select = pick.hit;
  int count = 0;
  ZC_Show_Selection_Keys_Count(&count);
  if (count <= 0) return pick;
  std::vector<ZC_KEY> keys(static_cast<size_t>(count));
  ZC_Show_Selection_Original_Keys(&count, keys.data());
  // The path runs from the hit out to the view: the outermost include comes first when walked back.
  for (size_t i = keys.size(); i-- > 0;) {
    const std::string type = keyType(keys[i]);
    if (smart ? type.find("include") != std::string::npos : type == "include")
      pick.includes.push_back(keys[i]);
    else if (type == "reference")
      pick.select = keys[i];
  }
  return pick;
}

}  // namespace

long ZUtility::SelectUnderCursor(ZBaseView* view, float x, float y, bool select, bool deselect) {
  if (!view) return -1;
  Pick pick = pickAt(view, x, y, false);
  if (pick.hit == -1) return -1;
  ZSelectionSet* set = view->GetSelection();
  if (select && set) {
    if (deselect) {
      if (set->IsSelected(pick.select)) set->DeSelect(pick.select, false);
    } else if (!set->IsSelected(pick.select)) {
      set->Select(pick.select, static_cast<int>(pick.includes.size()), pick.includes.data(), true);
    }
  }
  return pick.hit;
}

long ZUtility::SmartSelectUnderCursor(ZBaseView* view, float x, float y, bool select, bool deselect) {
  if (!view) return -1;
  Pick pick = pickAt(view, x, y, true);
  if (pick.hit == -1 || ZUtilityAnnotation::IsNote(pick.select)) return -1;
  ZSelectionSet* set = view->GetSelection();
  if (select && set) {
    const int count = static_cast<int>(pick.includes.size());
    const long* includes = pick.includes.data();
    if (deselect) {
      if (set->IsSelected(pick.select, count, includes)) set->DeSelect(pick.select, count, includes, true);
    } else if (!set->IsSelected(pick.select, count, includes)) {
      set->Select(pick.select, count, includes, true);
    }
  }
  return pick.hit;
}

bool ZUtility::BuildIncludePathFromSelection(ZSmartSelItem* item, int* count, long* path, int pathSize) {
  if (!item) {
    if (count) *count = 0;
    return false;
  }
  std::vector<long> includes(static_cast<size_t>(item->GetIncludeCount()));
  item->GetIncludeKeys(includes.data());
  std::reverse(includes.begin(), includes.end());
  return BuildIncludePath(item->GetKey(), includes.data(), static_cast<int>(includes.size()), path, count, -1,
                          pathSize);
}
