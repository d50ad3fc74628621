/*
 * Turns a text point cloud into display shells in three passes, so that only one batch of points
 * is held in trees at a time. FileInputByKey runs Initialize, which parses the text into
 * fixed-size binary records in a temporary file and gathers bounds and intensity range.
 * SpatiallySortPointCloud then reads those records in batches, sorts each batch into one tree for
 * coloured points and one per grey level, and has the tree containers written to a second
 * temporary file. InsertShells finally reads that file back and builds the geometry. The passes
 * must run in this order, since each depends on the file and members left by the one before.
 */
#include "io/ZIOUtilityPointCloud.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "foundation/vtemp.h"
#include "io/ZIOManager.h"
#include "io/detail/VBSP.h"
#include "io/detail/ZIOBoundedCount.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOPointLine.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOWordReader.h"
#include "zelvar/atomic_file.h"
#include "zelvar/zc.h"

namespace zv_io {

// A point as the trees hold it: its position twice, so that its first six floats are its box.
struct PCPoint {
  float box[6];
  // Whole units for .pts and .xyz; millionths of the file's value for .ptx, so 0.5 is held as
  // 500000.
  int intensity;
  float rgb[3];
  unsigned char flags;  // 1 position, 2 intensity, 4 colour
};

typedef VBSP<PCPoint> PointTree;
typedef DefaultBSPNodeItemContainer<PCPoint> PointContainer;

// Packed without padding: 12 bytes of position, 4 of intensity, 12 of colour and 1 of flags, at
// offsets 0, 12, 16 and 28. The writer in Initialize and the reader in SpatiallySortPointCloud
// both rely on these offsets.
const size_t kRecordBytes = 29;
// Six floats of bounds and two ints of intensity range: 24 + 8 bytes.
const size_t kRecordHeaderBytes = 32;

// Values appended to a temporary file through a 128 KB buffer, by the rule of every file written (the
// file-size limit among it); the file is there to read once closed. A failed write is remembered: the
// read then fails instead of going on with part of the data.
class ZIORecordWriter {
 public:
  bool Open(const std::string& path) {
    m_File.reset(new zelvar::AtomicFile(path.c_str()));
    m_Buffer.reset(new unsigned char[kSize]);
    return m_File->file() != nullptr;
  }
  // Early returns in the callers rely on this to close the file before RemoveTemporaryFiles
  // deletes it by name.
  ~ZIORecordWriter() { Close(); }
  // Flushes first when the data would not fit, so bytes keep their order even when a piece larger
  // than the buffer bypasses it and goes straight to the file. Failure is not returned here;
  // callers must ask Failed or look at the result of Close.
  void Write(const void* data, size_t n) {
    if (m_Used + n > kSize) Flush();
    if (n > kSize) {
      if (m_File && !m_File->write(data, n)) m_Failed = true;
      return;
    }
    std::memcpy(m_Buffer.get() + m_Used, data, n);
    m_Used += n;
  }
  void Flush() {
    if (m_File && m_Used && !m_File->write(m_Buffer.get(), m_Used)) m_Failed = true;
    m_Used = 0;
  }
  // Overwrites bytes already written. The buffer goes out first, since the target may still be in
  // it. The file position stays behind the overwritten bytes, so nothing may be appended
  // afterwards: Initialize calls this just before Close.
  bool Rewrite(long offset, const void* data, size_t n) {
    Flush();
    std::FILE* f = m_File ? m_File->file() : nullptr;
    if (!f || std::fseek(f, offset, SEEK_SET) != 0 || std::fwrite(data, 1, n, f) != n) m_Failed = true;
    return !m_Failed;
  }
  // Writes out what is buffered and closes; false when anything failed.
  bool Close() {
    // A repeated call, such as the destructor's after an explicit Close, only returns the
    // remembered outcome.
    if (!m_File) return !m_Failed;
    Flush();
    if (!m_File->file() || !m_File->commit()) m_Failed = true;
    // Kept because the file object is dropped on the next line, while Cause is also asked after
    // Close.
    m_Error = m_File->error();
    m_File.reset();
    return !m_Failed;
  }
  bool Failed() const { return m_Failed; }
  // ": why" the file could not be written, or nothing.
  std::string Cause() const {
    const int error = m_File ? m_File->error() : m_Error;
    return error ? std::string(": ") + std::strerror(error) : std::string();
  }

