#pragma once
// The stack of open items: segments, geometry and the sub-items of a geometry. Attribute, user-data
// and insert calls act on the innermost frame that accepts them.

#include "core/item.h"

#include <vector>

namespace zelvar {

enum class FrameKind : uint8_t { Segment, Geometry, Face, Vertex, Edge, Region, LOD };

// seg:  Segment frame: the segment. LOD frame: the level's container segment, which the geometry
//       module keeps inside the shell, so that inserts and flushes treat an open LOD as a segment.
//       Other frames: the owner of `item`.
// item: the segment itself, or the geometry (or reference) the sub-frame belongs to.
// a, b: face, vertex or region index; edge vertices (a, b); LOD level (a).
// Frames whose item was deleted while open have item and seg set to null; closing still pops them.
struct OpenFrame {
  FrameKind kind = FrameKind::Segment;
  Segment* seg = nullptr;
  Item* item = nullptr;
  int a = 0;
  int b = 0;
};

class OpenStack {
 public:
  bool empty() const { return frames_.empty(); }
  const OpenFrame* top() const { return frames_.empty() ? nullptr : &frames_.back(); }
  OpenFrame* top() { return frames_.empty() ? nullptr : &frames_.back(); }

  // Fields are written straight into the stack's storage: a frame built on the caller's stack and
  // copied in cost a stalled load (the copy read it before its separate stores had landed).
  void push(FrameKind kind, Segment* seg, Item* item, int a = 0, int b = 0) {
    OpenFrame& f = frames_.emplace_back();
    f.kind = kind;
    f.seg = seg;
    f.item = item;
    f.a = a;
    f.b = b;
    segments_ += isSegmentFrame(kind);
  }
  // Pops the innermost frame of that kind and everything above it (a mismatch is the caller's to
  // report). False when no frame of that kind is open.
  bool pop(FrameKind kind) {
    // Usually the frame opened last is the one closed.
    return popTop(kind) || popBelowTop(kind);
  }
  // Pops the innermost frame only when it is of that kind.
  bool popTop(FrameKind kind) {
    if (frames_.empty() || frames_.back().kind != kind) return false;
    segments_ -= isSegmentFrame(kind);
    frames_.pop_back();
    return true;
  }

  // The innermost segment or LOD frame's segment: where inserts, includes and relative paths go.
  Segment* currentSegment() const {
    if (!frames_.empty() && frames_.back().kind == FrameKind::Segment) return frames_.back().seg;
    return currentSegmentBelowTop();
  }
  // The item attribute and user-data calls act on: the innermost frame's item (segment, LOD
  // container, geometry or reference); sub-frames (face, vertex, edge, region) are seen through top().
  Item* currentItem() const {
    if (frames_.empty()) return nullptr;
    const OpenFrame& f = frames_.back();
    return f.kind == FrameKind::LOD ? f.seg : f.item;
  }
  // The innermost frame of that kind, or null.
  const OpenFrame* innermost(FrameKind kind) const;
  // Segment and LOD frames on the stack, kept as frames come and go: a read that closes what it
  // left open asks after every close.
  int segmentCount() const { return segments_; }

  // Nulls the frames whose item or segment is `item` (it is being deleted).
  void forget(const Item* item);
  void clear() {
    frames_.clear();
    segments_ = 0;
  }
  const std::vector<OpenFrame>& frames() const { return frames_; }

 private:
  bool popBelowTop(FrameKind kind);
  Segment* currentSegmentBelowTop() const;

  static bool isSegmentFrame(FrameKind kind) { return kind == FrameKind::Segment || kind == FrameKind::LOD; }

  std::vector<OpenFrame> frames_;
  int segments_ = 0;
};

}  // namespace zelvar
