// The writing side of OBJ: one group per segment, every item with its own vertices and relative
// indices, materials in the MTL file beside it, texture images as TIFF files in the OBJ's folder,
// named after the OBJ file.
// Numbers are printed in the host's locale, as files of this kind always have been.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/Z_UTF32.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/ZIOUtilityObj.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOOutputFile.h"
#include "io/detail/ZIOSavedFaces.h"
#include "io/detail/ZIOTextureParameter.h"
#include "io/detail/ZIOTreeWalk.h"
#include "zelvar/zc.h"

namespace {

const char kLineTypes[] = "lines, polylines, nurbs curves, circular arcs, elliptical arcs, markers, circles, ellipses";
// Kinds whose faces a segment may show (see ZIOSavedFaces): their segment needs its matrix.
const char kFaceTypes[] =
    "shell, mesh, cylinder, polycylinder, sphere, nurbs surface, polygon, grid, circular chord, circular wedge, "
    "reference";

std::string KeyName(const char* prefix, long key) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%p", prefix, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
  return text;
}

size_t FilePartStart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The last three characters become "mtl"; where that would name the OBJ file itself, eat into a
// folder name or leave no room, ".mtl" is appended instead.
std::string MaterialLibraryPath(const std::string& obj) {
  const size_t n = obj.size();
  if (n < 3 || obj.compare(n - 3, 3, "mtl") == 0 || obj.find_first_of("/\\", n - 3) != std::string::npos)
    return obj + ".mtl";
  return obj.substr(0, n - 3) + "mtl";
}

// What a save's images are named after: the OBJ file's name without its ".obj", as one word of the
// MTL file (blanks, controls and '%' as %XX, which keeps two names two). Images are
// "<stem>_tex<n>.tiff": a model saved into the folder under another name replaces none of them (only
// names that share an MTL file, "x" and "x.obj", share their images).
std::string ImageStem(const std::string& obj) {
  std::string name = obj.substr(FilePartStart(obj));
  const size_t n = name.size();
  if (n > 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'o' && (name[n - 2] | 0x20) == 'b' &&
      (name[n - 1] | 0x20) == 'j')
    name.resize(n - 4);
  std::string stem;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > ' ' && u != 0x7f && u != '%') {
      stem += c;
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", u);
    stem += escaped;
  }
  return stem;
}

// Output text gathered in memory and handed to the file in large pieces.
class TextOut {
 public:
  bool Open(const std::string& path) { return m_File.Open(path); }
  bool IsOpen() const { return m_File.File() != nullptr; }
  void Text(const char* text) { Append(text, std::strlen(text)); }
  void Text(const std::string& text) { Append(text.data(), text.size()); }
  template <typename... T>
  void Format(const char* format, T... values) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, format, values...);
    if (n > 0) Append(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
  }
  // Everything out and synced, the file not yet renamed over its target.
  bool Finish() {
    Flush();
    return m_File.Flush();
  }
  bool Commit() {
    Flush();
    return m_File.Commit();
  }
  const char* FailureText(const char* format) { return m_File.FailureText(format); }
  // Text gathered by one that is never opened.
  const std::string& Held() const { return m_Buffer; }
  void Clear() { m_Buffer.clear(); }

 private:
  void Append(const char* text, size_t n) {
    m_Buffer.append(text, n);
    if (IsOpen() && m_Buffer.size() >= (1u << 20)) Flush();
  }
  void Flush() {
    m_File.Write(m_Buffer.data(), m_Buffer.size());
    m_Buffer.clear();
  }
  zv_io::ZIOOutputFile m_File;
  std::string m_Buffer;
};

// A key path, innermost first.
struct KeyPath {
  const long* keys;
  int count;
};

// A segment's material, worked out when an item first uses it: an appearance or material
// definition that draws nothing itself costs nothing. Its path is the tail of the user's path.
struct Material {
  long key;
  int count;  // keys in the segment's own path
  bool face;
  bool known;
  std::string name;
};

struct Inherited {
  size_t depth;
  int face, line;  // materials in force, -1 for none
  size_t mark;     // materials below this mark are the segment's or those above it
};