 private:
  static const size_t kSize = 128 * 1024;
  std::unique_ptr<zelvar::AtomicFile> m_File;
  std::unique_ptr<unsigned char[]> m_Buffer;
  size_t m_Used = 0;
  bool m_Failed = false;
  int m_Error = 0;
};

// State shared by writing the trees and inserting their shells.
struct BSPData {
  ZIOUtilityPointCloud* handler = nullptr;
  ZPointCloudOptions* options = nullptr;
  bool rawLevels = false;  // level keys are raw intensities, shifted by the options' low value
  int levels = 0;          // grey levels for this batch's writing
  // Scratch arrays of InsertShells, kept here so that their memory is reused from one shell to the
  // next.
  std::vector<float> points, colors;
  // Segment of each grey level, by the key stored in the shell records. WriteShellsToFile fills it
  // and InsertShells looks segments up in it, so it has to outlive all batches.
  std::map<int, long> levelSegments;
  // The shell that currently collects the small groups of one key: its first count points are
  // filled, and -1 means the next group starts a new shell.
  struct Accumulator {
    long shell = -1;
    int count = 0;
    int capacity = 0;
  };
  std::map<int, Accumulator> accumulators;
  // Hands the key of the tree being walked to GetShellsFromBSP, which receives nothing but the
  // container and this struct.
  int currentKey = 0;
  ZIORecordWriter* writer = nullptr;
  ZIOByteReader* reader = nullptr;
  long target = -1;
};

}  // namespace zv_io

using namespace zv_io;

namespace {

// Shared by all handlers in the process, not held per object.
int g_BatchPoints = 5000000;
const int kPoolBlock = 25000;

// Float to int as a truncating cast would give where that is defined, saturated elsewhere.
int ToInt(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it. The
  // limits are compared as doubles because a double holds both exactly; 3e9 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

template <typename T>
void Put(std::vector<unsigned char>& out, T v) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}

// Points of one batch, in blocks that are freed together.
class PointPool {
 public:
  // Hands out the next slot, moving to a new block when the current one is full: the 25001st call
  // opens the second block. Blocks never move when the list grows, so the trees may keep these
  // pointers until Reuse. A slot may hold values of an earlier batch, so the caller must fill
  // every field.
  PCPoint* Take() {
    if (m_Block < 0 || m_Used == kPoolBlock) {
      if (size_t(++m_Block) == m_Blocks.size()) m_Blocks.emplace_back(new PCPoint[kPoolBlock]);
      m_Used = 0;
    }
    return &m_Blocks[size_t(m_Block)][size_t(m_Used++)];
  }
  // The next batch takes the same memory again: touching fresh pages costs more than the points.
  void Reuse() {
    m_Block = -1;
    m_Used = 0;
  }

 private:
  std::vector<std::unique_ptr<PCPoint[]>> m_Blocks;
  long m_Block = -1;
  int m_Used = 0;
};

}  // namespace

ZIOUtilityPointCloud::ZIOUtilityPointCloud() { SetInputOps(1); }
ZIOUtilityPointCloud::~ZIOUtilityPointCloud() { RemoveTemporaryFiles(); }

// At least 1, because with 0 the batch loop in SpatiallySortPointCloud would read nothing and
// never reach the end of the records.
void ZIOUtilityPointCloud::SetBatchSize(int points) { g_BatchPoints = points > 0 ? points : 1; }

// These extensions have to match those FileInputByKey turns into a kind; another one registered
// here would be rejected there.
void ZIOUtilityPointCloud::RegisterInputHandlerTypes() {
  ZIOManager* manager = ZDB::GetZIOManager();
  manager->RegisterInputHandler("pts", this);
  manager->RegisterInputHandler("ptx", this);
  manager->RegisterInputHandler("xyz", this);
}

