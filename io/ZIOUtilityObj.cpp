#include "io/ZIOUtilityObj.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/ZDB.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/Z_UTF32.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOByteReader.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOReadFailure.h"
#include "io/detail/ZIOReferencedFile.h"
#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOWordReader.h"
#include "utility/ZFaceListValidator.h"
#include "utility/ZSegmentPathGuard.h"
#include "utility/ZUtility.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/large_pages.h"
#include "zelvar/zc.h"

using zv_io::IsBlank;
using zelvar::BigVector;
using zv_io::ZIOByteReader;

namespace {

// Longest line kept; the rest of a longer line is skipped. Face lines keep at most kFaceLine bytes.
const size_t kMaxLine = 4096;
const size_t kFaceLine = 4000;
// Items kept per array: indices and counts stay within int, whatever the file says.
const size_t kMaxItems = size_t(1) << 28;

struct Span {
  const char* p;
  const char* end;
  bool empty() const { return p >= end; }
  size_t size() const { return size_t(end - p); }
  std::string str() const { return std::string(p, end); }
  bool is(const char* word) const {
    const size_t n = std::strlen(word);
    return size() == n && std::memcmp(p, word, n) == 0;
  }
  bool isNoCase(const char* word) const {
    const size_t n = std::strlen(word);
    if (size() != n) return false;
    for (size_t i = 0; i < n; ++i)
      if ((p[i] | 0x20) != (word[i] | 0x20)) return false;
    return true;
  }
};

// The next blank-separated word of [*p, end); empty at the end.
Span NextWord(const char*& p, const char* end) {
  while (p < end && IsBlank(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  while (p < end && !IsBlank(static_cast<unsigned char>(*p))) ++p;
  return Span{start, p};
}

// Up to three numbers, each scanned where it stands; missing ones are 0, a word that is no number
// gives 0 and a word with a number in front gives that number.
void ScanVector(const char* p, const char* end, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (int i = 0; i < 3; ++i) {
    while (p < end && IsBlank(static_cast<unsigned char>(*p))) ++p;
    if (p >= end) break;
    if (const char* q = zv_detail::c_scan_float(p, end, &out[i])) p = q;
    while (p < end && !IsBlank(static_cast<unsigned char>(*p))) ++p;
  }
}

// One index of a corner at p: the position after it, or null when no integer starts there or it is
// 0. A relative index counts back from count; the result is 0-based, -1 when it falls before the
// array (the flush drops such faces; an index past the array is caught there too).
inline const char* ScanIndex(const char* p, const char* end, size_t count, int* out) {
  // Most indices are plain positive numbers of a few digits: one tight loop for those.
  unsigned plain = 0;
  const char* q = p;
  const char* stop = end - p > 9 ? p + 9 : end;  // nine digits stay within int
  while (q < stop && unsigned(*q - '0') < 10u) plain = plain * 10 + unsigned(*q++ - '0');
  if (q != p && (q == end || unsigned(*q - '0') >= 10u)) {
    if (plain == 0) return nullptr;
    *out = int(plain - 1);
    return q;
  }
  int v = 0;
  q = zv_detail::c_scan_int(p, end, &v);
  if (!q || v == 0) return nullptr;
  const int64_t i = v < 0 ? int64_t(count) + v : int64_t(v) - 1;
  *out = i < 0 ? -1 : int(i);
  return q;
}

// The smallest and largest index a list holds; the flush checks these against the arrays.
struct IndexRange {
  int lowest = std::numeric_limits<int>::max(), highest = -1;
  void Add(int i) {
    lowest = std::min(lowest, i);
    highest = std::max(highest, i);
  }
  void Add(const IndexRange& r) {
    lowest = std::min(lowest, r.lowest);
    highest = std::max(highest, r.highest);
  }
  bool Within(int count) const { return lowest >= 0 && highest < count; }
};

// The faces read since the last flush, as three parallel face lists; a face keeps its texture or
// normal indices only when every corner has one.
struct FaceGroup {
  BigVector<int> vertex, texture, normal;
  IndexRange vertexRange, textureRange, normalRange;
  bool textureBroken = false, normalBroken = false;
  void Reset() {
    vertex.clear();
    texture.clear();
    normal.clear();
    vertexRange = textureRange = normalRange = IndexRange();
    textureBroken = normalBroken = false;
  }
};

class ObjReader {
 public:
  explicit ObjReader(ZIOUtilityObj& handler, long model, const std::string& path)
      : m_Handler(handler), m_Model(model), m_Path(path) {}

  // InputBadFileName when the file does not open, InputFail when it cannot be read through or holds
  // no face, each told in the information text with the line where the reader stopped.
  ZFileInputResult Read() {
    ZIOByteReader in;
    if (!in.Open(m_Path)) {
      m_Handler.ReportInputInformation(zv_io::ReadFailureText("OBJ", m_Path, in.OpenFailure()).c_str());
      return InputBadFileName;
    }
    in.SetProgress(&m_Handler);
    float start = 0;
    ZC_Show_Time(&start);
    // Room for a typical file's arrays up front: growing them copies everything read so far, and a
    // large file's fresh pages are costly to touch twice. Files denser than this still grow.
    m_Expected = size_t(std::min<uint64_t>(in.Size() / 32, kMaxItems));
    m_Points.reserve(3 * m_Expected);
    m_Group.vertex.reserve(4 * m_Expected);
    std::string scratch;
    const char* line;
    size_t length;
    size_t lines = 0;
    while (zv_io::PeekLine(in, &line, &length, &scratch, kMaxLine)) {
      ++lines;
      Line(line, line + length);
    }
    Flush();
    if (m_Dropped > 0) {
      char text[96];
      std::snprintf(text, sizeof text, "%zu faces with corners outside the file's arrays were dropped.", m_Dropped);
      m_Handler.ReportInputInformation(text);
    }
    float stop = 0;
    ZC_Show_Time(&stop);
    char text[80];
    std::snprintf(text, sizeof text, "Time elapsed while loading: %0.2f seconds.", double(stop - start));
    m_Handler.ReportInputInformation(text);
    m_Handler.ReportInputPercentProgress(1.0f);
    auto fail = [&](const std::string& reason) {
      m_Handler.ReportInputInformation(zv_io::ReadFailureText("OBJ", m_Path, reason, "line", lines).c_str());
      return InputFail;
    };
    if (in.Failed()) return fail("read error");
    if (m_Kept == 0) {
      const size_t vertices = m_Points.size() / 3;
      if (m_Dropped > 0) return fail("none of its faces has its corners within the file's arrays");
      if (vertices > 0) return fail("no faces (" + std::to_string(vertices) + " vertices)");
      return fail(in.Size() == 0 ? "the file is empty" : "no vertices and no faces");
    }
    return InputOK;
  }

 private:
  void Line(const char* p, const char* end) {
    const Span keyword = NextWord(p, end);
    if (keyword.empty()) return;
    float v[3];
    if (keyword.is("v")) {
      ScanVector(p, end, v);
      if (m_Points.size() / 3 < kMaxItems) m_Points.push_back(v[0]), m_Points.push_back(v[1]), m_Points.push_back(v[2]);
    } else if (keyword.is("vt")) {
      ScanVector(p, end, v);
      if (m_Parameters.empty()) m_Parameters.reserve(2 * m_Expected);
      if (m_Parameters.size() / 2 < kMaxItems)
        m_Parameters.push_back(v[0]), m_Parameters.push_back(zv_io::TurnedT(v[1]));
    } else if (keyword.is("vn")) {
      ScanVector(p, end, v);
      if (m_Normals.empty()) m_Normals.reserve(3 * m_Expected);
      if (m_Normals.size() / 3 < kMaxItems) m_Normals.push_back(v[0]), m_Normals.push_back(v[1]), m_Normals.push_back(v[2]);
    } else if (keyword.is("f")) {
      Face(p, std::min(end, p + kFaceLine));
    } else if (keyword.is("usemtl")) {
      if (!m_Group.vertex.empty()) Flush();
      m_Group.Reset();
      const Span name = NextWord(p, end);
      if (!name.empty()) m_Material = name.str();
    } else if (keyword.is("mtllib")) {
      const Span name = NextWord(p, end);
      if (name.empty()) return;
      const std::string library = zv_io::ReferencedPath(m_Path, name.str());
      zv_detail::ZOpenKey open(m_Model);
      const Z_UTF32 wide(library.c_str());
      m_Handler.ReadObjMaterialLibrary(reinterpret_cast<const wchar_t*>(wide.text()));
    } else if (keyword.is("g")) {
      if (m_Group.vertex.size() > 1) Flush();
      m_Group.Reset();
    }
  }

  // A corner is v, v/t, v//n or v/t/n; its vertex index is required, and a corner that cannot be
  // read drops its face. Indices go straight into the group's lists behind a count set at the end.
  void Face(const char* p, const char* end) {
    FaceGroup& g = m_Group;
    const size_t vertices = m_Points.size() / 3, parameters = m_Parameters.size() / 2,
                 normals = m_Normals.size() / 3;
    const size_t vAt = g.vertex.size(), tAt = g.texture.size(), nAt = g.normal.size();
    g.vertex.push_back(0);
    IndexRange vr, tr, nr;
    int nv = 0, nt = 0, nn = 0;
    for (;;) {
      while (p < end && IsBlank(static_cast<unsigned char>(*p))) ++p;
      if (p >= end || *p == '\\') break;
      int vi = -1, ti = -1, ni = -1;
      const char* q = ScanIndex(p, end, vertices, &vi);
      bool tp = false, np = false;
      if (q && q < end && *q == '/') {
        ++q;
        if (q < end && *q != '/' && !IsBlank(static_cast<unsigned char>(*q)))
          q = ScanIndex(q, end, parameters, &ti), tp = true;
        if (q && q < end && *q == '/') {
          ++q;
          if (q < end && !IsBlank(static_cast<unsigned char>(*q))) q = ScanIndex(q, end, normals, &ni), np = true;
        }
      }
      if (!q || (q < end && !IsBlank(static_cast<unsigned char>(*q)))) {
        g.vertex.resize(vAt);
        g.texture.resize(tAt);
        g.normal.resize(nAt);
        ++m_Dropped;
        return;
      }
      p = q;
      g.vertex.push_back(vi), vr.Add(vi), ++nv;
      // A count goes in front of a face's first texture or normal index.
      if (tp) {
        if (nt++ == 0) StartAttribute(g.texture, g.vertex.capacity());
        g.texture.push_back(ti), tr.Add(ti);
      }
      if (np) {
        if (nn++ == 0) StartAttribute(g.normal, g.vertex.capacity());
        g.normal.push_back(ni), nr.Add(ni);
      }
    }
    if (nv == 0) {
      g.vertex.resize(vAt);
      return;
    }
    g.vertex[vAt] = nv;
    g.vertexRange.Add(vr);
    // A face keeps its texture or normal indices only when every corner has one.
    EndAttribute(g.texture, tAt, nt, nv, tr, &g.textureRange, &g.textureBroken);
    EndAttribute(g.normal, nAt, nn, nv, nr, &g.normalRange, &g.normalBroken);
    if (g.vertex.size() > kMaxItems) Flush(), g.Reset();
  }
  static void StartAttribute(BigVector<int>& list, size_t room) {
    if (list.capacity() == 0) list.reserve(room);
    list.push_back(0);
  }
  static void EndAttribute(BigVector<int>& list, size_t at, int count, int corners, const IndexRange& range,
                           IndexRange* groupRange, bool* broken) {
    if (count == 0) return;
    if (count != corners) {
      *broken = true;
      list.resize(at);
      return;
    }
    list[at] = count;
    groupRange->Add(range);
  }

  void Flush() {
    FaceGroup& g = m_Group;
    const int pointCount = int(m_Points.size() / 3), normalCount = int(m_Normals.size() / 3),
              parameterCount = int(m_Parameters.size() / 2);
    const bool useNormals = !g.normalBroken && g.normal.size() == g.vertex.size();
    const bool useParameters = !g.textureBroken && g.texture.size() == g.vertex.size();
    // Faces with an index outside its array leave all three lists; the rest are moved down to the
    // lowest index used, so a late group does not take the arrays in front of it.
    BigVector<int> vf, nf, tf;
    // Usually every face is kept: the lists then go out as they are, without a copy.
    // The ranges seen while parsing tell that without a walk over the faces.
    const bool keepAll = g.vertexRange.Within(pointCount) && (!useNormals || g.normalRange.Within(normalCount)) &&
                         (!useParameters || g.textureRange.Within(parameterCount));
    int lowest = g.vertexRange.lowest;
    if (useNormals) lowest = std::min(lowest, g.normalRange.lowest);
    if (useParameters) lowest = std::min(lowest, g.textureRange.lowest);
    if (keepAll) {
      vf.swap(g.vertex);
      if (useNormals) nf.swap(g.normal);
      if (useParameters) tf.swap(g.texture);
    } else {
      lowest = std::numeric_limits<int>::max();
      vf.reserve(g.vertex.size());
      if (useNormals) nf.reserve(g.normal.size());
      if (useParameters) tf.reserve(g.texture.size());
      for (size_t at = 0; at < g.vertex.size();) {
        const int n = g.vertex[at];
        const int* v = &g.vertex[at + 1];
        if (FaceFits(g, at, pointCount, useNormals ? normalCount : -1, useParameters ? parameterCount : -1)) {
          vf.insert(vf.end(), v - 1, v + n);
          if (useNormals) nf.insert(nf.end(), &g.normal[at], &g.normal[at] + n + 1);
          if (useParameters) tf.insert(tf.end(), &g.texture[at], &g.texture[at] + n + 1);
          lowest = std::min(lowest, LowestCorner(g, at, useNormals, useParameters));
        } else {
          ++m_Dropped;
        }
        at += size_t(n) + 1;
      }
    }
    const std::string segment = ZIOUtilityObj::MaterialSegmentName(m_Material);
    zv_detail::ZOpenKey model(m_Model);
    ZC_Open_Segment(segment.c_str());
    if (!vf.empty()) {
      for (size_t at = 0; at < vf.size(); at += size_t(vf[at]) + 1) ++m_Kept;
      auto shift = [lowest](BigVector<int>& list) {
        if (lowest == 0) return;
        for (size_t at = 0; at < list.size(); at += size_t(list[at]) + 1)
          for (int i = 1; i <= list[at]; ++i) list[at + size_t(i)] -= lowest;
      };
      shift(vf);
      shift(nf);
      shift(tf);
      const size_t m = size_t(lowest);
      ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
          pointCount - lowest, m_Points.data() + 3 * m, int(vf.size()), vf.data(),
          useNormals ? normalCount - lowest : 0, useNormals ? m_Normals.data() + 3 * m : nullptr,
          useNormals ? nf.data() : nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
          useParameters ? parameterCount - lowest : 0, useParameters ? m_Parameters.data() + 2 * m : nullptr,
          useParameters ? tf.data() : nullptr, 2, 0.0f);
    }
    ZC_Close_Segment();
    // The lists' room is kept for the next group.
    if (keepAll) {
      vf.swap(g.vertex);
      if (useNormals) nf.swap(g.normal);
      if (useParameters) tf.swap(g.texture);
    }
    g.Reset();
  }
  // Counts of -1 leave that list unchecked.
  static bool FaceFits(const FaceGroup& g, size_t at, int points, int normals, int parameters) {
    const int n = g.vertex[at];
    return ZFaceListValidator::CheckCorners(n, &g.vertex[at + 1], points) &&
           (normals < 0 || ZFaceListValidator::CheckCorners(n, &g.normal[at + 1], normals)) &&
           (parameters < 0 || ZFaceListValidator::CheckCorners(n, &g.texture[at + 1], parameters));
  }
  static int LowestCorner(const FaceGroup& g, size_t at, bool normals, bool parameters) {
    int lowest = std::numeric_limits<int>::max();
    for (int i = 1; i <= g.vertex[at]; ++i) {
      lowest = std::min(lowest, g.vertex[at + size_t(i)]);
      if (normals) lowest = std::min(lowest, g.normal[at + size_t(i)]);
      if (parameters) lowest = std::min(lowest, g.texture[at + size_t(i)]);
    }
    return lowest;
  }

  ZIOUtilityObj& m_Handler;
  long m_Model;
  std::string m_Path;
  BigVector<float> m_Points, m_Parameters, m_Normals;
  FaceGroup m_Group;
  std::string m_Material = "default";
  size_t m_Dropped = 0;
  size_t m_Kept = 0;  // faces handed to shells
  size_t m_Expected = 0;  // vertices reserved for, from the file's size
};

// A texture image for a material: loaded by the handler of its extension into the open segment,
// defined as a texture and hidden. Nothing when no handler reads that type. The texture is the
// material segment's own, so another file's material of the same name gets its own image.
void LoadTexture(const std::string& imagePath, const std::string& texture) {
  char extension[64] = "";
  ZUtility::FindFileNameExtension(imagePath.c_str(), extension, int(sizeof extension));
  ZInputHandler* handler = extension[0] ? ZDB::GetZIOManager()->GetInputHandler(extension) : nullptr;
  if (!handler) return;
  const long segment = ZC_Open_Segment(".");
  ZC_Close_Segment();
  const std::string image = "image_" + texture;
  ZInputHandlerOptions options;
  options.m_pImageName = image.c_str();
  options.m_bLocalImage = true;
  long imageKey = -1;
  if (handler->FileInputToImageKey(imagePath.c_str(), &imageKey, segment, &options) != InputOK) return;
  ZC_Define_Local_Texture(texture.c_str(), ("source = " + image).c_str());
  ZC_Set_Visibility("images = off");
}

bool HasTexture(const std::string& name) {
  bool found = false;
  char buffer[kMaxLine + 64];
  ZC_Begin_Texture_Search();
  while (!found && ZC_Find_Texture(buffer)) found = name == buffer;
  ZC_End_Texture_Search();
  return found;
}

}  // namespace

ZIOUtilityObj::ZIOUtilityObj() {
  ZInputHandler::SetInputOps(2);
  ZOutputHandler::SetOutputOps(1);
}
ZIOUtilityObj::~ZIOUtilityObj() {}

void ZIOUtilityObj::RegisterInputHandlerTypes() { ZDB::GetZIOManager()->RegisterInputHandler("obj", this); }

std::string ZIOUtilityObj::MaterialSegmentName(const std::string& material) {
  std::string quoted;
  if (ZSegmentPathGuard::QuoteName(material, quoted)) return quoted;
  // A name holding every quote or a control character: those become "_" before quoting.
  std::string plain = material;
  for (char& c : plain)
    if (c == '\'' || c == '"' || c == '`' || static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = '_';
  ZSegmentPathGuard::QuoteName(plain, quoted);
  return quoted;
}

std::string ZIOUtilityObj::MaterialTextureName(const std::string& material) {
  std::string name = material;
  for (char& c : name)
    if (c == ',' || c == '(' || c == ')' || c == '=' || c == '\'' || c == '"' || c == '`' ||
        static_cast<unsigned char>(c) < ' ' || c == 0x7f)
      c = '_';
  return name;
}

ZFileInputResult ZIOUtilityObj::FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions*) {
  if (key != -1) {
    zv_detail::ZOpenKey open(key);
    ZC_Set_Handedness("Right");
    ZC_Set_Color("white");
  }
  if (!name) return InputBadFileName;
  if (key == -1) return InputFail;
  SetStartingInput(name);
  ObjReader reader(*this, key, zv_io::PathOf(name));
  const ZFileInputResult result = reader.Read();
  SetFinishedInput();
  return result;
}

void ZIOUtilityObj::ReadObjMaterialLibrary(const wchar_t* widePath) {
  if (!widePath) return;
  const std::string path = zv_io::PathOf(widePath);
  ZIOByteReader in;
  if (!in.OpenRegular(path, zv_io::kMaxReferencedText)) return;
  const long model = ZC_Open_Segment(".");
  ZC_Close_Segment();
  std::string material;
  long current = -1;
  {
    zv_detail::ZOpenKey open(model);
    current = ZC_Open_Segment("default");
    ZC_Close_Segment();
  }
  std::string scratch;
  const char* line;
  size_t length;
  while (zv_io::PeekLine(in, &line, &length, &scratch, kMaxLine - 1)) {
    const char* p = line;
    const char* end = line + length;
    for (Span w = NextWord(p, end); !w.empty(); w = NextWord(p, end)) {
      if (w.is("newmtl")) {
        const Span name = NextWord(p, end);
        if (!name.empty()) {
          material = name.str();
          zv_detail::ZOpenKey open(model);
          current = ZC_Open_Segment(MaterialSegmentName(material).c_str());
          ZC_Close_Segment();
        }
        break;
      }
      const bool kd = w.isNoCase("kd"), ks = w.isNoCase("ks"), ka = w.isNoCase("ka"), tf = w.isNoCase("tf");
      if (kd || ks || ka || tf) {
        const Span first = NextWord(p, end);
        if (first.empty() || first.is("spectral") || first.is("xyz")) break;
        float rgb[3] = {0, 0, 0};
        zv_detail::c_scan_float(first.p, first.end, &rgb[0]);
        rgb[1] = rgb[2] = rgb[0];
        const Span second = NextWord(p, end);
        if (!second.empty()) {
          zv_detail::c_scan_float(second.p, second.end, &rgb[1]);
          rgb[2] = rgb[1];
          const Span third = NextWord(p, end);
          if (!third.empty()) zv_detail::c_scan_float(third.p, third.end, &rgb[2]);
        }
        for (float& c : rgb) c = c > 1 ? 1 : c >= 0 ? c : 0;  // NaN becomes 0
        std::string text = kd   ? "faces = (diffuse = ("
                           : ks ? "faces =(specular = ("
                           : ka ? "faces =(ambient light = ("
                                : "faces = (transmission = (";
        // Six decimals as "%f" gives them; to_chars needs no "C" locale bracket.
        const char* const channels[3] = {"r=", " g=", " b="};
        for (int i = 0; i < 3; ++i) {
          char number[32];
          text += channels[i];
          char* stop =
              std::to_chars(number, number + sizeof number, double(rgb[i]), std::chars_format::fixed, 6).ptr;
          text.append(number, stop);
        }
        text += "))";
        zv_detail::ZOpenKey open(current);
        ZC_Set_Color(text.c_str());
        break;
      }
      const bool map = w.is("map_Kd"), refl = w.is("refl");
      if (map || refl) {
        if (refl) NextWord(p, end), NextWord(p, end);
        const Span image = NextWord(p, end);
        if (image.empty()) break;
        const std::string texture = MaterialTextureName(material);
        zv_detail::ZOpenKey open(current);
        if (!HasTexture(texture)) LoadTexture(zv_io::ReferencedPath(path, image.str()), texture);
        // An image that did not load leaves the material its colour rather than an unknown texture.
        if (!HasTexture(texture)) break;
        if (map) ZC_Set_Color(("faces = " + texture).c_str());
        else if (!material.empty())
          ZC_Set_Color(("faces = ( mirror = (r=0.5 g=0.5 b=0.5),environment = " + texture + ")").c_str());
        break;
      }
    }
  }
}
