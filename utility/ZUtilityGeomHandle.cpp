/*
 * Clears handle geometry out of a scene and tells which handle a key belongs to. A key is traced
 * up through its owners to the segment carrying the marking user option, and the deletion pass
 * applies that test to the segments below the open one. ClearAllHandles therefore opens the scene,
 * then the model, before each pass.
 */
#include "utility/ZUtilityGeomHandle.h"

#include <cstring>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

using zselection::KeyType;
using zselection::OwnerOf;

bool NamedCpbox(long segment) {
  char last[4096] = "";
  ZC_Parse_String(zselection::SegmentPath(segment).c_str(), "/", -1, last);
  last[sizeof last - 1] = '\0';
  return std::strcmp(last, "cpbox") == 0;
}

// Below the open segment. A segment found below one the pass has already deleted is gone and
// skipped.
void DeleteHandles(bool unmark) {
  for (long segment : zutility::FindKeys("...", "segments")) {
    if (!zselection::KeyExists(segment)) continue;
    if (unmark && ZC_Show_Existence_By_Key(segment, "user options = hashandles") > 0) {
      zv_detail::ZOpenKey open(segment);
      ZC_UnSet_One_User_Option("hashandles");
    }
    // Because IsGeomHandle also climbs the owners, a segment nested inside a handle qualifies as
    // well as the marked segment itself.
    if (segment < 0 && (ZUtilityGeomHandle::IsGeomHandle(segment) != -1 || NamedCpbox(segment)))
      ZC_Delete_By_Key(segment);
  }
}

}  // namespace

long ZUtilityGeomHandle::IsGeomHandle(long key) {
  if (key == -1) return -1;
  const std::string type = KeyType(key);
  long segment = key;
  // A marker or shell carries no option here, so the climb starts at its owning segment.
  if (type == "marker" || type == "shell") segment = OwnerOf(key);
  else if (type != "segment") return -1;
  // Names of user options match in any case; the option is written "GeomHandle".
  for (; segment != -1; segment = OwnerOf(segment))
    if (ZC_Show_Existence_By_Key(segment, "user options = geomhandle") > 0) return segment;
  return -1;
}

void ZUtilityGeomHandle::ClearAllHandles(ZBaseView* view) {
  if (!view) {
    DeleteHandles(true);
    return;
  }
  {
    zv_detail::ZOpenKey scene(view->GetSceneKey());
    DeleteHandles(true);
  }
  if (ZBaseModel* model = view->GetModel()) {
    zv_detail::ZOpenKey open(model->GetModelKey());
    DeleteHandles(false);
  }
}