void ZIOUtilityPointCloud::ReportFailure(const std::string& reason, const char* unit, uint64_t at) {
  ReportInputInformation(ReadFailureText("point-cloud", m_Path, reason, unit, at).c_str());
}

// Can be called repeatedly: the names are cleared, so a file is removed once and a later load
// starts without old names.
void ZIOUtilityPointCloud::RemoveTemporaryFiles() {
  if (!m_RecordFile.empty()) std::remove(m_RecordFile.c_str());
  if (!m_ShellsFile.empty()) std::remove(m_ShellsFile.c_str());
  m_RecordFile.clear();
  m_ShellsFile.clear();
}

ZFileInputResult ZIOUtilityPointCloud::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) {
  ReportInputPercentProgress(0);
  ReportInputProgress("Starting file load...");
  if (!name) {
    ReportInputPercentProgress(1);
    ReportInputProgress("ERROR! No filename...");
    return InputBadFileName;
  }
  if (key == -1) {
    ReportInputPercentProgress(1);
    ReportInputProgress("ERROR! No segment...");
    return InputFail;
  }
  m_pView = options ? options->m_pView : nullptr;
  if (!m_pView)
    ReportInputProgress("WARNING! ZBaseView pointer is NULL.  Marker visibility will be set in segment passed to this function.");
  // Owns the default options when the caller passes none; m_pOptions then points into this local
  // and must be reset before the function returns.
  std::unique_ptr<ZPointCloudOptions> own;
  m_pOptions = options ? options->m_pPointCloudOptions : nullptr;
  if (!m_pOptions) {
    own.reset(new ZPointCloudOptions());
    m_pOptions = own.get();
    ReportInputProgress("Using default ZPointCloudOptions values.");
  }
  m_Target = key;
  m_Path = PathOf(name);
  // The steps run inside a lambda so that each of their early returns still passes through the
  // cleanup below: progress is completed, m_pOptions is reset and the temporary files are deleted.
  const ZFileInputResult result = [&]() {
    const std::wstring wide(name);
    const size_t dot = wide.rfind(L'.');
    std::string extension;
    if (dot != std::wstring::npos)
      for (wchar_t c : wide.substr(dot + 1)) extension += char(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    // The kind steers the parsing and the intensity scale: 2 is .pts, 3 is .ptx, 4 is .xyz and 1
    // is refused. Upper-case ASCII letters were lowered above, so "SCAN.PTS" is also kind 2.
    m_Kind = extension == "pts" ? 2 : extension == "ptx" ? 3 : extension == "xyz" ? 4 : 1;
    if (m_Kind == 1) {
      ReportFailure("the name does not end in .pts, .ptx or .xyz");
      return InputFail;
    }
    if (!Initialize(name)) {
      ReportInputProgress("Aborting import (invalid or missing file).");
      return InputFail;
    }
    if (m_pOptions->m_MaxShellSize <= 0) {
      ReportInputProgress("ERROR! Must use a positive maximum shell size.");
      ReportFailure("the options' maximum shell size is not positive");
      return InputFail;
    }
    if (m_pOptions->m_MinShellSize < 0) {
      ReportInputProgress("ERROR! Must use a non-negative minimum shell size.");
      ReportFailure("the options' minimum shell size is negative");
      return InputFail;
    }
    // InsertShells depends on this: a group of at most the minimum size has to fit into an empty
    // collecting shell of the maximum size.
    if (m_pOptions->m_MaxShellSize <= m_pOptions->m_MinShellSize) {
      ReportInputProgress("ERROR! Max shell size must be strictly greater than minimum shell size.");
      ReportFailure("the options' maximum shell size is not greater than the minimum");
      return InputFail;
    }
    // Equal limits mean that no range was chosen, so the range found in the file is used. This has
    // to come after Initialize, which measures it.
    if (m_pOptions->m_IntensityHigh == m_pOptions->m_IntensityLow) {
      m_pOptions->m_IntensityHigh = m_IntensityMax;
      m_pOptions->m_IntensityLow = m_IntensityMin;
    }
    return SpatiallySortPointCloud(key);
  }();
  ReportInputPercentProgress(1);
  ReportInputProgress("Finished file load.");
  m_pOptions = nullptr;
  RemoveTemporaryFiles();
  return result;
}

// Parses the text file into the record file and sets m_Bounds, the intensity range and
// m_DeclaredCount. Returns true even when no point was accepted; the sorting pass then finds
// nothing behind the header and fails.
bool ZIOUtilityPointCloud::Initialize(const wchar_t* name) {
  ZIOByteReader in;
  if (!in.Open(PathOf(name))) {
    ReportFailure(in.OpenFailure());
    return false;
  }
  // By bytes: the text file is most of the work, its records and the shells they are sorted into the rest.
  in.SetProgress(this, 0.0f, 0.6f);
  char temp[VTEMP_NAME_MAX];
  if (!make_temp_file_name(temp, "tmp")) {
    ReportInputProgress("ERROR! Couldn't create a temporary file.");
    ReportFailure("a temporary file cannot be created");
    return false;
  }
  m_RecordFile = temp;
  ZIORecordWriter records;
  if (!records.Open(m_RecordFile)) {
    ReportInputProgress("ERROR! Couldn't create a temporary file.");
    ReportFailure("a temporary file cannot be created");
    return false;
  }
  for (float& b : m_Bounds) b = 0;
  m_IntensityMin = m_IntensityMax = 0;
  m_DeclaredCount = 0;

  std::string line;
  const size_t kLine = 1024;
  // Lines of the header, so that a failure names the line of the file.
  unsigned long headerLines = 0;
  // Counts only lines really read, so a header cut short does not shift the line numbers in
  // messages.
  auto headerLine = [&]() { return ReadLine(in, &line, kLine) && ++headerLines; };
  // Ten header lines: columns, rows, four that are skipped and four matrix rows. A missing row
  // leaves zeros in the matrix.
  if (m_Kind == 3) {
    int columns = 0, rows = 0;
    if (headerLine()) zv_detail::c_scan_int(line.data(), line.data() + line.size(), &columns);
    if (headerLine()) zv_detail::c_scan_int(line.data(), line.data() + line.size(), &rows);
    m_DeclaredCount = (unsigned long)(int64_t(columns) * int64_t(rows));
    for (int i = 0; i < 4; ++i) headerLine();
    for (int r = 0; r < 4; ++r) {
      float row[4] = {0, 0, 0, 0};
      int ignored[3];
      if (headerLine()) ScanPointLine(line.data(), line.data() + line.size(), row, ignored);
      for (int c = 0; c < 4; ++c) m_Matrix[4 * r + c] = row[c];
    }
  } else if (m_Kind == 2) {
    int64_t declared = 0;
    if (headerLine()) {
      const char* p = line.data();
      const char* e = p + line.size();
      while (p < e && IsBlank(static_cast<unsigned char>(*p))) ++p;
      while (p < e && *p >= '0' && *p <= '9' && declared < (int64_t(1) << 40)) declared = declared * 10 + (*p++ - '0');
    }
    m_DeclaredCount = (unsigned long)declared;
  }

  ReportInputProgress("Parsing text file...");
  const unsigned char zeros[kRecordHeaderBytes] = {};
  // Reserves the header, since the bounds and range are known only after the last point; Rewrite
  // fills it in at the end.
  records.Write(zeros, sizeof zeros);
  unsigned long lineNumber = 0, accepted = 0;
  const char* text = nullptr;
  size_t length = 0;
  while (PeekLine(in, &text, &length, &line, kLine)) {
    ++lineNumber;
    float f[4] = {0, 0, 0, 0};
    int d[3] = {0, 0, 0};
    const int count = ScanPointLine(text, text + length, f, d);
    if (count < 0) {
      char message[1200];
      std::snprintf(message, sizeof message, "ERROR! Failed to parse line # %lu\n%.*s", lineNumber, int(length), text);
      ReportInputProgress(message);
      ReportFailure("a line without a value", "line", headerLines + lineNumber);
      return false;
    }
    // A missing point of a scan grid.
    if (std::fabs(f[0]) < 1e-8f && std::fabs(f[1]) < 1e-8f && std::fabs(f[2]) < 1e-8f &&
        std::fabs(f[3] - 0.5f) < 1e-8f && d[0] == 0 && d[1] == 0 && d[2] == 0)
      continue;
    unsigned char flags;
    float rgb[3] = {0, 0, 0};
    // The number of values decides their meaning. Three are a position and four add an intensity.
    // Six are position and colour, so red lands in f[3] and green and blue in d[0] and d[1]. Seven
    // are position, intensity and colour. Lines with another count are skipped. Colour parts keep
    // their low 8 bits, so 255 gives 1.0 and 256 gives 0.
    switch (count) {
      case 3: flags = 1; break;
      case 4: flags = 3; break;
      case 6:
        flags = 5;
        rgb[0] = float(ToInt(f[3]) & 0xFF) / 255.f;
        rgb[1] = float(d[0] & 0xFF) / 255.f;
        rgb[2] = float(d[1] & 0xFF) / 255.f;
        break;
      case 7:
        flags = 7;
        for (int k = 0; k < 3; ++k) rgb[k] = float(d[k] & 0xFF) / 255.f;
        break;
      default: continue;
    }
    float p[3] = {f[0], f[1], f[2]};
    double intensity = f[3];
    if (m_Kind == 3) {
      // Moved before the bounds are taken, so that bounds and records share the same coordinates.
      float moved[3];
      ZC_Compute_Transformed_Points(1, p, m_Matrix, moved);
      std::memcpy(p, moved, sizeof p);
      // Keeps six decimals in the integer field of the record; GetScaledIntensity divides by the
      // same factor.
      intensity *= 1000000.0;
    }
    // A point that cannot be placed is no point.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    const int value = ToInt(intensity);
    // The first accepted point starts the ranges; starting from the zeros set above would always
    // pull the origin into the box.
    if (accepted == 0) {
      for (int k = 0; k < 3; ++k) m_Bounds[k] = m_Bounds[k + 3] = p[k];
      m_IntensityMin = m_IntensityMax = value;
    } else {
      for (int k = 0; k < 3; ++k) {
        m_Bounds[k] = std::min(m_Bounds[k], p[k]);
        m_Bounds[k + 3] = std::max(m_Bounds[k + 3], p[k]);
      }
      m_IntensityMin = std::min(m_IntensityMin, value);
      m_IntensityMax = std::max(m_IntensityMax, value);
    }
    ++accepted;
    unsigned char record[kRecordBytes];
    std::memcpy(record, p, 12);
    std::memcpy(record + 12, &value, 4);
    std::memcpy(record + 16, rgb, 12);
    record[28] = flags;
    records.Write(record, sizeof record);
  }
  // A write error shows only when the buffer goes out, so it is emptied before the check.
  records.Flush();
  if (in.Failed() || records.Failed()) {
    ReportInputProgress("ERROR! Couldn't write temporary file.");
    if (in.Failed())
      ReportFailure("read error", "byte", in.Position());
    else
      ReportFailure("a temporary file cannot be written" + records.Cause(), "line", headerLines + lineNumber);
    return false;
  }
  if (m_Kind == 2 && accepted != m_DeclaredCount)
    ReportInputProgress("WARNING! Number of points reported by file doesn't match number found in the file.");
  std::vector<unsigned char> header;
  for (float b : m_Bounds) Put(header, b);
  Put(header, m_IntensityMin);
  Put(header, m_IntensityMax);
  records.Rewrite(0, header.data(), header.size());
  if (!records.Close()) {
    ReportInputProgress("ERROR! Couldn't write temporary file.");
    ReportFailure("a temporary file cannot be written" + records.Cause(), "line", headerLines + lineNumber);
    return false;
  }
  // The sorting step fails on an empty record file; the reason is known here.
  if (accepted == 0) ReportFailure(in.Size() ? "no points" : "the file is empty", "line", headerLines + lineNumber);
  ReportInputProgress("Done.");
  return true;
}

// Maps the options' low value to 0 and the high value to 1; with 100 and 300, an intensity of 150
// gives 0.25. Values outside the limits fall outside 0 to 1, and the caller clamps the resulting
// level. For .ptx the limits play no part: the file's own value is restored.
float ZIOUtilityPointCloud::GetScaledIntensity(const PCPoint& point) const {
  if (m_Kind == 3) return float(point.intensity / 1000000.0);
  // Subtracted as doubles, because the difference of two ints can overflow an int.
  const double range = double(m_pOptions->m_IntensityHigh) - double(m_pOptions->m_IntensityLow);
  // An empty range puts every point on level 0.
  if (range == 0) return 0.f;
  return float((double(point.intensity) - double(m_pOptions->m_IntensityLow)) / range);
}

ZFileInputResult ZIOUtilityPointCloud::SpatiallySortPointCloud(long key) {
  ZIOByteReader records;
  // The header is skipped, as its values are still in the members Initialize set.
  const bool opened = records.Open(m_RecordFile) && records.Seek(kRecordHeaderBytes);
  if (!opened || records.AtEnd()) {
    ReportInputPercentProgress(1);
    ReportInputProgress("ERROR! Couldn't open input file...");
    // An empty record file was told as such when it was written.
    if (!opened) ReportFailure("a temporary file cannot be read");
    return InputBadFileName;
  }
  // The middle stretch of the progress, from 0.6 to 0.8; inserting the shells takes the rest.
  records.SetProgress(this, 0.6f, 0.2f);
  ReportInputProgress("Generating spatially segregated shells...");
  char temp[VTEMP_NAME_MAX];
  ZIORecordWriter shells;
  // The name is stored before opening, so RemoveTemporaryFiles knows it even when the opening
  // fails.
  if (!make_temp_file_name(temp, "tmp") || (m_ShellsFile = temp, !shells.Open(m_ShellsFile))) {
    ReportInputProgress("ERROR! Couldn't create a temporary file.");
    ReportFailure("a temporary file cannot be created");
    return InputFail;
  }
  BSPData data;
  data.handler = this;
  data.options = m_pOptions;
  data.writer = &shells;
  data.target = key;
  const int maxShell = m_pOptions->m_MaxShellSize;

  bool more = true;
  PointPool pool;  // declared before the trees of each batch, which point into it
  while (more) {
    std::unique_ptr<PointTree> colorTree;
    std::map<int, std::unique_ptr<PointTree>> trees;
    // The trees of the previous batch were destroyed at the end of the loop body, so nothing
    // points into the blocks any more.
    pool.Reuse();
    int batch = 0;
    auto makeTree = [&]() { return std::unique_ptr<PointTree>(new PointTree(m_Bounds, -1, maxShell, true, 0.5f, 0.5f, 0, 0)); };
    while (batch < g_BatchPoints) {
      unsigned char raw[kRecordBytes];
      if (!records.Read(raw, sizeof raw)) {
        more = false;
        break;
      }
      PCPoint* point = pool.Take();
      std::memcpy(point->box, raw, 12);
      std::memcpy(point->box + 3, raw, 12);
      std::memcpy(&point->intensity, raw + 12, 4);
      std::memcpy(point->rgb, raw + 16, 12);
      point->flags = raw[28];
      ++batch;
      // Colour wins over intensity: a point with both, flags 7, goes into the colour tree and its
      // intensity is not used for a level.
      if (point->flags & 4) {
        if (!colorTree) colorTree = makeTree();
        colorTree->Insert(point);
      } else {
        int level = 0;
        if (point->flags & 2) {
          const int levels = m_pOptions->m_IntensityLevels;
          if (levels != 0) {
            // With 10 levels and limits 0 and 100, an intensity of 57 gives 5.7 and so level 5.
            // The high value itself gives 10 and is clamped to 9, the last level. A negative
            // number of levels puts every point on level 0.
            level = ToInt(double(GetScaledIntensity(*point)) * levels);
            level = std::max(0, std::min(levels > 0 ? levels - 1 : 0, level));
          } else {
            level = point->intensity;
          }
        }
        std::unique_ptr<PointTree>& tree = trees[level];
        if (!tree) tree = makeTree();
        tree->Insert(point);
      }
    }
    // Without this, a point count that is an exact multiple of the batch size would cost one more,
    // empty round.
    if (records.AtEnd()) more = false;
    // Raw intensities as levels: the range sets the number of greys for the writing.
    data.rawLevels = m_pOptions->m_IntensityLevels == 0;
    data.levels = m_pOptions->m_IntensityLevels;
    // For limits 100 and 300 this gives 200 greys, by which WriteShellsToFile divides the shifted
    // level.
    if (data.rawLevels)
      data.levels = m_Kind == 3 ? 1000000 : ToInt(double(m_pOptions->m_IntensityHigh) - double(m_pOptions->m_IntensityLow));
    // Key -1 marks coloured shells; their records carry a colour per point.
    if (colorTree) WriteShellsToFile(colorTree.get(), -1, data);
    for (auto& t : trees) WriteShellsToFile(t.second.get(), t.first, data);
  }
  records.Close();
  // Removed as soon as it is used up, so that it does not take disk space during the insertion. It
  // must be closed first, as some platforms refuse to delete an open file.
  std::remove(m_RecordFile.c_str());
  m_RecordFile.clear();
  // The shell file has to be complete and closed before the reader below opens it.
  if (!shells.Close()) {
    ReportInputProgress("ERROR! Couldn't write temporary file.");
    ReportFailure("a temporary file cannot be written" + shells.Cause());
    return InputFail;
  }
  ReportInputProgress("Done.");
  ReportInputProgress("Inserting shells...");

  ZIOByteReader reader;
  data.reader = &reader;
  bool inserted = reader.Open(m_ShellsFile);
  reader.SetProgress(this, 0.8f, 0.2f);
  {
    // InsertShells creates the colour segment inside whichever segment is open, so the target
    // stays open around it.
    zv_detail::ZOpenKey open(key);
    if (inserted) inserted = InsertShells(data);
    if (inserted) {
      ZC_Set_Rendering_Options("color interpolation = markers");
      // With a view, marker visibility is set on its scene segment; without one, on the target
      // segment itself.
      if (m_pView) {
        zv_detail::ZOpenKey scene(m_pView->GetSceneKey());
        ZC_Set_Visibility("vertices = on");
      } else {
        ZC_Set_Visibility("vertices = on");
      }
      ZC_Set_Marker_Symbol(".");
      ZC_Set_Marker_Size(0);
    }
  }
  reader.Close();
  ReportInputPercentProgress(1);
  if (!inserted) {
    ReportInputProgress("ERROR!  File is corrupt.");
    ReportFailure("the sorted points could not be read back from their temporary file");
    return InputFail;
  }
  ReportInputProgress("Done.");
  return InputOK;
}

// Prepares the grey segment for a level, then walks the tree so that each non-empty container
// becomes one record. Key -1 needs no segment here; InsertShells creates the colour segment when
// the first coloured record arrives.
void ZIOUtilityPointCloud::WriteShellsToFile(void* tree, int key, BSPData& data) {
  int k = key;
  if (k >= 0) {
    // Raw intensities are counted from the low value: with limits 100 and 300, intensity 150
    // becomes key 50 and grey 50 / 200 = 0.25. The shifted key is what goes into the map and the
    // file, so both agree.
    if (data.rawLevels) k = ToInt(double(k) - double(data.options->m_IntensityLow));
    // An empty range or no levels: every point grey 0.
    const float grey = data.levels > 0 ? float(k) / float(data.levels) : 0.f;
    // Later batches meet the same levels again and reuse the segment, so a level has one segment
    // however many batches there are.
    if (data.levelSegments.find(k) == data.levelSegments.end()) {
      zv_detail::ZOpenKey target(data.target);
      const long segment = ZC_Open_Segment("");
      char color[128];
      {
        // A locale with a decimal comma would print "0,25", which the colour string cannot use.
        zv_detail::ZLocaleSwitch cLocale;
        std::snprintf(color, sizeof color, "r = %g g = %g b = %g", grey, grey, grey);
      }
      ZC_Set_Color(color);
      ZC_Close_Segment();
      data.levelSegments[k] = segment;
    }
  }
  data.currentKey = k;
  static_cast<PointTree*>(tree)->Walk(
      [](PointContainer* c, void* user) { return GetShellsFromBSP(c, user); }, &data);
}

// Writes one record: key, count, all positions and, for a negative key, all colours. InsertShells
// reads exactly this layout. Only the first 12 bytes of the box are written, as its two corners
// are the same point.
int ZIOUtilityPointCloud::GetShellsFromBSP(void* container, void* user) {
  BSPData& data = *static_cast<BSPData*>(user);
  const auto& entries = static_cast<PointContainer*>(container)->Entries();
  if (entries.empty()) return 1;
  const int key = data.currentKey;
  const int count = int(entries.size());
  data.writer->Write(&key, 4);
  data.writer->Write(&count, 4);
  for (const auto& e : entries) data.writer->Write(e.item->box, 12);
  if (key < 0)
    for (const auto& e : entries) data.writer->Write(e.item->rgb, 12);
  return 1;
}

// Rebuilds the records as shells: a group larger than the minimum gets its own shell, and smaller
// ones are gathered by key. Returns false when a record does not add up, a level has no segment or
// a collecting shell cannot be made.
bool ZIOUtilityPointCloud::InsertShells(BSPData& data) {
  ZIOByteReader& in = *data.reader;
  const int minShell = data.options->m_MinShellSize;
  const int maxShell = data.options->m_MaxShellSize;
  long colorSegment = -1;
  while (!in.AtEnd()) {
    int key = 0, n = 0;
    if (!in.Read(&key, 4) || !in.Read(&n, 4)) return false;
    // The record's own count, checked against what is left, sizes the arrays.
    if (!CountFits(int64_t(n), in.Left(), key < 0 ? 24 : 12)) return false;
    data.points.resize(size_t(n) * 3);
    if (!in.Read(data.points.data(), size_t(n) * 12)) return false;
    if (key < 0) {
      data.colors.resize(size_t(n) * 3);
      if (!in.Read(data.colors.data(), size_t(n) * 12)) return false;
    }
    long segment;
    if (key < 0) {
      // Created at the first coloured record, so a cloud without colours gets no such segment.
      if (colorSegment == -1) {
        colorSegment = ZC_Open_Segment("color point cloud");
        ZC_Close_Segment();
      }
      segment = colorSegment;
    } else {
      const auto it = data.levelSegments.find(key);
      if (it == data.levelSegments.end()) return false;
      segment = it->second;
    }
    zv_detail::ZOpenKey open(segment);
    if (n > minShell) {
      const long shell = ZC_Insert_Shell(n, data.points.data(), 0, nullptr);
      if (key < 0 && shell != -1) ZC_MSet_Vertex_Colors_By_Value(shell, "vertices", 0, "RGB", n, data.colors.data());
    } else if (n > 0) {
      // One collector per key, so that small groups of different greys, or grey and coloured ones,
      // are never mixed.
      BSPData::Accumulator& acc = data.accumulators[key];
      if (acc.capacity == 0) acc.capacity = maxShell;
      // The segment is opened twice here, by name to obtain its key and then by that key. The call
      // below closes one of the two, and the end of this scope the other.
      zv_detail::ZOpenKey bad(ZC_Open_Segment("bad_shells"));
      ZC_Close_Segment();
      // A full shell is left as it is and a new one started: with capacity 100 and 95 points, a
      // group of 8 goes whole into the next shell and is not split.
      if (acc.count + n > acc.capacity) {
        acc.shell = -1;
        acc.count = 0;
      }
      if (acc.shell == -1) {
        acc.shell = ZC_Insert_Shell(n, data.points.data(), 0, nullptr);
        if (acc.shell == -1) return false;
      } else {
        // Inserts at the end of the filled points and deletes none, so colours set for earlier
        // groups stay with their points.
        ZC_Edit_Shell_Points(acc.shell, acc.count, 0, n, data.points.data());
      }
      // The offset is still the count before this group, so it must be raised only afterwards.
      if (key < 0) ZC_MSet_Vertex_Colors_By_Value(acc.shell, "vertices", acc.count, "RGB", n, data.colors.data());
      acc.count += n;
    }
  }
  // Tells a loop that reached the real end from one stopped by a read error.
  return !in.Failed();
}
