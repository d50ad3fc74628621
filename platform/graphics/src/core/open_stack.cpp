/*
 * Handles the searches of the open-item stack that go past its top frame, from the innermost frame
 * outwards, and the clearing of frames whose item is deleted.
 */
#include "core/open_stack.h"

namespace zelvar {

bool OpenStack::popBelowTop(FrameKind kind) {
  for (size_t i = frames_.size(); i-- > 0;) {
    if (frames_[i].kind == kind) {
      // Every frame from i up is dropped, so segment and LOD frames among them leave the count
      // first.
      for (size_t j = i; j < frames_.size(); ++j) segments_ -= isSegmentFrame(frames_[j].kind);
      frames_.resize(i);
      return true;
    }
  }
  return false;
}

Segment* OpenStack::currentSegmentBelowTop() const {
  for (size_t i = frames_.size(); i-- > 0;) {
    const OpenFrame& f = frames_[i];
    // A frame whose segment was deleted gives null here; the search does not go on outwards.
    if (f.kind == FrameKind::Segment || f.kind == FrameKind::LOD) return f.seg;
  }
  return nullptr;
}

const OpenFrame* OpenStack::innermost(FrameKind kind) const {
  for (size_t i = frames_.size(); i-- > 0;)
    if (frames_[i].kind == kind) return &frames_[i];
  return nullptr;
}

void OpenStack::forget(const Item* item) {
  for (OpenFrame& f : frames_) {
    if (f.item == item || f.seg == item) {
      f.item = nullptr;
      f.seg = nullptr;
    }
  }
}

}  // namespace zelvar
