#pragma once
// What a save of faces holds (STL, OBJ, PLY): the faces the drawing shows, as the drawing tessellates
// them. A geometry's faces are shown when its net face visibility is on (its own, its segment's, the
// locks above them), which is how Switch choices and draw styles reach the faces; a reference shows its
// target unless it hides the faces itself. Kinds that fill no faces (text, lines, markers, images) give
// none. One rule for every format, so that no two of them hold different scenes.
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/detail/ZIOTreeWalk.h"

namespace zv_io {

// Why a save fails that holds nothing: the same words in every format.
extern const char kNoFacesShown[];

// One use of a geometry whose faces are shown.
struct ZIOShownFaces {
  long key;                     // the geometry
  const std::string* type;      // its kind ("shell", "mesh", ...)
  const ZIOWalkStep* step;      // the segment it is used in
  const float* local;           // the matrix of the references it is reached through, null for none
  const float* matrix;          // local times the step's matrix, null when none applies
  const std::vector<float>* points;    // in the item's space; a shell's or mesh's own points, index for index
  const std::vector<int>* triangles;   // three point indices each, counter-clockwise seen from the front
  bool asStored;                // the triangles are the shell's own faces as it stores them
  bool again;                   // a further use of a geometry this save met before
};

class ZIOSavedFaces {
 public:
  // The walk charges every geometry given and every segment a reference leads to.
  explicit ZIOSavedFaces(ZIOTreeWalk& walk);
  ~ZIOSavedFaces();
  ZIOSavedFaces(const ZIOSavedFaces&) = delete;
  ZIOSavedFaces& operator=(const ZIOSavedFaces&) = delete;

  // Walks the tree: segment (when given) at each segment entered, then use for each shown face geometry
  // of it. Either returning false stops the walk, and Run returns false.
  bool Run(const std::function<bool(const ZIOWalkStep&)>& segment,
           const std::function<bool(const ZIOShownFaces&)>& use);

  // Whether any use had a triangle.
  bool Any() const { return m_Any; }

 private:
  // The drawing's triangles of one geometry, in its own space; other kinds than shells are made into
  // a shell in scratch. False for a kind without faces.
  static bool Triangles(long key, const std::string& type, long scratch, std::vector<float>& points,
                        std::vector<int>& triangles, bool* asStored);

  struct Item {
    std::string type;
    long key;
    bool ownVisibility;
  };
  struct Tessellated {
    std::vector<float> points;
    std::vector<int> triangles;
    bool asStored = false;
  };
  const std::vector<Item>& ItemsOf(long segment);
  bool Segment(const ZIOWalkStep& step, const std::function<bool(const ZIOShownFaces&)>& use);
  bool Reference(const ZIOWalkStep& step, long key, bool segmentShown,
                 const std::function<bool(const ZIOShownFaces&)>& use);
  bool Use(const ZIOWalkStep& step, long key, const std::string& type, const float* local,
           const std::function<bool(const ZIOShownFaces&)>& use);

  ZIOTreeWalk& m_Walk;
  long m_Scratch = -1;  // where other kinds are turned into temporary shells
  bool m_Any = false;
  std::unordered_map<long, std::vector<Item>> m_Items;
  // A geometry's triangles are made once for every use after the first; one met once costs no copy.
  std::unordered_map<long, Tessellated> m_Shared;
  std::unordered_set<long> m_MetOnce;
};

}  // namespace zv_io