class ObjWriter {
 public:
  explicit ObjWriter(const std::string& path) : m_Path(path), m_Stem(ImageStem(path)) {}
  ObjWriter(const ObjWriter&) = delete;
  ObjWriter& operator=(const ObjWriter&) = delete;
  // Images written but not renamed (a failed or abandoned write) go with it.
  ~ObjWriter() {
    for (const auto& image : m_Images)
      if (!image.second.written.empty()) std::remove(image.second.written.c_str());
  }

  bool Write(long key, ZOutputHandlerOptions* options) {
    if (!m_Obj.Open(m_Path)) return false;
    const std::string mtlPath = MaterialLibraryPath(m_Path);
    m_HasMtl = m_Mtl.Open(mtlPath);
    {
      zv_detail::ZOpenKey open(key);
      ZC_Set_Handedness("Right");
    }
    ZBaseView* view = options ? options->GetView() : nullptr;
    if (view && (view->GetIncludeLinkKey() == -1 || view->GetViewKey() == -1)) view = nullptr;
    if (view) m_Tail = {view->GetIncludeLinkKey(), view->GetViewKey()};
    if (m_HasMtl) m_Obj.Format("mtllib %s\n\n", mtlPath.c_str() + FilePartStart(mtlPath));
    int face = -1, line = -1;
    if (view && m_HasMtl) {
      std::vector<long> keys{key};
      keys.insert(keys.end(), m_Tail.begin(), m_Tail.end());
      const KeyPath path{keys.data(), int(keys.size())};
      const long scene = view->GetSceneKey();
      m_Materials.push_back({scene, 0, true, true, FaceMaterial(scene, path)});
      m_Materials.push_back({scene, 0, false, true, LineMaterial(scene, path)});
      face = 0;
      line = 1;
    }
    std::vector<Inherited> inherited;
    zv_io::ZIOTreeWalk walk(key, "OBJ export", m_Tail);
    m_pWalk = &walk;
    {
      zv_io::ZIOSavedFaces shown(walk);
      KeyPath path{nullptr, 0};
      shown.Run(
          [&](const zv_io::ZIOWalkStep& step) {
            // Pre-order: the nearest entry left on the stack is the segment above this one.
            const size_t depth = size_t(step.count);
            while (!inherited.empty() && inherited.back().depth >= depth) {
              m_Materials.resize(inherited.back().mark);
              inherited.pop_back();
            }
            Inherited here{depth, inherited.empty() ? face : inherited.back().face,
                           inherited.empty() ? line : inherited.back().line, m_Materials.size()};
            path = KeyPath{step.path, step.count};
            Segment(step.key, path, here);
            inherited.push_back(std::move(here));
            return true;
          },
          [&](const zv_io::ZIOShownFaces& use) {
            Faces(use, path, inherited.back());
            return true;
          });
      m_bAnyFaces = shown.Any();
    }
    m_pWalk = nullptr;
    m_bLeftOut = walk.LeftOut();
    m_bDeepCut = walk.DeepCut();
    // A file of nothing is no save: the old set stays.
    if (!HoldsAnything()) {
      m_Failure = zv_io::WriteFailureText("OBJ", m_Path, zv_io::kNoFacesShown);
      return false;
    }
    return CommitSet();
  }

  // Past the walk's bound or its depth limit: the file holds part of the scene.
  bool LeftOut() const { return m_bLeftOut; }
  bool DeepCut() const { return m_bDeepCut; }
  // Whether the file holds anything: a face, a line or a marker.
  bool HoldsAnything() const { return m_bAnyFaces || m_bAnyLines; }
  uint64_t ItemsWritten() const { return m_Written; }

  // Why the OBJ or MTL file or an image's renaming failed; null when none did.
  const char* FailureText() {
    const char* text = m_Obj.FailureText("OBJ");
    if (!text && m_HasMtl) text = m_Mtl.FailureText("MTL");
    return text || m_Failure.empty() ? text : m_Failure.c_str();
  }
  // The texture images left out of a file that was written, each with why.
  const std::vector<std::string>& ImagesLeftOut() const { return m_ImagesLeftOut; }

 private:
  // The OBJ file, its MTL file and the texture images replace the old ones together or not at all:
  // each is written whole beside its target first (the images as the walk meets them), and only then
  // are they renamed, the OBJ last.
  bool CommitSet() {
    if (!m_Obj.Finish() || (m_HasMtl && !m_Mtl.Finish())) return false;
    for (auto& entry : m_Images) {
      Image& image = entry.second;
      if (image.written.empty()) continue;
      if (std::rename(image.written.c_str(), image.target.c_str()) != 0) {
        m_Failure = zv_io::WriteFailureText("TIFF", image.target, std::strerror(errno));
        return false;
      }
      image.written.clear();
    }
    if (m_HasMtl && !m_Mtl.Commit()) return false;
    return m_Obj.Commit();
  }

