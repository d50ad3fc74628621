#include "io/ZIOUtilityStl.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <exception>
#include <thread>

#include "core/ZDB.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOOutputFile.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOSavedFaces.h"
#include "io/detail/ZIOTreeWalk.h"
#include "io/detail/ZIOWordReader.h"
#include "zelvar/zc.h"

using zv_io::IsBlank;
using zv_io::WordReader;
using zv_io::ZIOByteReader;

namespace {

// Points are welded only where they are equal: a tolerance, however small against the model, can
// collapse a fine feature's triangles, and those have area in the file. Triangles that lose a corner
// this way had none.
const char kBinaryWeld[] = "orphan elimination";
const char kAsciiWeld[] = "orphan elimination,normal tolerance = 0 degrees";

bool Finite(const float* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

// Welds triangle soup (three points per triangle) and inserts it as one shell into the open segment;
// the number of faces inserted.
int InsertWelded(const std::vector<float>& points, const char* options, bool minimize) {
  const int triangles = static_cast<int>(points.size() / 9);
  if (triangles == 0) return 0;
  std::vector<int> faces(size_t(triangles) * 4);
  for (int t = 0; t < triangles; ++t) {
    faces[4 * t] = 3;
    faces[4 * t + 1] = 3 * t;
    faces[4 * t + 2] = 3 * t + 1;
    faces[4 * t + 3] = 3 * t + 2;
  }
  std::vector<float> outPoints(points.size());
  std::vector<int> outFaces(faces.size());
  int pointCount = 0, faceLength = 0;
  (minimize ? ZC_Compute_Minimized_Shell : ZC_Compute_Optimized_Shell)(
      3 * triangles, points.data(), nullptr, static_cast<int>(faces.size()), faces.data(), options, &pointCount,
      outPoints.data(), &faceLength, outFaces.data(), nullptr, nullptr);
  if (pointCount <= 0 || faceLength <= 0) return 0;
  ZC_Insert_Shell(pointCount, outPoints.data(), faceLength, outFaces.data());
  int inserted = 0;
  for (int i = 0; i < faceLength; i += std::abs(outFaces[size_t(i)]) + 1)
    if (outFaces[size_t(i)] > 0) ++inserted;
  return inserted;
}

std::string Plural(uint64_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

inline bool WordIs(const char* w, size_t n, const char* keyword) {
  const size_t k = std::char_traits<char>::length(keyword);
  if (n != k) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = w[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  return true;
}

}  // namespace

ZIOUtilityStl::ZIOUtilityStl() {
  ZInputHandler::SetInputOps(2);
  ZOutputHandler::SetOutputOps(2);
}

ZIOUtilityStl::~ZIOUtilityStl() {}

void ZIOUtilityStl::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("stl", this); }
void ZIOUtilityStl::RegisterOutputHandlerTypes() { ZDB::GetZIOManager()->RegisterOutputHandler("stl", this); }

ZFileInputResult ZIOUtilityStl::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput();
  ZFileInputResult result;
  {
    zv_detail::ZOpenKey open(key);
    result = ReadStlFile(zv_io::PathOf(name));
    ZC_Set_Rendering_Options("no lighting interpolation");
  }
  SetFinishedInput();
  return result;
}

ZFileInputResult ZIOUtilityStl::ReadStlFile(const std::string& path) {
  ZIOByteReader in;
  if (!in.Open(path)) {
    ReportInputInformation(zv_io::ReadFailureText("STL", path, in.OpenFailure()).c_str());
    return InputFail;
  }
  in.SetProgress(this);
  // The form is told by the first 100 bytes, read as a terminated text.
  char head[101] = {};
  size_t got = 0;
  const unsigned char* p = in.Peek(100, &got);
  std::memcpy(head, p, got);
  const char* text = head;
  while (*text && IsBlank(static_cast<unsigned char>(*text))) ++text;
  const bool ascii = (!std::strncmp(text, "solid", 5) || !std::strncmp(text, "SOLID", 5)) &&
                     (std::strstr(head, "facet") || std::strstr(head, "FACET"));
  return ascii ? ReadStlFileAscii(in, path) : ReadStlFileBinary(in, path);
}

ZFileInputResult ZIOUtilityStl::ReadStlFileBinary(ZIOByteReader& in, const std::string& path) {
  auto fail = [&](const std::string& reason, uint64_t at) {
    ReportInputInformation(zv_io::ReadFailureText("STL", path, reason, "byte", at).c_str());
    return InputFail;
  };
  uint32_t count = 0;
  unsigned char countBytes[4];
  if (!in.Seek(80) || !in.Read(countBytes, 4)) {
    if (in.Failed()) return fail("read error", in.Position());
    return fail(in.Size() == 0 ? "the file is empty"
                               : "too short for the 84-byte header of a binary file (" + Plural(in.Size(), "byte") + ")",
                in.Size());
  }
  count = uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 | uint32_t(countBytes[2]) << 16 |
          uint32_t(countBytes[3]) << 24;
  // Only records that are there count: the batch is never sized beyond the bytes left.
  const uint64_t present = in.Left() / 50;
  uint64_t remaining = count < present ? count : present;
  uint64_t found = 0, nonFinite = 0, inserted = 0;
  std::vector<float> points;
  points.reserve(size_t(remaining < uint64_t(kBatchTriangles) ? remaining : kBatchTriangles) * 9);
  while (remaining > 0) {
    const size_t batch = size_t(remaining < uint64_t(kBatchTriangles) ? remaining : kBatchTriangles);
    size_t have = 0;
    const unsigned char* records = in.Peek(batch * 50, &have);
    const size_t read = have / 50;
    if (read == 0) break;
    points.clear();
    for (size_t t = 0; t < read; ++t) {
      float v[9];
      std::memcpy(v, records + t * 50 + 12, sizeof v);
      // A triangle on a non-finite point cannot be welded or drawn.
      if (Finite(v, 9)) points.insert(points.end(), v, v + 9);
      else ++nonFinite;
    }
    in.Advance(read * 50);
    remaining -= read;
    found += read;
    inserted += uint64_t(InsertWelded(points, kBinaryWeld, false));
  }
  if (in.Failed()) return fail("read error", in.Position());
  if (nonFinite > 0 && nonFinite < found)
    ReportInputInformation((path + ": " + Plural(nonFinite, "facet") + " with non-finite coordinates dropped").c_str());
  // A file cut short keeps its whole facets, and says so.
  if (found < count)
    return fail("truncated, " + Plural(count, "facet") + " expected and " + std::to_string(found) + " found",
                in.Position());
  if (inserted == 0) {
    if (found == 0) return fail("no facets", in.Position());
    if (nonFinite == found) return fail("every facet holds a non-finite coordinate", in.Position());
    return fail("every facet is degenerate (two corners at one point)", in.Position());
  }
  return InputOK;
}

namespace {

enum Keyword { kOther, kSolid, kEnd, kFacet, kVertex, kNormal, kEndfacet, kEndsolid };

// Most words are numbers: told apart by their length and first letter before any comparison.
inline Keyword Classify(const char* w, size_t n) {
  const char first = char(w[0] | 0x20);
  switch (n) {
    case 3: return first == 'e' && WordIs(w, n, "end") ? kEnd : kOther;
    case 5:
      if (first == 'f') return WordIs(w, n, "facet") ? kFacet : kOther;
      return first == 's' && WordIs(w, n, "solid") ? kSolid : kOther;
    case 6:
      if (first == 'v') return WordIs(w, n, "vertex") ? kVertex : kOther;
      return first == 'n' && WordIs(w, n, "normal") ? kNormal : kOther;
    case 8:
      if (first != 'e') return kOther;
      if (WordIs(w, n, "endfacet")) return kEndfacet;
      return WordIs(w, n, "endsolid") ? kEndsolid : kOther;
    default: return kOther;
  }
}

// The ASCII grammar, one word at a time. "facet" starts afresh, so text cut just before a "facet"
// that no "solid" or "end" swallows parses the same in pieces as whole: large files are cut there
// and the pieces read side by side.
struct AsciiFacets {
  std::vector<float> points;
  uint64_t facets = 0, dropped = 0;  // "endfacet" words, and those that made no triangle
  float slots[3][3] = {};
  int vertexLines = 0;
  bool vertexBad = false;
  // A "facet" not yet closed by "endfacet" or "endsolid": at the end of the file, it was cut short.
  bool open = false;

