/*
 * Colours point clouds by how far their points lie from a surface. Shells under the given segment
 * are first sorted by whether they have faces: those without are clouds, those with are surfaces,
 * and nothing is coloured unless both kinds are found. A coloured cloud gets a user option that
 * makes later calls pass it over.
 */
#include "utility/ZVerticalUtility.h"

#include "foundation/VArray.h"
#include "zelvar/zc.h"

#include <cstring>
#include <vector>

namespace {

// Distance of every cloud point to one surface, within the limit.
struct PointShellDistance {
  int point_count = 0;
  const float* points = nullptr;
  double limit = 500.0;
  int shell_point_count = 0;
  const float* shell_points = nullptr;
  int flist_len = 0;
  const int* flist = nullptr;
  std::vector<float> results;
};

// A distance at the limit of 500 gives index 12, so 13 lies outside that range and marks points
// without a distance. A change of the limit has to keep these two constants in step.
constexpr float kIndexPerUnit = 0.024f;
constexpr float kFarIndex = 13.0f;

// "colorized" as stored on the cloud; read with its length, so a long value from a loaded scene is
// never copied into a short buffer.
bool alreadyColorized(long cloud) {
  ZC_Open_Geometry(cloud);
  bool done = false;
  if (ZC_Show_Existence("user options = colorized")) {
    int length = 0;
    ZC_Show_One_User_Option_Length("colorized", &length);
    if (length >= 0 && length < 16) {
      char value[16] = "";
      ZC_Show_One_User_Option("colorized", value);
      done = std::strcmp(value, "true") == 0;
    }
  }
  ZC_Close_Geometry();
  return done;
}

void colorize(long cloud, const VArray<long>& surfaces) {
  if (alreadyColorized(cloud)) return;
  PointShellDistance d;
  for (int s = surfaces.Count() - 1; s >= 0; --s) {
    int flen = 0;
    ZC_Show_Shell_Size(cloud, &d.point_count, &flen);
    ZC_Show_Geometry_Pointer(cloud, "points", &d.points);
    ZC_Show_Shell_Size(surfaces[s], &d.shell_point_count, &d.flist_len);
    ZC_Show_Geometry_Pointer(surfaces[s], "points", &d.shell_points);
    ZC_Show_Geometry_Pointer(surfaces[s], "face list", &d.flist);
    d.results.assign(static_cast<size_t>(d.point_count), -1.0f);
    ZC_Compute_Points_Distance_F_Sh(d.point_count, d.points, float(d.limit), d.shell_point_count, d.shell_points,
                                    d.flist_len, d.flist, "mode = grid", d.results.data());
    bool any = false;
    for (float r : d.results) any = any || r >= 0;
    // A negative result stands for no distance: -1 becomes index 13, while a distance of 250
    // becomes 6.
    for (float& r : d.results) r = !any || r < 0 ? kFarIndex : r * kIndexPerUnit;
  }
  if (d.point_count <= 0) return;
  ZC_MSet_Vertex_Colors_By_FIndex(cloud, "markers", 0, d.point_count, d.results.data());
  // The mark is set after the colours, and only on a cloud that has points.
  ZC_Open_Geometry(cloud);
  ZC_Set_User_Options("colorized = true");
  ZC_Close_Geometry();
  ZC_Update_Display();
}

}  // namespace

void ZVerticalUtility::ColorizePointCloud(long segment) {
  VArray<long> clouds, surfaces;
  ZC_Open_Segment_By_Key(segment);
  char type[64];
  ZC_KEY key = -1;
  ZC_Begin_Contents_Search("...", "shells");
  while (ZC_Find_Contents(type, &key)) {
    int points = 0, length = 0;
    ZC_Show_Shell_Size(key, &points, &length);
    if (points == 0) continue;
    if (length < 1) clouds.Append(key);
    else surfaces.Append(key);
  }
  // The keys are collected and the search is ended before colorize opens geometry and changes it.
  ZC_End_Contents_Search();
  if (clouds.Count() > 0 && surfaces.Count() > 0)
    for (int c = clouds.Count() - 1; c >= 0; --c) colorize(clouds[c], surfaces);
  ZC_Close_Segment();
}
