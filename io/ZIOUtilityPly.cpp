#include "io/ZIOUtilityPly.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ZDB.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOBoundedCount.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOOutputFile.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOSavedFaces.h"
#include "io/detail/ZIOTreeWalk.h"
#include "io/detail/ZIOWordReader.h"
#include "utility/ZFaceListValidator.h"
#include "zelvar/zc.h"

namespace zv_io {

// Property layout codes of the header, walked by the data reader.
enum PlyCode {
  kOther = 0,
  kVertex = 1,
  kFace = 2,
  kX = 3, kY = 4, kZ = 5,
  kNx = 6, kNy = 7, kNz = 8,
  kRed = 9, kGreen = 10, kBlue = 11,
  kIndices = 12,
  kDropFloat = 1000,
  kDropByte = 1001,
  kDropInt = 1002,
  kVertexEnd = 101,
  kFaceEnd = 102,
};

struct PlyLayout {
  static const size_t kMaxCodes = 64;
  std::vector<int> codes;
  bool overflow = false;
  bool unreadable = false;  // a property whose values could not be consumed
  size_t vertexBytes = 0;   // binary size of one vertex
  size_t vertexValues = 0;  // values of one vertex in ASCII
  size_t faceBytes = 0;     // binary bytes of one face at least (count byte, colours, extras)
  size_t faceValues = 0;
  void Add(int code) {
    if (codes.size() >= kMaxCodes)
      overflow = true;
    else
      codes.push_back(code);
  }
};

}  // namespace zv_io

using zv_io::PlyLayout;
using zv_io::ZIOByteReader;

namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && zv_io::IsBlank(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = i;
    while (j < line.size() && !zv_io::IsBlank(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool IsFloat(const std::string& t) { return t == "float" || t == "float32"; }
bool IsByte(const std::string& t) { return t == "uchar" || t == "uint8"; }
bool IsInt(const std::string& t) { return t == "int" || t == "int32" || t == "uint" || t == "uint32"; }

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Counts of 19 digits or more are held here (10^18), far past any count read.
const long long kHeldCount = 1000000000000000000LL;

// An element's count as written (digits after an optional "+"; what follows them is ignored, as "%d"
// ignores it); -1 when there is none or it is below 0.
long long ElementCount(const std::string& text) {
  const char* p = text.c_str();
  if (*p == '+') ++p;
  if (unsigned(*p - '0') > 9) return -1;
  long long count = 0;
  for (; unsigned(*p - '0') <= 9; ++p) count = count < kHeldCount / 10 ? count * 10 + (*p - '0') : kHeldCount;
  return count;
}

// "4294967295 vertices counted, past the largest count read (2147483648)": a count that cannot be read,
// as written.
std::string CountTooLarge(long long count, const char* items) {
  const std::string written = std::to_string(count) + (count >= kHeldCount ? " or more" : "");
  return written + " " + items + " counted, " +
         (uint64_t(count) > zv_io::kMaxFileCount
              ? "past the largest count read (" + std::to_string(zv_io::kMaxFileCount) + ")"
              : std::string("more than the file holds"));
}

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Values of the data section in the file's format.
class PlyValues {
 public:
  PlyValues(ZIOByteReader& in, bool binary, bool bigEndian) : m_In(in), m_Words(in), m_Binary(binary), m_Big(bigEndian) {}

  bool Float(float* out) {
    if (!m_Binary) {
      const char* w;
      size_t n;
      return m_Words.Next(&w, &n) && zv_detail::c_scan_float(w, w + n, out) != nullptr;
    }
    uint32_t bits;
    if (!Raw(&bits)) return false;
    std::memcpy(out, &bits, 4);
    return true;
  }
  bool Int(int* out) {
    if (!m_Binary) {
      const char* w;
      size_t n;
      return m_Words.Next(&w, &n) && zv_detail::c_scan_int(w, w + n, out) != nullptr;
    }
    uint32_t bits;
    if (!Raw(&bits)) return false;
    std::memcpy(out, &bits, 4);
    return true;
  }
  bool Byte(unsigned char* out) {
    if (!m_Binary) {
      int v = 0;
      if (!Int(&v)) return false;
      *out = static_cast<unsigned char>(v & 0xFF);
      return true;
    }
    return m_In.Read(out, 1);
  }

 private:
  bool Raw(uint32_t* bits) {
    if (!m_In.Read(bits, 4)) return false;
    if (m_Big) *bits = Swap32(*bits);
    return true;
  }
  ZIOByteReader& m_In;
  zv_io::WordReader m_Words;
  bool m_Binary, m_Big;
};

// A value the layout reads and drops; false for a code that is no such value or a short read.
bool ReadDropped(PlyValues& values, int code) {
  if (code == zv_io::kDropFloat) {
    float f;
    return values.Float(&f);
  }
  if (code == zv_io::kDropByte) {
    unsigned char b;
    return values.Byte(&b);
  }
  if (code == zv_io::kDropInt) {
    int i;
    return values.Int(&i);
  }
  return false;
}

// Members of one colour, by vertex or face index, in the order met.
struct ColorGroup {
  float rgb[3];
  std::vector<int> members;
};

class ColorGroups {
 public:
  void Add(const unsigned char rgb[3], int index) {
    const int key = rgb[0] * 65536 + rgb[1] * 256 + rgb[2];
    auto it = m_ByKey.find(key);
    if (it == m_ByKey.end()) {
      it = m_ByKey.emplace(key, m_Groups.size()).first;
      m_Groups.push_back({{rgb[0] / 255.f, rgb[1] / 255.f, rgb[2] / 255.f}, {}});
    }
    m_Groups[it->second].members.push_back(index);
  }
  bool Empty() const { return m_Groups.empty(); }
  size_t Count() const { return m_Groups.size(); }
  // The group with the most members; the first met among equals.
  const ColorGroup& Largest() const {
    size_t best = 0;
    for (size_t i = 1; i < m_Groups.size(); ++i)
      if (m_Groups[i].members.size() > m_Groups[best].members.size()) best = i;
    return m_Groups[best];
  }

 private:
  std::unordered_map<int, size_t> m_ByKey;
  std::vector<ColorGroup> m_Groups;
};

void SetShellColor(long shell, const char* target, const float rgb[3]) {
  char text[128];
  std::snprintf(text, sizeof text, "%s = (r=%.6f g=%.6f b=%.6f)", target, rgb[0], rgb[1], rgb[2]);
  ZC_Open_Geometry(shell);
  ZC_Set_Color(text);
  ZC_Close_Geometry();
}

// The largest group's colour becomes the shell's; with several groups every vertex (face) gets its
// colour and the members of the largest group show the shell's instead. Vertex colours go to the
// target named (the faces, or the markers of a shell of points).
void ApplyColorGroups(long shell, const ColorGroups& groups, bool faces, int count, const float* colors,
                      const char* target = "faces") {
  const ColorGroup& largest = groups.Largest();
  SetShellColor(shell, target, largest.rgb);
  if (groups.Count() < 2) return;
  if (faces)
    ZC_MSet_Face_Colors_By_Value(shell, "face", 0, "rgb", count, colors);
  else
    ZC_MSet_Vertex_Colors_By_Value(shell, target, 0, "rgb", count, colors);
  ZC_Open_Geometry(shell);
  for (int member : largest.members) {
    faces ? ZC_Open_Face(member) : ZC_Open_Vertex(member);
    ZC_UnSet_Color();
    faces ? ZC_Close_Face() : ZC_Close_Vertex();
  }
  ZC_Close_Geometry();
}

}  // namespace

ZIOUtilityPly::ZIOUtilityPly() {
  ZInputHandler::SetInputOps(2);
  ZOutputHandler::SetOutputOps(2);
}

ZIOUtilityPly::~ZIOUtilityPly() {}

void ZIOUtilityPly::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("ply", this); }
void ZIOUtilityPly::RegisterOutputHandlerTypes() { ZDB::GetZIOManager()->RegisterOutputHandler("ply", this); }

bool ZIOUtilityPly::read_ply_header(ZIOByteReader& in, long long* vertices, long long* faces, PlyLayout* layout) {
  *vertices = *faces = -1;
  m_VertexColors = m_VertexNormals = m_FaceColors = false;
  enum { None, InVertex, InFace, InOther } element = None;
  auto close = [&]() {
    if (element == InVertex) layout->Add(zv_io::kVertexEnd);
    if (element == InFace) layout->Add(zv_io::kFaceEnd);
  };
  std::string line;
  bool ended = false;
  while (!ended && zv_io::ReadLine(in, &line)) {
    const std::vector<std::string> t = Tokens(line);
    if (StartsWith(line, "element")) {
      close();
      const bool named = t.size() >= 3;
      const long long count = named ? ElementCount(t[2]) : -1;
      if (named && t[1] == "vertex") {
        *vertices = count < 0 ? -2 : count;
        element = InVertex;
        layout->Add(zv_io::kVertex);
      } else if (named && t[1] == "face") {
        *faces = count < 0 ? -2 : count;
        element = InFace;
        layout->Add(zv_io::kFace);
      } else {
        element = InOther;
        layout->Add(zv_io::kOther);
      }
    } else if (StartsWith(line, "format")) {
      if (line.find("binary_big_endian") != std::string::npos) {
        m_Binary = true;
        m_BigEndian = true;
      } else if (line.find("binary_little_endian") != std::string::npos) {
        m_Binary = true;
        m_BigEndian = false;
      } else if (line.find("ascii") != std::string::npos) {
        m_Binary = false;
      }
    } else if (StartsWith(line, "property") && (element == InVertex || element == InFace)) {
      const bool list = t.size() >= 2 && t[1] == "list";
      const std::string type = t.size() >= 2 ? t[1] : "";
      const std::string name = t.empty() ? "" : t.back();
      if (element == InVertex && !list && t.size() == 3) {
        int code = -1;
        if (IsFloat(type)) {
          code = name == "x" ? zv_io::kX : name == "y" ? zv_io::kY : name == "z" ? zv_io::kZ
               : name == "nx" ? zv_io::kNx : name == "ny" ? zv_io::kNy : name == "nz" ? zv_io::kNz
               : zv_io::kDropFloat;
          if (code >= zv_io::kNx && code <= zv_io::kNz) m_VertexNormals = true;
          layout->vertexBytes += 4;
        } else if (IsByte(type)) {
          // Scanners name the colour of a point its diffuse colour.
          const std::string colour = StartsWith(name, "diffuse_") ? name.substr(8) : name;
          code = colour == "red" ? zv_io::kRed : colour == "green" ? zv_io::kGreen : colour == "blue" ? zv_io::kBlue
               : zv_io::kDropByte;
          if (code != zv_io::kDropByte) m_VertexColors = true;
          layout->vertexBytes += 1;
        } else if (IsInt(type)) {
          code = zv_io::kDropInt;
          layout->vertexBytes += 4;
        }
        if (code < 0) layout->unreadable = true;
        else layout->Add(code);
        ++layout->vertexValues;
      } else if (element == InFace) {
        if (list && t.size() == 5 && (name == "vertex_indices" || name == "vertex_index") && IsByte(t[2]) &&
            IsInt(t[3])) {
          layout->Add(zv_io::kIndices);
          layout->faceBytes += 1;
          ++layout->faceValues;
        } else if (!list && t.size() == 3 && IsByte(type)) {
          const int code = name == "red" ? zv_io::kRed : name == "green" ? zv_io::kGreen
                         : name == "blue" ? zv_io::kBlue : zv_io::kDropByte;
          if (code != zv_io::kDropByte) m_FaceColors = true;
          layout->Add(code);
          layout->faceBytes += 1;
          ++layout->faceValues;
        } else if (!list && t.size() == 3 && (IsFloat(type) || IsInt(type))) {
          layout->Add(IsFloat(type) ? zv_io::kDropFloat : zv_io::kDropInt);
          layout->faceBytes += 4;
          ++layout->faceValues;
        } else {
          layout->unreadable = true;
        }
      } else {
        layout->unreadable = true;
      }
    } else if (StartsWith(line, "end_header")) {
      close();
      layout->Add(zv_io::kOther);
      ended = true;
    }
  }
  // Without a face element the file is a point set.
  if (*faces == -1) *faces = 0;
  return ended && *vertices >= 0 && *faces >= 0;
}

ZFileInputResult ZIOUtilityPly::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput();
  struct Finish {
    ZIOUtilityPly* self;
    ~Finish() { self->SetFinishedInput(); }
  } finish{this};

  const std::string path = zv_io::PathOf(name);
  ZIOByteReader in;
  // Every failure says why and where the reader stopped: the byte, where it is known (in the header
  // and binary data; text data is read through a window, and its reasons name the vertex or face).
  bool textData = false;
  auto fail = [&](const std::string& reason) {
    ReportInputInformation(
        zv_io::ReadFailureText("PLY", path, reason, textData ? nullptr : "byte", in.Position()).c_str());
    return InputFail;
  };
  if (!in.Open(path)) {
    ReportInputInformation(zv_io::ReadFailureText("PLY", path, in.OpenFailure()).c_str());
    return InputBadFileName;
  }
  in.SetProgress(this);
  long long vertexCount = 0, faceCount = 0;
  PlyLayout layout;
  if (!read_ply_header(in, &vertexCount, &faceCount, &layout))
    return fail(in.Failed()         ? "read error"
                : vertexCount == -2 ? "a vertex element without a count"
                : vertexCount < 0   ? "no vertex element in the header"
                : faceCount < 0     ? "a face element without a count"
                                    : "no end_header line");
  if (vertexCount < 1) return fail("no vertices");
  if (layout.overflow) return fail("more properties than the reader holds");
  if (layout.unreadable) return fail("a vertex or face property of a type the reader does not take");
  const std::vector<int>& codes = layout.codes;
  if (codes.empty() || codes[0] != zv_io::kVertex) return fail("an element before the vertex element");

  // Counts against the bytes that are there, before anything is sized by them.
  const uint64_t vertexMin = m_Binary ? layout.vertexBytes : 2 * layout.vertexValues;
  const uint64_t faceMin = m_Binary ? layout.faceBytes : 2 * layout.faceValues;
  if (!zv_io::CountFits(int64_t(vertexCount), in.Left(), vertexMin ? vertexMin : 1))
    return fail(CountTooLarge(vertexCount, "vertices"));
  const uint64_t afterVertices = in.Left() - uint64_t(vertexCount) * vertexMin;
  if (!zv_io::CountFits(int64_t(faceCount), afterVertices, faceMin ? faceMin : 1))
    return fail(CountTooLarge(faceCount, "faces"));

  textData = !m_Binary;
  const size_t nv = size_t(vertexCount);
  std::vector<float> points(nv * 3, 0.f);
  std::vector<float> normals(m_VertexNormals ? nv * 3 : 0, 0.f);
  std::vector<float> vertexColors(m_VertexColors ? nv * 3 : 0, 0.f);
  ColorGroups vertexGroups, faceGroups;
  PlyValues values(in, m_Binary, m_BigEndian);

  // Vertices: the codes after the vertex mark, up to its end mark.
  size_t vertexEnd = 1;
  while (vertexEnd < codes.size() && codes[vertexEnd] != zv_io::kVertexEnd) ++vertexEnd;
  if (vertexEnd == codes.size()) return fail("the vertex element has no end");
  for (size_t v = 0; v < nv; ++v) {
    unsigned char rgb[3] = {0, 0, 0};
    for (size_t c = 1; c < vertexEnd; ++c) {
      const int code = codes[c];
      bool ok = true;
      if (code >= zv_io::kX && code <= zv_io::kZ) {
        ok = values.Float(&points[3 * v + size_t(code - zv_io::kX)]);
      } else if (code >= zv_io::kNx && code <= zv_io::kNz) {
        ok = values.Float(&normals[3 * v + size_t(code - zv_io::kNx)]);
      } else if (code >= zv_io::kRed && code <= zv_io::kBlue) {
        unsigned char b = 0;
        ok = values.Byte(&b);
        rgb[code - zv_io::kRed] = b;
        vertexColors[3 * v + size_t(code - zv_io::kRed)] = b / 255.f;
      } else {
        ok = ReadDropped(values, code);
      }
      if (!ok) return fail("vertex " + std::to_string(v) + " of " + std::to_string(nv) + " cannot be read");
    }
    if (m_VertexColors) vertexGroups.Add(rgb, int(v));
  }

  // Faces are read when their element follows the vertices directly; any other element in between
  // cannot be stepped over, and the vertices are kept as points.
  const bool faceNext = vertexEnd + 1 < codes.size() && codes[vertexEnd + 1] == zv_io::kFace;
  const bool faceLater =
      !faceNext && std::find(codes.begin() + long(vertexEnd), codes.end(), int(zv_io::kFace)) != codes.end();
  if (!faceNext && vertexEnd + 1 < codes.size() && codes[vertexEnd + 1] == zv_io::kVertex)
    return fail("a second vertex element");
  const size_t faceStart = vertexEnd + 2;
  size_t faceEnd = faceStart;
  if (faceNext) {
    while (faceEnd < codes.size() && codes[faceEnd] != zv_io::kFaceEnd) ++faceEnd;
    if (faceEnd == codes.size()) return fail("the face element has no end");
    // A face's colour is read as three bytes at its red code: green and blue must follow it.
    for (size_t c = faceStart; c < faceEnd; ++c)
      if ((codes[c] == zv_io::kRed &&
           !(c + 2 < faceEnd && codes[c + 1] == zv_io::kGreen && codes[c + 2] == zv_io::kBlue)) ||
          ((codes[c] == zv_io::kGreen || codes[c] == zv_io::kBlue) && !(c > faceStart && codes[c - 1] == codes[c] - 1)))
        return fail("face colours not given as red, green and blue in that order");
  }

  const size_t nf = faceNext ? size_t(faceCount) : 0;
  const bool faceColors = faceNext && m_FaceColors;
  std::vector<int> faceList;
  // A face may take a byte of the file: room for the count's faces up front would be sixteen times
  // the bytes that follow, whatever they are; past a first batch the list grows as faces are read.
  faceList.reserve(std::min(nf, size_t(1) << 16) * 4);
  std::vector<float> faceColorValues(faceColors ? nf * 3 : 0, 0.f);
  for (size_t f = 0; f < nf; ++f) {
    for (size_t c = faceStart; c < faceEnd; ++c) {
      const int code = codes[c];
      bool ok = true;
      if (code == zv_io::kRed) {
        unsigned char rgb[3];
        ok = values.Byte(&rgb[0]) && values.Byte(&rgb[1]) && values.Byte(&rgb[2]);
        for (int k = 0; k < 3; ++k) faceColorValues[3 * f + size_t(k)] = rgb[k] / 255.f;
        if (ok) faceGroups.Add(rgb, int(f));
      } else if (code == zv_io::kGreen || code == zv_io::kBlue) {
        // taken with red
      } else if (code == zv_io::kIndices) {
        unsigned char n = 0;
        ok = values.Byte(&n);
        faceList.push_back(n);
        for (int k = 0; ok && k < n; ++k) {
          int index = 0;
          ok = values.Int(&index);
          faceList.push_back(index);
        }
      } else {
        ok = ReadDropped(values, code);
      }
      if (!ok) return fail("face " + std::to_string(f) + " of " + std::to_string(nf) + " cannot be read");
    }
  }
  if (in.Failed()) return fail("read error");
  if (faceList.size() > size_t(INT32_MAX)) return fail("a face list longer than a shell holds");
  const int nonFinite = ZFaceListValidator::FindNonFinitePoint(int(nv), points.data());
  if (nonFinite >= 0) return fail("vertex " + std::to_string(nonFinite) + " has a non-finite coordinate");
  const ZFaceListResult checked = ZFaceListValidator::Check(int(nv), int(faceList.size()), faceList.data());
  if (!checked.ok) {
    char why[256];
    ZFaceListValidator::Describe(checked, why, int(sizeof why));
    return fail(why);
  }
  if (faceColors && size_t(checked.faces) != nf) return fail("face colours do not match the faces");

  zv_detail::ZLocaleSwitch cLocale;
  zv_detail::ZOpenKey open(key);
  const long shell = ZC_Insert_Shell(int(nv), points.data(), int(faceList.size()), faceList.data());
  if (shell == -1) return fail("the shell could not be inserted");
  // A shell of points alone (a scan) is drawn as vertex markers, as point clouds are, on the shell
  // itself so that the rest of the segment keeps its look.
  const bool pointsOnly = faceList.empty();
  if (pointsOnly) {
    ZC_Open_Geometry(shell);
    ZC_Set_Visibility("vertices = on");
    ZC_Set_Marker_Symbol(".");
    ZC_Set_Marker_Size(0);
    ZC_Close_Geometry();
  }
  if (m_VertexColors)
    ApplyColorGroups(shell, vertexGroups, false, int(nv), vertexColors.data(), pointsOnly ? "markers" : "faces");
  if (m_VertexNormals) ZC_MSet_Vertex_Normals(shell, 0, int(nv), normals.data());
  if (faceColors && !m_VertexColors && !faceGroups.Empty())
    ApplyColorGroups(shell, faceGroups, true, int(nf), faceColorValues.data());
  if (faceLater && faceCount > 0)
    ReportInputInformation(
        (path + ": the faces follow another element and are not read; the vertices are kept as points").c_str());
  return InputOK;
}

