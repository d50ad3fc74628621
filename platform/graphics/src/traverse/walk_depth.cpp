/*
 * Builds the note for a walk cut at kMaxWalkDepth and reports it as a warning, resolving a start
 * key to its segment so the text can name the path.
 */
#include "traverse/walk_depth.h"

#include "core/database.h"
#include "core/path.h"
#include "system/errors.h"

namespace zelvar {

std::string depthNote(const std::string& what, const Segment& start) {
  return what + ": the scene below \"" + segmentPath(start) + "\" is nested more than " +
         std::to_string(kMaxWalkDepth) + " levels deep: what lies deeper is left out";
}

std::string depthNote(const std::string& what, Key start) {
  const Item* item = Database::get().resolve(start);
  // The kind test must precede the downcast; a key resolving to nothing, or to another kind, gets
  // the note without a path.
  if (item && item->kind == Kind::Segment) return depthNote(what, *static_cast<const Segment*>(item));
  return what + ": the scene is nested more than " + std::to_string(kMaxWalkDepth) +
         " levels deep: what lies deeper is left out";
}

void reportDepthCut(const std::string& what, Key start, int category, const char* routine) {
  reportError(category, specific::kLeftOut, kWarning, depthNote(what, start), routine);
}

}  // namespace zelvar