  // The file name an image is written under, the image written beside its target the first time;
  // null for an image that cannot be written, which is left out with a note.
  const std::string* ImageFile(long key) {
    Image& image = m_Images[key];
    if (!image.name.empty()) return image.target.empty() ? nullptr : &image.name;
    image.name = m_Stem + "_tex" + std::to_string(m_Images.size() - 1) + ".tiff";
    const std::string target = m_Path.substr(0, FilePartStart(m_Path)) + image.name;
    const std::string cause = WriteImage(key, target, &image.written);
    if (cause.empty()) {
      image.target = target;
      return &image.name;
    }
    m_ImagesLeftOut.push_back("OBJ file " + m_Path + " holds part of the scene: the texture image \"" +
                              target + "\" is left out: " + cause);
    return nullptr;
  }

  // Writes an image beside target, under the name it gives written; why not, or "" once written.
  static std::string WriteImage(long key, const std::string& target, std::string* written) {
    ZOutputHandler* writer = ZDB::GetZIOManager()->GetOutputHandler("tiff");
    if (!writer) return "no writer of TIFF images is registered";
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode))
      return std::strerror(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);
    *written = ReserveBeside(target);
    if (written->empty()) return std::strerror(errno);
    const Z_UTF32 wide(written->c_str());
    if (writer->FileOutputFromImageKey(reinterpret_cast<const wchar_t*>(wide.text()), key, nullptr) ==
        OutputOK)
      return "";
    std::remove(written->c_str());
    // The image writer's last word, naming the target rather than the file reserved beside it.
    std::string cause = "the image writer refused it";
    while (const char* text = writer->GetOutputInformation()) cause = text;
    for (size_t at; (at = cause.find(*written)) != std::string::npos;)
      cause.replace(at, written->size(), target);
    if (cause.compare(0, 7, "Error: ") == 0) cause.erase(0, 7);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == ' ')) cause.pop_back();
    written->clear();
    return cause;
  }

  // A new empty file of a unique name beside target (created as a plain fopen would), for an image
  // that its writer then fills; "" (errno set) when the folder refuses. The name keeps the ".tiff"
  // ending, as an image writer may take the format from it.
  static std::string ReserveBeside(const std::string& target) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".~%08x.tiff", unsigned(random()));
      const std::string name = target + suffix;
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        close(fd);
        return name;
      }
      if (errno != EEXIST) return std::string();
    }
    return std::string();
  }

  // What the walk writes of a segment's own: asked once a segment, however often it is included.
  struct SegmentContents {
    bool faceColor = false, lineColor = false;
    std::vector<std::pair<std::string, long>> lines, faces;
    std::vector<long> texts;  // not written, but visited as a drawing visits them
  };
  const SegmentContents& ContentsOf(long key) {
    auto found = m_Known.find(key);
    if (found != m_Known.end()) return found->second;
    SegmentContents& c = m_Known[key];
    // One search for all three kinds: each kind keeps the order the search gives.
    static const std::string all = std::string(kLineTypes) + ", " + kFaceTypes + ", text, styles";
    std::vector<long> styles;
    for (auto& item : Contents(all.c_str())) {
      if (item.first == "style") styles.push_back(item.second);
      else if (item.first == "text") c.texts.push_back(item.second);
      else if (IsLineType(item.first)) c.lines.push_back(std::move(item));
      else c.faces.push_back(std::move(item));
    }
    if (m_HasMtl) {
      c.faceColor = HasOwnColor(key, styles, "color=faces");
      c.lineColor = HasOwnColor(key, styles, "color=lines");
    }
    return c;
  }

  void Segment(long key, const KeyPath& path, Inherited& names) {
    m_Obj.Format("g %s\n\n", KeyName("segment_", key).c_str());
    zv_detail::ZOpenKey open(key);
    const SegmentContents& contents = ContentsOf(key);
    if (contents.faceColor) {
      names.face = int(m_Materials.size());
      m_Materials.push_back({key, path.count, true, false, {}});
    }
    if (contents.lineColor) {
      names.line = int(m_Materials.size());
      m_Materials.push_back({key, path.count, false, false, {}});
    }
    // A segment of nothing to write (most of an assembly's) needs none of its net attributes.
    if (contents.lines.empty() && contents.faces.empty() && contents.texts.empty()) return;
    const int count = path.count;
    ZC_PShow_Net_Modelling_Matrix(count, path.keys, m_Matrix);
    ComputeNormalMatrix();
    char visible[64] = "";
    if (!contents.lines.empty()) ZC_PShow_One_Net_Visibility(count, path.keys, "lines", visible);
    if (!std::strcmp(visible, "on"))
      for (const auto& item : contents.lines) {
        if (!m_pWalk->Geometry(item.second)) return;
        ++m_Written;
        m_bAnyLines = true;
        UseMaterial(names.line, path, m_LastLine);
        const std::string& type = item.first;
        if (type == "marker") Marker(item.second);
        else if (type == "line") Line(item.second);
        else if (type == "polyline") Polyline(item.second);
        else Curve(item.second);
      }
    visible[0] = '\0';
    if (!contents.texts.empty()) ZC_PShow_One_Net_Visibility(count, path.keys, "faces", visible);
    if (!std::strcmp(visible, "on"))
      for (const long text : contents.texts)
        if (!m_pWalk->Geometry(text)) return;
  }

  // One use of a geometry whose faces are shown: its points under the segment's matrix (and the
  // references' it is reached through), its triangles, and a shell's or mesh's own normals and
  // parameters where they belong to those points.
  void Faces(const zv_io::ZIOShownFaces& use, const KeyPath& path, Inherited& names) {
    ++m_Written;
    UseMaterial(names.face, path, m_LastFace);
    std::vector<float> points = *use.points;
    const int n = int(points.size() / 3);
    if (use.local) ZC_Compute_Transformed_Points(n, points.data(), use.local, points.data());
    Vertices(points);
    m_Obj.Text("\n");
    const bool own = !use.local && OwnPointCount(use.key, *use.type) == n;
    const bool normals = own && Normals(use.key, n);
    m_Obj.Text("\n\n");
    const bool parameters = own && Parameters(use.key, n);
    const std::vector<int>& t = *use.triangles;
    for (size_t i = 0; i + 3 <= t.size(); i += 3) {
      m_Obj.Text("f ");
      for (size_t k = 0; k < 3; ++k) Corner(t[i + k] - n, normals, parameters);
      m_Obj.Text("\n");
    }
    m_Obj.Text("\n\n");
  }

  // The points a shell or mesh holds, or -1 for another kind.
  static int OwnPointCount(long key, const std::string& type) {
    int a = 0, b = 0;
    if (type == "shell") {
      ZC_Show_Shell_Size(key, &a, &b);
      return a;
    }
    if (type != "mesh") return -1;
    ZC_Show_Mesh_Size(key, &a, &b);
    return a * b;
  }

  // The segment's own colour, or one set in any style it uses, or in a style that style uses (a
  // named shape styled by its appearance, which a material styles in turn).
  static bool HasOwnColor(long key, const std::vector<long>& styles, const char* filter) {
    if (ZC_Show_Existence_By_Key(key, filter)) return true;
    std::vector<long> todo, met{key};
    auto follow = [&](const std::vector<long>& items) {
      for (long style : items) {
        char name[4096];
        const long styled = ZC_Show_Style_Segment(style, name);
        if (styled == -1 || std::find(met.begin(), met.end(), styled) != met.end()) continue;
        if (ZC_Show_Existence_By_Key(styled, filter)) return true;
        met.push_back(styled);
        todo.push_back(styled);
      }
      return false;
    };
    if (follow(styles)) return true;
    while (!todo.empty()) {
      const long at = todo.back();
      todo.pop_back();
      std::vector<long> more;
      {
        zv_detail::ZOpenKey open(at);
        for (const auto& style : Contents("styles")) more.push_back(style.second);
      }
      if (follow(more)) return true;
    }
    return false;
  }

  static bool IsLineType(const std::string& type) {
    static const char* const lines[] = {"line", "polyline", "nurbs curve", "circular arc", "elliptical arc",
                                        "marker", "circle", "ellipse"};
    for (const char* t : lines)
      if (type == t) return true;
    return false;
  }

  // The open segment's items of the given types, in the order the search gives them.
  static std::vector<std::pair<std::string, long>> Contents(const char* types) {
    std::vector<std::pair<std::string, long>> items;
    ZC_Begin_Contents_Search(".", types);
    char type[64];
    long key = -1;
    while (ZC_Find_Contents(type, &key)) items.emplace_back(type, key);
    ZC_End_Contents_Search();
    return items;
  }

  void UseMaterial(int index, const KeyPath& path, std::string& last) {
    if (!m_HasMtl || index < 0) return;
    Material& m = m_Materials[size_t(index)];
    if (!m.known) {
      const KeyPath own{path.keys + (path.count - m.count), m.count};
      m.name = m.face ? FaceMaterial(m.key, own) : LineMaterial(m.key, own);
      m.known = true;
    }
    if (m.name == last) return;
    m_Obj.Format("usemtl %s\n\n", m.name.c_str());
    last = m.name;
  }

  // ---- elements ----

  void Vertices(std::vector<float>& points) {
    const int n = int(points.size() / 3);
    ZC_Compute_Transformed_Points(n, points.data(), m_Matrix, points.data());
    for (size_t i = 0; i < points.size(); i += 3)
      m_Obj.Format("v %f %f %f\n", double(points[i]), double(points[i + 1]), double(points[i + 2]));
  }
  void Indices(const char* head, int n) {
    m_Obj.Text(head);
    for (int i = -n; i < 0; ++i) m_Obj.Format("%d ", i);
    m_Obj.Text("\n\n");
  }

  void Marker(long key) {
    std::vector<float> p(3);
    ZC_Show_Marker(key, &p[0], &p[1], &p[2]);
    Vertices(p);
    m_Obj.Text("\np -1 \n\n");
  }
  void Line(long key) {
    std::vector<float> p(6);
    ZC_Show_Line(key, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
    Vertices(p);
    m_Obj.Text("\nl -2 -1 \n\n");
  }
  void Polyline(long key) {
    int n = 0;
    ZC_Show_Polyline_Count(key, &n);
    Points(n, "\n\n", "l ", [key](int* count, float* p) { ZC_Show_Polyline(key, count, p); });
  }
  void Curve(long key) {
    int n = 0;
    ZC_Compute_Pline_From_Crv_Size(key, "", &n);
    Points(n, "\n\n", "l ", [key](int* count, float* p) { ZC_Compute_Polyline_From_Curve(key, "", count, p); });
  }
  // n points fetched, written, then one element over all of them; nothing without points.
  template <typename Fetch>
  void Points(int n, const char* gap, const char* head, Fetch fetch) {
    if (n <= 0) return;
    std::vector<float> p(size_t(n) * 3);
    fetch(&n, p.data());
    Vertices(p);
    m_Obj.Text(gap);
    Indices(head, n);
  }

  // "vn" lines for every point of a shell or mesh that has vertex normals; false when it has none.
  bool Normals(long key, int n) {
    if (ZC_Show_Existence_By_Key(key, "vertex normals") < 1) return false;
    std::vector<float> normals(size_t(n) * 3);
    ZC_MShow_Net_Vertex_Normals(key, 0, n, normals.data());
    if (m_NormalMatrixOk) ZC_Compute_Transformed_Points(n, normals.data(), m_NormalMatrix, normals.data());
    for (size_t i = 0; i < normals.size(); i += 3) {
      float* v = &normals[i];
      const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
      const double s = m_NormalMatrixOk && length > 0 ? 1 / length : 1;
      m_Obj.Format("vn %f %f %f\n", v[0] * s, v[1] * s, v[2] * s);
    }
    return true;
  }
  // "vt" lines for two or three parameters per point, v turned back to the file's way up; false
  // for any other width.
  bool Parameters(long key, int n) {
    int count = 0, width = 0;
    ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
    if (count != n || (width != 2 && width != 3)) return false;
    std::vector<float> p(size_t(n) * size_t(width));
    ZC_MShow_Vertex_Parameters(key, 0, n, &width, p.data());
    for (size_t i = 0; i < p.size(); i += size_t(width))
      m_Obj.Format("vt %f %f %f\n", double(p[i]), double(zv_io::TurnedT(p[i + 1])),
                   width == 3 ? double(p[i + 2]) : 0.0);
    return true;
  }
  void Corner(int r, bool normals, bool parameters) {
    if (normals && parameters) m_Obj.Format("%d/%d/%d ", r, r, r);
    else if (normals) m_Obj.Format("%d//%d ", r, r);
    else if (parameters) m_Obj.Format("%d/%d ", r, r);
    else m_Obj.Format("%d ", r);
  }

  // Normals go through the inverse transpose of the matrix's linear part.
  void ComputeNormalMatrix() {
    float linear[16];
    std::memcpy(linear, m_Matrix, sizeof linear);
    linear[12] = linear[13] = linear[14] = 0;
    float inverse[16];
    m_NormalMatrixOk = ZC_Compute_Matrix_Inverse(linear, inverse);
    if (!m_NormalMatrixOk) return;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m_NormalMatrix[4 * r + c] = inverse[4 * c + r];
    m_NormalMatrix[3] = m_NormalMatrix[7] = m_NormalMatrix[11] = 0;
    m_NormalMatrix[12] = m_NormalMatrix[13] = m_NormalMatrix[14] = 0;
    m_NormalMatrix[15] = 1;
  }

  // ---- materials ----

  // One explicit colour channel as a colour; a map index outside the map gives none.
  bool Channel(const KeyPath& path, const char* target, const char* channel, float rgb[3], std::vector<float>& map,
               bool& mapFetched) {
    char texture[4096], type[64];
    if (!ZC_PShow_Net_Explicit_Color(path.count, path.keys, target, channel, rgb, texture, type)) return false;
    if (std::strcmp(type, "findex") != 0) return true;
    if (!mapFetched) {
      mapFetched = true;
      int entries = 0;
      ZC_PShow_Net_Color_Map_Count(path.count, path.keys, &entries);
      map.assign(size_t(entries > 0 ? entries : 0) * 3, 0.0f);
      char space[64];
      if (entries > 0) ZC_PShow_Net_Color_Map_By_Value(path.count, path.keys, space, &entries, map.data());
    }
    const float index = rgb[0];
    if (!(index >= 0) || index >= float(map.size() / 3)) return false;
    std::memcpy(rgb, &map[size_t(index) * 3], 3 * sizeof(float));
    return true;
  }

  void Colors(const KeyPath& path, const char* target, const char* diffuse) {
    char space[64];
    float a = 0, b = 0, c = 0;
    ZC_PShow_One_Net_Color_By_Value(path.count, path.keys, "ambient", space, &a, &b, &c);
    m_Entry.Format("Ka %f %f %f\n", double(a), double(b), double(c));
    std::vector<float> map;
    bool mapFetched = false;
    const std::pair<const char*, const char*> channels[] = {
        {"diffuse color", diffuse}, {"specular", "Ks"}, {"transmission", "Tf"}};
    for (const auto& ch : channels) {
      float rgb[3] = {0, 0, 0};
      if (Channel(path, target, ch.first, rgb, map, mapFetched))
        m_Entry.Format("%s %f %f %f\n", ch.second, double(rgb[0]), double(rgb[1]), double(rgb[2]));
    }
  }

  // A segment's face material, and the name it is used by: a material the file holds already, under
  // whatever name, is not written again.
  std::string FaceMaterial(long key, const KeyPath& path) {
    m_Entry.Clear();
    Colors(path, "faces", "kd");
    m_Entry.Text("\n");
    float rgb[3];
    char texture[4096], type[64];
    if (ZC_PShow_Net_Explicit_Color(path.count, path.keys, "faces", "environment", rgb, texture, type) && texture[0])
      Texture(key, path, texture, true);
    if (ZC_PShow_Net_Explicit_Color(path.count, path.keys, "faces", "diffuse texture = 0", rgb, texture, type) &&
        texture[0])
      Texture(key, path, texture, false);
    return Written(KeyName("face_material_", key));
  }

  std::string LineMaterial(long key, const KeyPath& path) {
    m_Entry.Clear();
    Colors(path, "lines", "Kd");
    m_Entry.Text("\n");
    return Written(KeyName("line_material_", key));
  }

  // The material gathered in m_Entry: written under name when the file does not hold it yet.
  std::string Written(const std::string& name) {
    const auto known = m_Entries.find(m_Entry.Held());
    if (known != m_Entries.end()) return known->second;
    m_Entries.emplace(m_Entry.Held(), name);
    m_Mtl.Format("newmtl %s\n", name.c_str());
    m_Mtl.Text(m_Entry.Held());
    return name;
  }

  void Texture(long key, const KeyPath& path, const char* texture, bool environment) {
    long image = -1;
    {
      zv_detail::ZOpenKey open(key);
      ZC_PShow_Net_Texture(path.count, path.keys, texture, nullptr, &image);
    }
    if (image == -1) return;
    const std::string* file = ImageFile(image);
    if (!file) return;
    m_Entry.Format(environment ? "refl -type sphere %s\n\n" : "map_Kd %s\n\n", file->c_str());
    char tiling[256] = "";
    if (ZC_PShow_One_Net_Texture(path.count, path.keys, texture, "tiling", tiling) && !std::strcmp(tiling, "clamp"))
      m_Entry.Text("clamp on\n");
  }

  std::string m_Path;
  std::string m_Stem;  // what the images are named after
  TextOut m_Obj, m_Mtl;
  TextOut m_Entry;  // one material's lines, held until it is known whether the file has it
  std::unordered_map<std::string, std::string> m_Entries;  // material lines -> the name written with them
  std::vector<Material> m_Materials;  // those of the segments on the walk's path
  bool m_HasMtl = false;
  // A texture image of this save: its file name, and its target and the file written beside it
  // until renamed (both empty when it cannot be written).
  struct Image {
    std::string name, target, written;
  };
  std::map<long, Image> m_Images;  // by image key
  std::vector<std::string> m_ImagesLeftOut;
  std::string m_Failure;
  std::vector<long> m_Tail;  // the view's include link and view keys, when a view is given
  std::string m_LastFace, m_LastLine;
  float m_Matrix[16] = {};
  float m_NormalMatrix[16] = {};
  bool m_NormalMatrixOk = false;
  zv_io::ZIOTreeWalk* m_pWalk = nullptr;  // charged for each item written
  std::unordered_map<long, SegmentContents> m_Known;
  bool m_bLeftOut = false;
  bool m_bDeepCut = false;
  bool m_bAnyFaces = false, m_bAnyLines = false;
  uint64_t m_Written = 0;
};

}  // namespace