// ---- writing --------------------------------------------------------------------------------------

namespace {

// One use of a geometry as written: its points under the accumulated matrix, its faces as triangles.
struct PlyShell {
  std::vector<float> points;
  std::vector<int> triangles;  // three indices each
  bool allTriangles = true;    // the faces were triangles as they stand
  bool transformed = false;
  bool again = false;  // a further use of a geometry written before
};

float Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Splits triangles until no edge is longer than the limit. A split stops where float resolution
// makes a midpoint equal to an end of its edge, and after eight levels, so far-off or huge models
// end in bounded time.
class Refiner {
 public:
  Refiner(std::vector<float>& points, std::vector<int>& out, float limit) : m_P(points), m_Out(out), m_Limit(limit) {}

  void Split(int a, int b, int c, int depth) {
    const bool longEdge = Long(a, b) || Long(b, c) || Long(c, a);
    if (!longEdge || depth >= 8 || Stuck(a, b) || Stuck(b, c) || Stuck(c, a)) {
      m_Out.insert(m_Out.end(), {a, b, c});
      return;
    }
    const int mab = Add(a, b), mbc = Add(b, c), mca = Add(c, a);
    Split(a, mab, mca, depth + 1);
    Split(mab, b, mbc, depth + 1);
    Split(mbc, c, mca, depth + 1);
    Split(mab, mbc, mca, depth + 1);
  }

