#ifndef ZELVAR_SELECT_PICKER_H
#define ZELVAR_SELECT_PICKER_H
// Selection: one engine for every selection call. The walk is the shared traversal from the display
// segment, so cameras, windows and attributes above the start count; only items below the start are
// tested. Results become the current selection list, best first.
#include "core/item.h"
#include "math/vec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvar {

struct SelectionHit {
  std::vector<Key> keys;          // element first, outermost (the display) last
  std::vector<Key> originalKeys;
  Key element = kNoKey, elementOriginal = kNoKey;
  int offset1 = 0, offset2 = -1, offset3 = -1;
  // Sub-elements of area-like selections of shells and meshes, read through elements(): an area over a
  // large shell holds far more of them than most callers read, so they are made on first read.
  using ElementMaker = std::function<void(std::vector<int>& v1, std::vector<int>& v2, std::vector<int>& faces)>;
  mutable std::vector<int> v1, v2, faces;
  mutable ElementMaker makeElements;
  const SelectionHit& elements() const {
    if (makeElements) {
      ElementMaker make = std::move(makeElements);
      makeElements = nullptr;
      make(v1, v2, faces);
    }
    return *this;
  }
  Vec3 window, world;             // hit point: display's outer window (or world for ray/shell) and world
  std::string pathname;
  double distance = 0, depth = 0;
  uint64_t order = 0;             // traversal order
};

struct SelectionList {
  std::vector<SelectionHit> hits;
  size_t current = 0;
  bool valid() const { return current < hits.size(); }
  const SelectionHit* currentHit() const { return valid() ? &hits[current] : nullptr; }
};
SelectionList& currentSelection();

enum class Region { Point, Area, Polygon, Polyline, Volume, Ray, Shell };

struct SelectionRequest {
  Region region = Region::Point;
  std::string display, start, action;
  double x = 0, y = 0;                  // point
  double left = 0, right = 0, bottom = 0, top = 0, zmin = 0, zmax = 0;  // area, volume
  std::vector<Vec3> points;             // polygon, polyline (window); shell points (world)
  std::vector<int> faceList;            // shell
  Vec3 rayPoint, rayDirection;          // world ray
};

// Runs a selection; returns the number of results, or -1 (after a report) when the request is bad.
// The previous results are replaced either way (emptied on error).
int computeSelection(const SelectionRequest& request, const char* routine);

// The shell-selection bracket: world-space triangles of candidate items are kept between Begin and
// End while nothing changes.
void beginShellSelection();
void endShellSelection();
int shellSelectionDepth();

}  // namespace zelvar

#endif
