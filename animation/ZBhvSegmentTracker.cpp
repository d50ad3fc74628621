/*
 * Keeps snapshots of a model's segment tree inside the model, under a hidden "stracker" segment.
 * For each top-level child, MakeTreeSnapshot builds a copy while the recursive method sums a
 * checksum, then compares it with the one kept in the child's user value. A child whose sum
 * matches is included in place of the copy. Shells are copied once into "includes" and shared from
 * there by later snapshots.
 */
#include "animation/ZBhvSegmentTracker.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "utility/detail/ZFindKeys.h"
#include "zelvar/zc.h"

namespace {

// Bytes are added as unsigned, so characters above 127 count the same whether or not char is
// signed. "ab" gives 97 + 98 = 195.
long addText(const char* text) {
  long sum = 0;
  for (const char* p = text; *p; ++p) sum += static_cast<unsigned char>(*p);
  return sum;
}

// The segment's own contents of the types, gathered before anything changes them.
std::vector<long> contentsOf(long key, const char* types) {
  zv_detail::ZOpenKey open(key);
  return zutility::FindKeys(".", types);
}

std::vector<long> childSegments(long key) { return contentsOf(key, "segments"); }

long newChild(long parent) {
  zv_detail::ZOpenKey open(parent);
  const long key = ZC_Open_Segment("");
  ZC_Close_Segment();
  return key;
}

}  // namespace

// Without a model the key stays -1, and MakeTreeSnapshot returns before it touches the model.
ZBhvSegmentTracker::ZBhvSegmentTracker(ZBaseModel* model) : m_TrackerKey(-1), m_pModel(model) {
  if (!model) return;
  zv_detail::ZOpenKey open(model->GetModelKey());
  m_TrackerKey = ZC_Open_Segment("stracker");
  ZC_Set_Rendering_Options("attribute lock = visibility");
  ZC_Set_Visibility("off");
  ZC_Create_Segment("trees");
  ZC_Open_Segment("includes");
  ZC_Set_Visibility("off");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

ZBhvSegmentTracker::~ZBhvSegmentTracker() = default;

void ZBhvSegmentTracker::MakeTreeSnapshot() {
  if (m_TrackerKey == -1 || !ZC_Show_Existence_By_Key(m_TrackerKey, "self")) return;
  long trees;
  {
    zv_detail::ZOpenKey open(m_TrackerKey);
    trees = ZC_Create_Segment("trees");
  }
  const long snapshot = newChild(trees);
  for (long child : childSegments(m_pModel->GetModelKey())) {
    // The tracker itself holds the snapshots: including it would include the snapshot in itself.
    if (child == m_TrackerKey) continue;
    bool hasValue;
    long stored = 0;
    {
      zv_detail::ZOpenKey open(child);
      hasValue = ZC_Show_Existence("user value") > 0;
      if (hasValue) ZC_Show_User_Value(&stored);
    }
    const long copy = newChild(snapshot);
    long checksum = 0;
    MakeTreeSnapshotRecursive(child, copy, checksum);
    // A zero sum means nothing was counted below the child. On a first snapshot there is no stored
    // value yet, so a child with a nonzero sum keeps its copy.
    if (checksum == 0 || (hasValue && checksum == stored)) {
      ZC_Delete_By_Key(copy);
      zv_detail::ZOpenKey open(snapshot);
      ZC_Include_Segment_By_Key(child);
    }
    // Only a missing value is written; one already present stays as the sum to compare with.
    if (!hasValue) {
      zv_detail::ZOpenKey open(child);
      ZC_Set_User_Value(checksum);
    }
  }
}

// Copies matrix, colour and visibility, includes the shells, and then repeats this for the
// children. The checksum runs on through the whole recursion, so the caller must start it at 0.
void ZBhvSegmentTracker::MakeTreeSnapshotRecursive(long segment, long snapshot, long& checksum) {
  bool hasMatrix, hasColor, hasVisibility, hasShells;
  float matrix[16];
  char color[4096] = "", visibility[4096] = "";
  {
    zv_detail::ZOpenKey open(segment);
    hasMatrix = ZC_Show_Existence("modelling matrix") > 0;
    hasColor = ZC_Show_Existence("color") > 0;
    hasVisibility = ZC_Show_Existence("visibility") > 0;
    hasShells = ZC_Show_Existence("shells") > 0;
    if (hasMatrix) {
      ZC_Show_Modelling_Matrix(matrix);
      double sum = 0;
      for (float v : matrix) sum += v;
      char text[512];
      {
        // The decimal separator of %f depends on the locale, and '.' (46) and ',' (44) would
        // change the sum. An identity matrix sums to 4, and "4.000000" adds 386.
        zv_detail::ZLocaleSwitch locale;
        std::snprintf(text, sizeof text, "%f", sum);
      }
      checksum += addText(text);
    }
    if (hasColor) {
      ZC_Show_Color(color);
      checksum += addText(color);
    }
    if (hasVisibility) ZC_Show_Visibility(visibility);
  }
  if (hasShells) {
    auto found = m_ShellCopies.find(segment);
    long copies;
    if (found == m_ShellCopies.end()) {
      long includes;
      {
        zv_detail::ZOpenKey open(m_TrackerKey);
        includes = ZC_Create_Segment("includes");
      }
      copies = newChild(includes);
      char path[4096] = "";
      ZC_Show_Segment(copies, path);
      // contentsOf returns a finished list, so copying does not disturb a running search.
      for (long shell : contentsOf(segment, "shells")) ZC_Copy_Geometry(shell, path);
      m_ShellCopies[segment] = copies;
    } else {
      copies = found->second;
    }
    zv_detail::ZOpenKey open(snapshot);
    ZC_Include_Segment_By_Key(copies);
    checksum += 1;
  }
  {
    zv_detail::ZOpenKey open(snapshot);
    if (hasColor) ZC_Set_Color(color);
    if (hasVisibility) ZC_Set_Visibility(visibility);
    if (hasMatrix) ZC_Set_Modelling_Matrix(matrix);
  }
  for (long include : contentsOf(segment, "includes")) {
    char path[4096] = "";
    const long included = ZC_Show_Include_Segment(include, path);
    if (included == -1) continue;
    zv_detail::ZOpenKey open(snapshot);
    ZC_Include_Segment_By_Key(included);
    checksum += 1;
  }
  const bool hidden = std::string(visibility) == "off";
  for (long child : childSegments(segment)) {
    if (child == m_TrackerKey) continue;
    // Children of a hidden segment still count 123 each, but they are neither copied nor descended
    // into.
    checksum += 123;
    if (!hidden) MakeTreeSnapshotRecursive(child, newChild(snapshot), checksum);
  }
}