void ZIOUtilityObj::RegisterOutputHandlerTypes() {
  ZDB::GetZIOManager()->RegisterOutputHandler("OBJ", this);
  ZDB::GetZIOManager()->RegisterOutputHandler("obj", this);
}

ZFileOutputResult ZIOUtilityObj::FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) {
  if (!name) return OutputBadFileName;
  SetStartingOutput();
  char type[64] = "";
  if (key != -1) ZC_Show_Key_Type(key, type);
  if (std::strcmp(type, "segment") != 0) {
    ReportOutputInformation(
        zv_io::WriteFailureText("OBJ", zv_io::PathOf(name), "the key names no segment").c_str());
    SetFinishedOutput();
    return OutputFail;
  }
  const bool ok = WriteObjFile(key, options, name);
  SetFinishedOutput();
  return ok ? OutputOK : OutputFail;
}

bool ZIOUtilityObj::WriteObjFile(long key, ZOutputHandlerOptions* options, const wchar_t* name) {
  if (!name || key == -1) return false;
  const std::string path = zv_io::PathOf(name);
  ObjWriter writer(path);
  if (writer.Write(key, options)) {
    if (!writer.LeftOut() && !writer.DeepCut() && writer.ImagesLeftOut().empty()) return true;
    // Written, but not all of it: said, and not a success.
    if (writer.LeftOut() || writer.DeepCut()) {
      const uint64_t n = writer.ItemsWritten();
      const std::string held = std::to_string(n) + (n == 1 ? " shape" : " shapes");
      ReportOutputInformation(
          zv_io::LeftOutNote("OBJ", path, held, writer.LeftOut(), writer.DeepCut()).c_str());
    }
    for (const std::string& note : writer.ImagesLeftOut()) ReportOutputInformation(note.c_str());
    return false;
  }
  const char* failure = writer.FailureText();
  ReportOutputInformation(
      failure ? failure : zv_io::WriteFailureText("OBJ", path, "the file cannot be written").c_str());
  return false;
}