  // Words are separated by blanks; a word is its first 4096 bytes, as the word reader gives it.
  template <class NextWord>
  void Parse(NextWord&& next, void (*pushBack)(void*), void* reader) {
    const char* w;
    size_t n;
    auto number = [&](float* out) {
      if (!next(&w, &n)) return false;
      if (!zv_detail::c_scan_float(w, w + n, out)) {
        pushBack(reader);
        return false;
      }
      return true;
    };
    while (next(&w, &n)) {
      const Keyword keyword = Classify(w, n);
      if (keyword == kOther) continue;
      if (keyword == kEndsolid) {
        open = false;
        continue;
      }
      if (keyword == kSolid || keyword == kEnd) {
        next(&w, &n);
      } else if (keyword == kFacet) {
        std::memset(slots, 0, sizeof slots);
        vertexLines = 0;
        vertexBad = false;
        open = true;
      } else if (keyword == kVertex) {
        // A fourth vertex of a facet overwrites the first.
        float* slot = slots[vertexLines % 3];
        int read = 0;
        while (read < 3 && number(&slot[read])) ++read;
        if (read < 3) vertexBad = true;
        ++vertexLines;
      } else if (keyword == kNormal) {
        float ignored;
        for (int i = 0; i < 3 && number(&ignored); ++i) {
        }
      } else if (keyword == kEndfacet) {
        // A facet of fewer than three vertex lines, or with a short or non-finite vertex, is dropped.
        if (vertexLines >= 3 && !vertexBad && Finite(&slots[0][0], 9))
          points.insert(points.end(), &slots[0][0], &slots[0][0] + 9);
        else
          ++dropped;
        ++facets;
        vertexLines = 0;
        open = false;
      }
    }
  }
};

// Words of a block in memory.
struct SpanWords {
  const unsigned char* p;
  const unsigned char* end;
  const char* last = nullptr;
  size_t lastLength = 0;
  bool pushed = false;