 private:
  const float* P(int i) const { return &m_P[3 * size_t(i)]; }
  bool Long(int a, int b) const { return Distance(P(a), P(b)) > m_Limit; }
  void Mid(int a, int b, float* m) const {
    for (int k = 0; k < 3; ++k) m[k] = (P(a)[k] + P(b)[k]) * 0.5f;
  }
  // A long edge whose midpoint rounds onto one of its ends cannot be split further.
  bool Stuck(int a, int b) const {
    if (!Long(a, b)) return false;
    float m[3];
    Mid(a, b, m);
    return std::equal(m, m + 3, P(a)) || std::equal(m, m + 3, P(b));
  }
  int Add(int a, int b) {
    const size_t index = m_P.size() / 3;
    float m[3];
    Mid(a, b, m);
    m_P.insert(m_P.end(), m, m + 3);
    return int(index);
  }

  std::vector<float>& m_P;
  std::vector<int>& m_Out;
  float m_Limit;
};

// Refines a use's triangles and merges the midpoints that neighbours share; one that is not moved and
// whose faces are triangles within the limit stays as it is. made: the triangles the splits added.
// Null, or why the use cannot be written.
const char* RefineShell(PlyShell& shell, float limit, size_t* made) {
  *made = 0;
  const std::vector<int>& t = shell.triangles;
  bool plain = !shell.transformed && shell.allTriangles;
  for (size_t i = 0; i < t.size() && plain; i += 3) {
    const float* a = &shell.points[3 * size_t(t[i])];
    const float* b = &shell.points[3 * size_t(t[i + 1])];
    const float* c = &shell.points[3 * size_t(t[i + 2])];
    plain = Distance(a, b) <= limit && Distance(b, c) <= limit && Distance(c, a) <= limit;
  }
  if (plain) return nullptr;
  const size_t fanned = t.size() / 3;
  std::vector<int> triangles;
  Refiner refiner(shell.points, triangles, limit);
  for (size_t i = 0; i < t.size(); i += 3) refiner.Split(t[i + 1], t[i + 2], t[i], 0);
  shell.triangles.clear();
  shell.triangles.shrink_to_fit();
  const size_t pointCount = shell.points.size() / 3;
  if (pointCount > size_t(INT32_MAX / 2) || triangles.size() / 3 * 4 > size_t(INT32_MAX))
    return "its refined faces are more than a shell holds";
  std::vector<int> list;
  list.reserve(triangles.size() / 3 * 4);
  for (size_t i = 0; i < triangles.size(); i += 3) list.insert(list.end(), {3, triangles[i], triangles[i + 1], triangles[i + 2]});
  triangles.clear();
  triangles.shrink_to_fit();
  std::vector<float> outPoints(shell.points.size());
  std::vector<int> outList(list.size());
  int outCount = 0, listLength = 0;
  ZC_Compute_Optimized_Shell(int(pointCount), shell.points.data(), nullptr, int(list.size()), list.data(), "",
                             &outCount, outPoints.data(), &listLength, outList.data(), nullptr, nullptr);
  if (outCount <= 0 && !list.empty()) return "the graphics system could not merge its refined faces";
  outPoints.resize(size_t(outCount) * 3);
  outPoints.shrink_to_fit();
  shell.points.swap(outPoints);
  for (int i = 0; i < listLength;) {
    const int n = outList[size_t(i)];
    if (n == 3) shell.triangles.insert(shell.triangles.end(), &outList[size_t(i) + 1], &outList[size_t(i) + 4]);
    i += (n < 0 ? -n : n) + 1;
  }
  const size_t refined = shell.triangles.size() / 3;
  *made = refined > fanned ? refined - fanned : 0;
  return nullptr;
}

void PutBE(std::vector<unsigned char>& out, const void* value) {
  const unsigned char* b = static_cast<const unsigned char*>(value);
  out.insert(out.end(), {b[3], b[2], b[1], b[0]});
}

}  // namespace

