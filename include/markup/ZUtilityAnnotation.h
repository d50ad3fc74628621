#pragma once
// ZUtilityAnnotation: annotation notes, scene objects whose segment is marked "Annotation" with the
// type "ZUtilityAnnotation". Selection and printing ask of notes through these statics.
#include "foundation/ZExport.h"

class Z_API ZUtilityAnnotation {
 public:
  // True when the object segment found from key is an annotation note.
  static bool IsNote(long key);
};