  bool operator()(const char** word, size_t* length) {
    if (pushed) {
      pushed = false;
      *word = last;
      *length = lastLength;
      return true;
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) return false;
    const unsigned char* start = p;
    while (p < end && !IsBlank(*p)) ++p;
    const size_t n = size_t(p - start);
    last = reinterpret_cast<const char*>(start);
    lastLength = n < 4096 ? n : 4096;
    *word = last;
    *length = lastLength;
    return true;
  }
  static void PushBack(void* self) { static_cast<SpanWords*>(self)->pushed = true; }
};

struct StreamWords {
  WordReader* words;
  bool operator()(const char** word, size_t* length) { return words->Next(word, length); }
  static void PushBack(void* self) { static_cast<StreamWords*>(self)->words->PushBack(); }
};

bool IsKeyword(const unsigned char* w, size_t n, const char* keyword) {
  return WordIs(reinterpret_cast<const char*>(w), n, keyword);
}

// Whether [from, end) starts with a "facet" word that the grammar reads as a keyword: the word before
// it lies in [begin, from) and is no "solid" or "end".
bool IsCut(const unsigned char* begin, const unsigned char* from, const unsigned char* end) {
  if (end - from < 6 || !IsKeyword(from, 5, "facet") || !IsBlank(from[5])) return false;
  if (from == begin || !IsBlank(from[-1])) return false;
  const unsigned char* q = from;
  while (q > begin && IsBlank(q[-1])) --q;
  const unsigned char* wordEnd = q;
  while (q > begin && !IsBlank(q[-1]) && wordEnd - q <= 5) --q;
  if (q == begin) return false;  // the word before may start before the block
  const size_t n = size_t(wordEnd - q);
  return !IsKeyword(q, n, "solid") && !IsKeyword(q, n, "end");
}

const unsigned char* CutAtOrAfter(const unsigned char* begin, const unsigned char* from, const unsigned char* end) {
  for (const unsigned char* q = from; q + 6 <= end; ++q) {
    q = static_cast<const unsigned char*>(std::memchr(q, 'f', size_t(end - q)));
    if (!q) break;
    if (IsCut(begin, q, end)) return q;
  }
  // Upper-case keywords are rare: looked for only when there is no lower-case one.
  for (const unsigned char* q = from; q + 6 <= end; ++q) {
    q = static_cast<const unsigned char*>(std::memchr(q, 'F', size_t(end - q)));
    if (!q) break;
    if (IsCut(begin, q, end)) return q;
  }
  return nullptr;
}

const unsigned char* LastCut(const unsigned char* begin, const unsigned char* end) {
  // Facets are short: the last one starts within a few hundred bytes of the end.
  for (size_t back = 4096; ; back *= 4) {
    const unsigned char* from = size_t(end - begin) > back ? end - back : begin;
    const unsigned char* last = nullptr;
    for (const unsigned char* q = CutAtOrAfter(begin, from, end); q; q = CutAtOrAfter(begin, q + 1, end)) last = q;
    if (last || from == begin) return last;
  }
}

// Parses [begin, end), which starts afresh, in pieces side by side; triangles in file order.
void ParseBlock(const unsigned char* begin, const unsigned char* end, AsciiFacets& all) {
  const size_t kPiece = size_t(1) << 20;
  const unsigned hardware = std::thread::hardware_concurrency();
  const size_t threads = std::max<size_t>(1, std::min<size_t>({hardware ? hardware : 1, 8, size_t(end - begin) / kPiece}));
  std::vector<const unsigned char*> cuts{begin};
  for (size_t i = 1; i < threads; ++i) {
    const unsigned char* q = CutAtOrAfter(begin, std::max(cuts.back() + 1, begin + size_t(end - begin) * i / threads), end);
    if (q) cuts.push_back(q);
  }
  cuts.push_back(end);
  std::vector<AsciiFacets> parts(cuts.size() - 1);
  // A piece that fails (memory running out) keeps its failure for this thread to rethrow once every
  // thread is joined: nothing leaves a thread, and no thread outlives the pieces.
  std::vector<std::exception_ptr> failed(parts.size());
  auto run = [&](size_t i) {
    try {
      SpanWords words{cuts[i], cuts[i + 1]};
      parts[i].points.reserve(size_t(cuts[i + 1] - cuts[i]) / 20);
      parts[i].Parse(words, &SpanWords::PushBack, &words);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(parts.size());
  for (size_t i = 1; i < parts.size(); ++i) {
    try {
      pool.emplace_back(run, i);
    } catch (const std::exception&) {
      run(i);  // no thread to be had: read here
    }
  }
  run(0);
  for (std::thread& t : pool) t.join();
  for (std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  for (const AsciiFacets& part : parts) {
    all.points.insert(all.points.end(), part.points.begin(), part.points.end());
    all.facets += part.facets;
    all.dropped += part.dropped;
  }
  // Pieces end before a "facet": only the last one can end inside one.
  all.open = parts.back().open;
}

}  // namespace

ZFileInputResult ZIOUtilityStl::ReadStlFileAscii(ZIOByteReader& in, const std::string& path) {
  // Blocks end at a cut, so each starts afresh. A block without one (no facets, or a giant word) is
  // left to the word reader, which reads on from the same fresh start.
  const size_t kBlock = size_t(4) << 20;
  AsciiFacets all;
  for (;;) {
    // Never more than is left: small files take small buffers.
    const uint64_t left = in.Left();
    size_t got = 0;
    const unsigned char* block = left ? in.Peek(left < kBlock ? size_t(left) : kBlock, &got) : nullptr;
    if (got == 0) break;
    if (got == left) {
      ParseBlock(block, block + got, all);
      in.Advance(got);
      break;
    }
    const unsigned char* cut = LastCut(block, block + got);
    if (!cut) {
      WordReader words(in);
      StreamWords stream{&words};
      all.open = false;
      all.Parse(stream, &StreamWords::PushBack, &stream);
      break;
    }
    ParseBlock(block, cut, all);
    in.Advance(size_t(cut - block));
  }
  auto fail = [&](const std::string& reason, uint64_t at) {
    ReportInputInformation(zv_io::ReadFailureText("STL", path, reason, "byte", at).c_str());
    return InputFail;
  };
  if (in.Failed()) return fail("read error", in.Position());
  // A file cut short keeps its whole facets, and says so, as a cut binary file does.
  if (all.open) {
    if (all.dropped > 0)
      ReportInputInformation(
          (path + ": " + Plural(all.dropped, "facet") + " without three finite vertices dropped").c_str());
    InsertWelded(all.points, kAsciiWeld, true);
    return fail("truncated inside a facet, " + Plural(all.facets - all.dropped, "whole facet") + " found",
                in.Position());
  }
  if (all.facets == 0) return fail("no facets", in.Position());
  if (all.dropped == all.facets)
    return fail("none of its " + Plural(all.facets, "facet") + " has three finite vertices", in.Position());
  if (all.dropped > 0)
    ReportInputInformation(
        (path + ": " + Plural(all.dropped, "facet") + " without three finite vertices dropped").c_str());
  if (InsertWelded(all.points, kAsciiWeld, true) == 0)
    return fail("every facet is degenerate (two corners at one point)", in.Position());
  return InputOK;
}

// ---- writing --------------------------------------------------------------------------------------

namespace {

const char kSolidName[] = "dararozuve";

struct StlWriter {
  zv_io::ZIOOutputFile file;
  bool ascii = false;
  uint32_t triangles = 0;
  std::vector<char> buffer;
  std::vector<float> moved;

  bool Flush() {
    const bool ok = file.Write(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
  }
  bool Triangle(const float* a, const float* b, const float* c) {
    if (triangles == 0xFFFFFFFFu) return false;
    ++triangles;
    if (ascii) {
      char text[512];
      const int len = std::snprintf(text, sizeof text,
                                    "facet normal %f %f %f\n  outer loop\n    vertex %f %f %f\n    vertex %f %f %f\n"
                                    "    vertex %f %f %f\n  endloop\nendfacet\n",
                                    0.0, 0.0, 0.0, a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
      if (len < 0 || size_t(len) >= sizeof text) return false;
      buffer.insert(buffer.end(), text, text + len);
    } else {
      char record[50] = {};
      std::memcpy(record + 12, a, 12);
      std::memcpy(record + 24, b, 12);
      std::memcpy(record + 36, c, 12);
      buffer.insert(buffer.end(), record, record + 50);
    }
    return buffer.size() < (1 << 20) || Flush();
  }

  // One use's triangles, its points under its matrix.
  bool Use(const zv_io::ZIOShownFaces& use) {
    const float* points = use.points->data();
    if (use.matrix) {
      moved.resize(use.points->size());
      ZC_Compute_Transformed_Points(int(moved.size() / 3), points, use.matrix, moved.data());
      points = moved.data();
    }
    const std::vector<int>& t = *use.triangles;
    for (size_t i = 0; i + 3 <= t.size(); i += 3)
      if (!Triangle(points + 3 * size_t(t[i]), points + 3 * size_t(t[i + 1]), points + 3 * size_t(t[i + 2])))
        return false;
    return true;
  }
};

}  // namespace

ZFileOutputResult ZIOUtilityStl::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  SetStartingOutput();
  char type[64] = "";
  if (key != -1) ZC_Show_Key_Type(key, type);
  const char* refused = !options                       ? "no options are given"
                        : std::strcmp(type, "segment") ? "the key names no segment"
                                                       : nullptr;
  if (refused) {
    ReportOutputInformation(zv_io::WriteFailureText("STL", zv_io::PathOf(name), refused).c_str());
    SetFinishedOutput();
    return options ? OutputFail : OutputBadOptions;
  }
  zv_io::ZIOTreeWalk walk(key, "STL export");
  StlWriter writer;
  writer.ascii = options->GetAscii();
  zv_detail::ZLocaleSwitch cLocale;
  bool ok = writer.file.Open(zv_io::PathOf(name));
  if (ok && writer.ascii) {
    ok = writer.file.WriteText("solid dararozuve\n");
  } else if (ok) {
    // The header is the first 80 decimal digits of pi, as byte values.
    static const char kPi[] =
        "31415926535897932384626433832795028841971693993751058209749445923078164062862089";
    unsigned char header[84] = {};
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(kPi[i] - '0');
    ok = writer.file.Write(header, sizeof header);
  }
  zv_io::ZIOSavedFaces faces(walk);
  if (ok) ok = faces.Run(nullptr, [&writer](const zv_io::ZIOShownFaces& use) { return writer.Use(use); });
  // A file of no facets is one that no reader takes: nothing shown is a failed save, the old file kept.
  const bool empty = ok && !faces.Any();
  if (empty) ok = false;
  if (ok) ok = writer.Flush();
  if (ok && writer.ascii) ok = writer.file.WriteText("endsolid dararozuve\n");
  if (ok && !writer.ascii) {
    const uint32_t t = writer.triangles;
    const unsigned char count[4] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                                    static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)};
    ok = writer.file.Patch(80, count, 4);
  }
  if (ok) ok = writer.file.Commit();
  writer.file.Abandon();
  if (empty) {
    ReportOutputInformation(zv_io::WriteFailureText("STL", zv_io::PathOf(name), zv_io::kNoFacesShown).c_str());
    SetFinishedOutput();
    return OutputFail;
  }
  if (!ok) {
    const char* failure = writer.file.FailureText("STL");
    ReportOutputInformation(
        failure ? failure
                : zv_io::WriteFailureText("STL", zv_io::PathOf(name),
                                          writer.triangles == 0xFFFFFFFFu
                                              ? "the scene has more triangles than STL can count"
                                              : "a triangle cannot be written")
                      .c_str());
    SetFinishedOutput();
    return OutputFail;
  }
  SetFinishedOutput();
  if (walk.LeftOut() || walk.DeepCut()) {
    ReportOutputInformation(zv_io::LeftOutNote("STL", zv_io::PathOf(name), Plural(writer.triangles, "triangle"),
                                               walk.LeftOut(), walk.DeepCut())
                                .c_str());
    return OutputFail;
  }
  return OutputOK;
}
