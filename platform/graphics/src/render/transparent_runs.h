#ifndef ZELVAR_RENDER_TRANSPARENT_RUNS_H
#define ZELVAR_RENDER_TRANSPARENT_RUNS_H
// Blended faces past what a draw may hold: written out in sorted runs to a file of no name, and
// merged back in the order one sort of them all would give, through buffers of bounded size.
#include "render/raster.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zelvar {
namespace render {

// A blended face as written out: all its drawing takes, and no pointer.
struct SpilledTri {
  SVert corner[3];
  uint64_t priority;
  uint64_t arrival;  // since the sink last emptied
  uint32_t key;      // depth as a rising key, far first
  uint32_t state;    // index into the sink's states, which stay in memory
};

// The drawing order: priority, then far first, then arrival.
inline bool drawnBefore(const SpilledTri& a, const SpilledTri& b) {
  if (a.priority != b.priority) return a.priority < b.priority;
  if (a.key != b.key) return a.key < b.key;
  return a.arrival < b.arrival;
}

// Puts up to `max` more records, in drawing order, at `out` and says how many; 0 when none are left.
using SpilledSource = std::function<size_t(SpilledTri* out, size_t max)>;
// Takes the first n records at batch, in drawing order.
using SpilledTake = std::function<void(const std::shared_ptr<const SpilledTri>& batch, size_t n)>;

class TransparentRuns {
 public:
  // Records handed to the drawing at once by merge.
  static constexpr size_t kBatch = size_t(1) << 16;

  TransparentRuns() = default;
  TransparentRuns(const TransparentRuns&) = delete;
  TransparentRuns& operator=(const TransparentRuns&) = delete;
  ~TransparentRuns();

  // What all the runs this object writes out may come to, merged or not: a small file asking for
  // billions of blended faces would otherwise fill the disk, and take as long again to write.
  static constexpr uint64_t kMostBytes = uint64_t(1) << 30;
  // The most in effect; 0 puts kMostBytes back (for tests).
  static uint64_t mostBytes();
  static void setMostBytes(uint64_t bytes);

  bool empty() const { return runs_.empty(); }
  // Writes the `count` records `source` gives as one more run. False when the file cannot be made or
  // written (a write past the process's file-size limit is not tried), or the runs would pass
  // mostBytes(), now or before: the runs written are then kept as they were, and none of these is added.
  bool add(const SpilledSource& source, uint64_t count);
  // Whether add failed for mostBytes() rather than for the file.
  bool full() const { return full_; }
  // Hands every record of the runs and the `count` of `rest` (in drawing order) to `take` in drawing
  // order, in batches of at most kBatch, and forgets the runs. A batch's room serves the next once
  // nothing else keeps it. A run that cannot be read back ends there.
  void merge(const SpilledSource& rest, uint64_t count, const SpilledTake& take);

 private:
  struct Run {
    uint64_t first = 0, count = 0;  // records
    int level = 0;                  // merges it went through
  };
  bool write(const SpilledSource& source, uint64_t count, Run& run);
  SpilledSource reader(const Run& run) const;
  void release(const Run& run);

  int fd_ = -1;
  bool failed_ = false, full_ = false;
  uint64_t end_ = 0;      // records
  uint64_t written_ = 0;  // records added, not counting merges
  std::vector<Run> runs_;
};

}  // namespace render
}  // namespace zelvar

#endif
