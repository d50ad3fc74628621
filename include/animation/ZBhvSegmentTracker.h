#pragma once
// ZBhvSegmentTracker: snapshots of a model's segment tree in a hidden "stracker" subtree of the model.
// A snapshot copies a child's matrix, colour, visibility, shells (copied once, shared by every later
// snapshot) and includes; a child unchanged since the first snapshot (same checksum) is included live.
#include <map>

#include "../foundation/ZExport.h"

class ZBaseModel;

class Z_API ZBhvSegmentTracker {
 public:
  // Builds "stracker" (hidden) with "trees" and "includes" below the model segment.
  explicit ZBhvSegmentTracker(ZBaseModel* model);
  ZBhvSegmentTracker(const ZBhvSegmentTracker&) = delete;
  ZBhvSegmentTracker& operator=(const ZBhvSegmentTracker&) = delete;
  // Forgets its records; the snapshot segments stay in the model.
  virtual ~ZBhvSegmentTracker();

  // Adds one snapshot of the model segment's children below "trees".
  void MakeTreeSnapshot();
  // Copies the segment's state into the snapshot segment and adds to the checksum.
  void MakeTreeSnapshotRecursive(long segment, long snapshot, long& checksum);
  long GetTrackerKey() const { return m_TrackerKey; }

 private:
  long m_TrackerKey;
  ZBaseModel* m_pModel;
  // Segment key -> the segment holding copies of its shells.
  std::map<long, long> m_ShellCopies;
};