ZFileOutputResult ZIOUtilityPly::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions*) {
  if (!name) {
    ReportOutputInformation("Cannot write a PLY file: no file name is given");
    return OutputBadFileName;
  }
  const std::string path = zv_io::PathOf(name);
  // Every failure says why, as the readers' refusals do.
  auto fail = [&](const std::string& cause) {
    ReportOutputInformation(zv_io::WriteFailureText("PLY", path, cause).c_str());
    return OutputFail;
  };
  if (key == -1) return fail("no segment is given (key -1)");
  char type[64] = "";
  ZC_Show_Key_Type(key, type);
  if (!type[0]) return fail("key " + std::to_string(key) + " names nothing");
  if (std::strcmp(type, "segment") != 0)
    return fail("key " + std::to_string(key) + " is " + (std::strchr("aeiou", type[0]) ? "an " : "a ") +
                type + ", not a segment");
  SetStartingOutput();
  struct Finish {
    ZIOUtilityPly* self;
    ~Finish() { self->SetFinishedOutput(); }
  } finish{this};

  // Every use of a geometry whose faces are shown, its points moved by the matrices above it (once).
  std::vector<PlyShell> shells;
  zv_io::ZIOTreeWalk walk(key, "PLY export");
  {
    zv_io::ZIOSavedFaces shown(walk);
    shown.Run(nullptr, [&](const zv_io::ZIOShownFaces& use) {
      PlyShell shell;
      shell.points = *use.points;
      shell.triangles = *use.triangles;
      shell.allTriangles = use.asStored;
      if (use.matrix)
        ZC_Compute_Transformed_Points(int(shell.points.size() / 3), shell.points.data(), use.matrix,
                                      shell.points.data());
      shell.transformed = use.matrix != nullptr;
      shell.again = use.again;
      shells.push_back(std::move(shell));
      return true;
    });
  }

  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (const PlyShell& s : shells)
    for (size_t i = 0; i < s.points.size(); i += 3)
      for (int k = 0; k < 3; ++k) {
        const float v = s.points[i + size_t(k)];
        if (!any || v < lo[k]) lo[k] = v;
        if (!any || v > hi[k]) hi[k] = v;
        if (k == 2) any = true;
      }
  if (!any) return fail(zv_io::kNoFacesShown);
  const float diagonal = Distance(lo, hi);
  const float limit = diagonal / 64.f;
  // Every use of a shared shell is refined on its own, up to thousands of triangles each: what the
  // refinement adds to a shell's further uses is bounded as the walk is, eight units a triangle (each
  // is made, held until the file is written and written, where a drawn one is only drawn), and past
  // that the rest is left out. The triangles a use has before refining are the walk's charge; a
  // stored shell's own refinement is the file's, as asked, and free.
  zv_detail::ZWalkBudget refinement(key, "PLY export's refinement");
  uint64_t points = 0, faces = 0;
  for (size_t i = 0; i < shells.size(); ++i) {
    size_t made = 0;
    if (const char* cause = RefineShell(shells[i], limit, &made)) return fail(cause);
    if (shells[i].again && made && !refinement.Units(8 * static_cast<long>(made))) {
      shells.resize(i);
      break;
    }
    points += shells[i].points.size() / 3;
    faces += shells[i].triangles.size() / 3;
  }
  if (points > uint64_t(INT32_MAX) || faces > uint64_t(INT32_MAX))
    return fail("it holds more points or faces than a PLY file counts (" + std::to_string(INT32_MAX) + ")");
  if (points == 0) return fail(zv_io::kNoFacesShown);

  m_Binary = true;
  m_BigEndian = true;
  zv_io::ZIOOutputFile file;
  auto fileFailure = [&](ZFileOutputResult result) {
    const char* why = file.FailureText("PLY");
    ReportOutputInformation(
        why ? why : zv_io::WriteFailureText("PLY", path, "the file could not be written").c_str());
    return result;
  };
  // A name that leads to no folder is a bad name; a folder or a device that refuses is a failed write.
  if (!file.Open(path))
    return fileFailure(file.Error() == ENOENT || file.Error() == ENOTDIR ? OutputBadFileName : OutputFail);
  char header[1024];
  {
    zv_detail::ZLocaleSwitch cLocale;
    std::snprintf(header, sizeof header,
                  "ply\nformat binary_big_endian 1.0\ncomment created by Zelvar/Quen\n"
                  "comment bounding: (%f %f %f) to (%f %f %f)\ncomment bounding diagonal length: %f\n"
                  "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
                  lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], diagonal, int(points), int(faces));
  }
  bool ok = file.WriteText(header);
  std::vector<unsigned char> buffer;
  buffer.reserve(1 << 20);
  auto flush = [&]() {
    ok = ok && file.Write(buffer.data(), buffer.size());
    buffer.clear();
  };
  for (const PlyShell& s : shells)
    for (size_t i = 0; ok && i < s.points.size(); ++i) {
      PutBE(buffer, &s.points[i]);
      if (buffer.size() >= (1 << 20)) flush();
    }
  int offset = 0;
  for (const PlyShell& s : shells) {
    for (size_t i = 0; ok && i < s.triangles.size(); i += 3) {
      buffer.push_back(3);
      for (int k = 0; k < 3; ++k) {
        const int index = s.triangles[i + size_t(k)] + offset;
        PutBE(buffer, &index);
      }
      if (buffer.size() >= (1 << 20)) flush();
    }
    offset += int(s.points.size() / 3);
  }
  flush();
  if (!ok || !file.Commit()) return fileFailure(OutputFail);
  if (!walk.LeftOut() && !refinement.Exhausted() && !walk.DeepCut()) return OutputOK;
  // Written, but not all of it: said, and not a success.
  ReportOutputInformation(
      zv_io::LeftOutNote("PLY", path, std::to_string(faces) + (faces == 1 ? " triangle" : " triangles"),
                         walk.LeftOut() || refinement.Exhausted(), walk.DeepCut())
          .c_str());
  return OutputFail;
}
