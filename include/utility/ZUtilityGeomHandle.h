#pragma once
// Geometry handles: small grab points, each an unnamed segment holding one marker and marked with
// the user option "GeomHandle"; the segment a handle moves carries "hashandles", and a handle set
// around an object lives in its child "cpbox".
//
// So far: finding the handle a key belongs to, and removing every handle.
#include "../foundation/ZExport.h"

class ZBaseView;

class Z_API ZUtilityGeomHandle {
 public:
  // The handle segment the key lies in: for a segment the segment itself, for a marker or shell its
  // owner, then the nearest segment upwards holding "GeomHandle" (any case); -1 when there is none
  // or the key is of any other kind.
  static long IsGeomHandle(long key);

  // With a view: below the view's scene segment removes the "hashandles" marks and deletes every
  // handle and "cpbox" segment, then deletes those below the model segment too. Without a view only
  // the first pass runs, below the open segment. Segments the host renumbered to keys of its own
  // (not negative) are kept.
  static void ClearAllHandles(ZBaseView* view);
};
