#include "render/transparent_runs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "system/file_size_limit.h"

namespace zelvar {
namespace render {

namespace {

constexpr size_t kRecord = sizeof(SpilledTri);
// Runs merged into one once this many of one level are written: the file is read back through
// this many buffers at most per level, and each record is written again once a level.
constexpr size_t kFanIn = 16;
constexpr size_t kReadBytes = size_t(32) << 20;  // the read buffers of one merge together
constexpr size_t kLeastRead = 256;               // records a buffer holds however many runs there are
constexpr size_t kWriteRecords = (size_t(4) << 20) / kRecord;

// A new file of no name in $TMPDIR (else /tmp): it goes with its descriptor, however the draw ends.
int openUnnamed() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zelvar-faces-XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

// pread or pwrite of all the bytes; false on an error or at the file's end.
template <class Transfer, class Byte>
bool whole(Transfer transfer, int fd, Byte* p, size_t bytes, uint64_t at) {
  while (bytes > 0) {
    const ssize_t n = transfer(fd, p, bytes, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, bytes -= static_cast<size_t>(n), at += static_cast<uint64_t>(n);
  }
  return true;
}

// One input of a merge, read a buffer at a time.
struct Cursor {
  SpilledSource fetch;
  std::vector<SpilledTri> buffer;
  size_t at = 0, have = 0;
  const SpilledTri& head() const { return buffer[at]; }
  bool refill() {
    at = 0;
    have = fetch(buffer.data(), buffer.size());
    return have > 0;
  }
  bool next() { return ++at < have || refill(); }
};

// The records of the inputs in drawing order, taken from the front of the one whose next is first.
SpilledSource merged(std::vector<Cursor> inputs) {
  struct State {
    std::vector<Cursor> in;
    std::vector<size_t> heap;  // inputs not yet done, the one whose next is first at the front
    bool first(size_t a, size_t b) const { return drawnBefore(in[a].head(), in[b].head()); }
    void siftDown(size_t i) {
      const size_t x = heap[i], n = heap.size();
      for (size_t c; (c = 2 * i + 1) < n; i = c) {
        if (c + 1 < n && first(heap[c + 1], heap[c])) ++c;
        if (!first(heap[c], x)) break;
        heap[i] = heap[c];
      }
      heap[i] = x;
    }
  };
  auto s = std::make_shared<State>();
  s->in = std::move(inputs);
  for (size_t i = 0; i < s->in.size(); ++i)
    if (s->in[i].refill()) s->heap.push_back(i);
  for (size_t i = s->heap.size() / 2; i-- > 0;) s->siftDown(i);
  return [s](SpilledTri* out, size_t max) {
    std::vector<size_t>& heap = s->heap;
    size_t n = 0;
    while (n < max && !heap.empty()) {
      Cursor& c = s->in[heap[0]];
      if (heap.size() == 1) {
        // The last input left: what its buffer holds goes as it is.
        const size_t k = std::min(max - n, c.have - c.at);
        std::copy(c.buffer.begin() + c.at, c.buffer.begin() + c.at + k, out + n);
        n += k;
        c.at += k - 1;
        if (!c.next()) heap.clear();
        continue;
      }
      out[n++] = c.head();
      if (!c.next()) {
        heap[0] = heap.back();
        heap.pop_back();
      }
      s->siftDown(0);
    }
    return n;
  };
}

}  // namespace

namespace {
std::atomic<uint64_t> g_mostBytes{TransparentRuns::kMostBytes};
}  // namespace

uint64_t TransparentRuns::mostBytes() { return g_mostBytes; }

void TransparentRuns::setMostBytes(uint64_t bytes) { g_mostBytes = bytes ? bytes : kMostBytes; }

TransparentRuns::~TransparentRuns() {
  if (fd_ >= 0) close(fd_);
}

bool TransparentRuns::write(const SpilledSource& source, uint64_t count, Run& run) {
  // A run that would pass the file-size limit fails as on a full disk, before it writes anything.
  const uint64_t limit = fileSizeLimit() / kRecord;
  if (run.first + count > limit) return false;
  std::vector<SpilledTri> buffer(static_cast<size_t>(std::min<uint64_t>(count, kWriteRecords)) + 1);
  uint64_t at = run.first;
  for (size_t n; (n = source(buffer.data(), buffer.size())) > 0; at += n)
    if (at + n > limit ||
        !whole(pwrite, fd_, reinterpret_cast<const char*>(buffer.data()), n * kRecord, at * kRecord))
      return false;
  run.count = at - run.first;
  return true;
}

SpilledSource TransparentRuns::reader(const Run& run) const {
  const int fd = fd_;
  uint64_t at = run.first, left = run.count;
  return [fd, at, left](SpilledTri* out, size_t max) mutable -> size_t {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(max, left));
    if (n == 0 || !whole(pread, fd, reinterpret_cast<char*>(out), n * kRecord, at * kRecord)) {
      left = 0;
      return 0;
    }
    at += n, left -= n;
    return n;
  };
}

void TransparentRuns::release(const Run& run) {
  // The merged run holds its records now: the file keeps the room of what is to be read only.
#ifdef FALLOC_FL_PUNCH_HOLE
  if (run.count)
    (void)fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(run.first * kRecord),
                    static_cast<off_t>(run.count * kRecord));
#else
  (void)run;
#endif
}

bool TransparentRuns::add(const SpilledSource& source, uint64_t count) {
  if (failed_) return false;
  if ((written_ + count) * kRecord > mostBytes()) {
    failed_ = full_ = true;
    return false;
  }
  written_ += count;
  if (fd_ < 0) fd_ = openUnnamed();
  Run run{end_, 0, 0};
  if (fd_ < 0 || !write(source, count, run)) {
    failed_ = true;
    return false;
  }
  runs_.push_back(run);
  end_ += run.count;
  while (runs_.size() >= kFanIn) {
    const int level = runs_.back().level;
    const auto from = runs_.end() - kFanIn;
    if (!std::all_of(from, runs_.end(), [&](const Run& r) { return r.level == level; })) break;
    std::vector<Cursor> inputs(kFanIn);
    uint64_t total = 0;
    for (size_t i = 0; i < kFanIn; ++i) {
      inputs[i].fetch = reader(from[i]);
      inputs[i].buffer.resize(std::min<uint64_t>(from[i].count, kReadBytes / kRecord / kFanIn) + 1);
      total += from[i].count;
    }
    Run joined{end_, 0, level + 1};
    if (!write(merged(std::move(inputs)), total, joined)) {
      // The runs as they are still hold everything; later faces are drawn as they come.
      failed_ = true;
      break;
    }
    const std::vector<Run> parts(from, runs_.end());
    runs_.erase(from, runs_.end());
    runs_.push_back(joined);
    end_ += joined.count;
    for (const Run& r : parts) release(r);
  }
  return true;
}

void TransparentRuns::merge(const SpilledSource& rest, uint64_t count, const SpilledTake& take) {
  const size_t each = std::max(kLeastRead, kReadBytes / kRecord / (runs_.size() + 1));
  std::vector<Cursor> inputs(runs_.size() + 1);
  uint64_t left = count;
  for (size_t i = 0; i < runs_.size(); ++i) {
    inputs[i].fetch = reader(runs_[i]);
    inputs[i].buffer.resize(std::min<uint64_t>(runs_[i].count, each) + 1);
    left += runs_[i].count;
  }
  inputs.back().fetch = rest;
  inputs.back().buffer.resize(std::min<uint64_t>(count, each) + 1);
  const SpilledSource all = merged(std::move(inputs));
  const size_t room = static_cast<size_t>(std::min<uint64_t>(left, kBatch));
  std::shared_ptr<SpilledTri> batch;
  auto fill = [&]() -> size_t {
    if (left == 0) return 0;
    // A batch's room serves the next once the drawing no longer holds it.
    if (!batch || batch.use_count() > 1)
      batch.reset(new SpilledTri[room], std::default_delete<SpilledTri[]>());
    const size_t n = all(batch.get(), room);
    left = n ? left - n : 0;
    return n;
  };
  for (size_t n; (n = fill()) > 0;) take(batch, n);
  runs_.clear();
  end_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace render
}  // namespace zelvar
