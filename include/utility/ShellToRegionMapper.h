#pragma once
// ShellToRegionMapper: which region of which merged shell came from which original shell, and back,
// so that selection can still name the original shells after a grid merge; and placeholder segments
// that mirror a segment tree shell by shell. The mapper owns its records; it is not copied.
#include "../foundation/ZExport.h"

struct vhash_s;

class Z_API ShellToRegionMapper {
 public:
  ShellToRegionMapper();
  ~ShellToRegionMapper();
  ShellToRegionMapper(const ShellToRegionMapper&) = delete;
  ShellToRegionMapper& operator=(const ShellToRegionMapper&) = delete;

  // With check, an identical record is not added twice.
  void AddRegion(long original, long merged, int region, bool check);
  // Original shell of that region of the merged shell; -1 when none.
  long GetOriginalShell(long merged, int region);
  // Number of records of the original shell; *merged gets a new array (delete[]; null for none) of
  // their merged shells in record order, region the last record's region (untouched for none).
  int GetRegionsFromOriginalShell(long original, long** merged, int* region);
  void AddSegmentMapping(long shell, long placeholder);
  // The placeholder segment of a shell; -1 when none.
  long GetSegmentMapping(long shell);
  // Moves the segment's children under its child "original" and mirrors them under "copy": one
  // segment per segment (user value: the original's key) and, under its "sxxcnt", one placeholder
  // per shell (user value: the shell's key). A second call passes over "original" and "copy".
  void MapSegmentTree(long segment);
  void BuildSegmentTreeRecursive(long original, long copy);

 private:
  void buildChild(long child, long copy);

  vhash_s* m_pRegions;    // region → {merged, original}
  vhash_s* m_pOriginals;  // original → {merged, region}
  vhash_s* m_pSegments;   // shell → placeholder segment
};
