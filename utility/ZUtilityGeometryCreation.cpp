#include "utility/ZUtilityGeometryCreation.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/detail/ZOpenSegment.h"
#include "zelvar/zc.h"

namespace {

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ZUtilityGeometryCreation::SetCuttingPlaneVisibilityForAll(long key, const char* visibility) {
  if (key == -1 || !visibility) return;
  // Collect first: opening segments inside a running search would disturb it.
  std::vector<long> planes;
  {
    zv_detail::ZOpenKey open(key);
    char type[64];
    ZC_KEY k = -1;
    ZC_Begin_Contents_Search("...", "segments");
    while (ZC_Find_Contents(type, &k))
      if (k != key && lastComponent(pathOf(k)) == "cp") planes.push_back(k);
    ZC_End_Contents_Search();
  }

  for (long plane : planes) {
    long owner = -1;
    ZC_Show_Owner_By_Key(plane, &owner);
    const std::string ownerPath = owner == -1 ? std::string() : pathOf(owner);
    const bool section = ownerPath.find("twosection") != std::string::npos ||
                         ownerPath.find("threesection") != std::string::npos;
    zv_detail::ZOpenKey open(plane);
    if (section) ZC_Open_Segment("temp");
    ZC_Set_Visibility(visibility);
    if (section) ZC_Close_Segment();
  }
}
