// The ZMF metafile: a segment tree as S-expressions whose heads name the calls that rebuild it.
//
//   ;; ZMF 1 metafile
//   (Referenced_Segment "/include library/part" …)      targets outside the written tree
//   (Define_Texture "name" "definition")                 with "save state = texture"
//   (Segment "" (Color "faces=red") (Shell 4 (…) 5 (…) (Renumber local 3)) (Segment "child" …))
//
// Numbers are written in their shortest exact form (std::to_chars) and read with std::from_chars, so
// floats read back bit for bit in any locale. The reader reads outside files: it parses the whole text
// and checks every list against what its head needs (counts against lists, face lists, paths) before
// it builds anything, so a bad file changes nothing.
#include "zelvar/atomic_file.h"
#include "zelvar/input_file.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include "attrs/attribute_set.h"
#include "attrs/user_data.h"
#include "core/database.h"
#include "core/path.h"
#include "core/segments.h"
#include "geom/face_list.h"
#include "geom/geometry.h"
#include "options/option_parser.h"
#include "system/errors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zelvar {
namespace {

// Lines of deeper segments are indented as those of this depth: the text stays linear in the tree.
constexpr size_t kMaxIndent = 256;
// Size of the stack buffers that the ZC_Show_ calls fill with attribute texts, definitions and
// paths. Those calls are given no length, so the buffers have to hold the longest text they
// produce.
constexpr int kTextSize = 4096;

// Reports and nothing more: callers still have to return their own failure value after it.
void fail(const std::string& message, const char* routine) {
  reportError(category::kMetafile, specific::kBadArgument, kError, message, routine);
}

// ---------------------------------------------------------------------------------------------------
// Writing

template <class T>
void num(std::string& out, T v) {
  // 64 characters hold the shortest form of every type written here, so the error code of to_chars
  // is not looked at. Elements of type int8_t and uint8_t also come out as numbers, not as
  // characters: a visibility of -1 is written "-1".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Quotes and backslashes are the two characters with a meaning inside a string, so they alone are
// escaped: a"b is written "a\"b". Line breaks and other bytes go out as they are, and
// Parser::list() takes them back unchanged.
void str(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Writes the bytes as a quoted string. The alphabet holds neither a quote nor a backslash, so this
// does not need the escaping of str(). No bytes give "", which unbase64() reads back as an empty
// vector.
void base64(std::string& out, const uint8_t* p, size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out += '"';
  size_t i = 0;
  // Three bytes become four characters of six bits: 4D 61 6E is cut into 19, 22, 5 and 46, which
  // is "TWFu".
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    out += kAlphabet[v >> 18], out += kAlphabet[(v >> 12) & 63], out += kAlphabet[(v >> 6) & 63], out += kAlphabet[v & 63];
  }
  // One byte left over fills two characters and two leave three, padded to four because unbase64()
  // refuses a length that is no multiple of four: 4D alone becomes "TQ==", and 4D 61 becomes
  // "TWE=".
  if (n - i == 1) {
    const uint32_t v = uint32_t(p[i]) << 16;
    out += kAlphabet[v >> 18], out += kAlphabet[(v >> 12) & 63], out += "==";
  } else if (n - i == 2) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    out += kAlphabet[v >> 18], out += kAlphabet[(v >> 12) & 63], out += kAlphabet[(v >> 6) & 63], out += '=';
  }
  out += '"';
}

// Numbers between parentheses with single blanks. With n = 0 the result is "()", which
// Parser::begin() reads as an empty list of numbers, so optional arrays such as weights and knots
// can be written without a special case.
template <class T>
void list(std::string& out, const T* v, size_t n) {
  out += '(';
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    num(out, v[i]);
  }
  out += ')';
}

template <class Array>
void list(std::string& out, const Array& v) {
  list(out, v.data(), v.size());
}

// The attribute classes shown as texts, by the head that sets them again.
struct TextClass {
  // The reader matches this text against the head of a list, so it is part of the file format: a
  // changed head makes existing files unreadable.
  const char* head;
  void (*show)(char*);
  void (*set)(const char*);
};
// Shared by both directions: Writer::attributes() walks the table and writes what show reports,
// and Builder::attribute() looks a head up and passes its text to set. A row added here is
// therefore written and read without further code, as long as show leaves the text empty when
// nothing is set.
const TextClass kTextClasses[] = {
    {"Color", ZC_Show_Color, ZC_Set_Color},
    {"Color_Map", ZC_Show_Color_Map, ZC_Set_Color_Map},
    {"Visibility", ZC_Show_Visibility, ZC_Set_Visibility},
    {"Selectability", ZC_Show_Selectability, ZC_Set_Selectability},
    {"Heuristics", ZC_Show_Heuristics, ZC_Set_Heuristics},
    {"Rendering_Options", ZC_Show_Rendering_Options, ZC_Set_Rendering_Options},
    {"Text_Font", ZC_Show_Text_Font, ZC_Set_Text_Font},
    {"Conditions", ZC_Show_Conditions, ZC_Set_Conditions},
    {"Callback", ZC_Show_Callback, ZC_Set_Callback},
    {"Line_Pattern", ZC_Show_Line_Pattern, ZC_Set_Line_Pattern},
    {"Edge_Pattern", ZC_Show_Edge_Pattern, ZC_Set_Edge_Pattern},
    {"Face_Pattern", ZC_Show_Face_Pattern, ZC_Set_Face_Pattern},
    {"Marker_Symbol", ZC_Show_Marker_Symbol, ZC_Set_Marker_Symbol},
    {"Window_Pattern", ZC_Show_Window_Pattern, ZC_Set_Window_Pattern},
    {"Text_Alignment", ZC_Show_Text_Alignment, ZC_Set_Text_Alignment},
    {"Handedness", ZC_Show_Handedness, ZC_Set_Handedness},
    {"Window_Frame", ZC_Show_Window_Frame, ZC_Set_Window_Frame},
    {"Streaming_Mode", ZC_Show_Streaming_Mode, ZC_Set_Streaming_Mode},
    {"Geometry_Options", ZC_Show_Geometry_Options, ZC_Set_Geometry_Options},
    {"Variable_Line_Weight", ZC_Show_Variable_Line_Weight, ZC_Set_Variable_Line_Weight},
    {"Variable_Edge_Weight", ZC_Show_Variable_Edge_Weight, ZC_Set_Variable_Edge_Weight},
    {"Variable_Marker_Size", ZC_Show_Variable_Marker_Size, ZC_Set_Variable_Marker_Size},
};

// Heads of attributes given as numbers.
enum NumberClass { kLineWeight, kEdgeWeight, kMarkerSize, kTextSpacing, kTextPath, kWindow, kMatrix, kNumberClasses };
// Indexed by NumberClass, as is kNumberCounts below; the three must keep the same order, or a
// value is written under the head of another.
const char* const kNumberHeads[kNumberClasses] = {"Line_Weight", "Edge_Weight", "Marker_Size", "Text_Spacing",
                                                  "Text_Path", "Window", "Modelling_Matrix"};
// How many numbers stand after each head. The reader demands exactly this many and gathers them in
// an array of 16 floats, so a larger count needs a larger array in Builder::attribute().
const size_t kNumberCounts[kNumberClasses] = {1, 1, 1, 1, 3, 4, 16};

// Opens one face, vertex, edge or region of the geometry that is open at the time. b is used for
// edges alone, which are named by their two vertices. Whatever is opened here has to be closed by
// closeSub() with the same kind, since the calls differ by kind.
void openSub(char kind, int a, int b) {
  switch (kind) {
    case 'f': ZC_Open_Face(a); break;
    case 'v': ZC_Open_Vertex(a); break;
    case 'e': ZC_Open_Edge(a, b); break;
    default: ZC_Open_Region(a); break;
  }
}
void closeSub(char kind) {
  switch (kind) {
    case 'f': ZC_Close_Face(); break;
    case 'v': ZC_Close_Vertex(); break;
    case 'e': ZC_Close_Edge(); break;
    default: ZC_Close_Region(); break;
  }
}

struct WriteOptions {
  // follow writes segments outside the tree that it points to, as Referenced_Segment lists.
  // textures covers every type that definitions() writes, not textures alone.
  bool follow = false, textures = false;
};

// Turns a segment tree into text in one run() per object. The functions append to the string they
// are given and return false with error_ set when something cannot be expressed; the text is then
// incomplete and must not be used. While paths are written, targetPath() collects the segments
// outside the tree in outside_, which run() works off afterwards.
class Writer {
 public:
  Writer(Segment& top, const WriteOptions& o) : top_(top), o_(o) {}

  bool run(std::string& out) {
    // The body and the definitions are built first although they stand last in the text: writing
    // them is what fills outside_, and the referenced segments have to precede both for the
    // reader.
    std::string body, defs;
    if (!segment(top_, "Segment", "", body)) return false;
    if (o_.textures) definitions(defs);
    out = ";; ZMF 1 metafile\n";
    // Targets outside the tree come first, so that the reader finds them when it meets the include.
    if (o_.follow) {
      for (size_t i = 0; i < outside_.size(); ++i) {  // grows while targets bring their own targets
        // Indexed access is needed here, because segment() may append to outside_ and move its
        // storage. The loop ends even when targets point at each other, as seen_ admits each
        // segment once.
        Segment* s = outside_[i];
        if (!segment(*s, "Referenced_Segment", segmentPath(*s), out)) return false;
      }
    }
    out += defs;
    out += body;
    return true;
  }

 private:
  // Climbs the owners until it meets the written segment, which counts as inside itself. Running
  // out of owners means that the target lies elsewhere in the database.
  bool inside(const Segment* s) const {
    for (; s; s = s->owner)
      if (s == &top_) return true;
    return false;
  }

  // A target path: relative to the written segment inside it, absolute outside.
  bool targetPath(Segment& target, std::string& path) {
    // The owners are walked from the target upwards, so the names arrive innermost first and are
    // joined in reverse: a target b in a below the written segment becomes "./a/b". The written
    // segment itself has no parts and becomes ".".
    if (inside(&target)) {
      std::vector<std::string> parts;
      for (Segment* s = &target; s != &top_; s = s->owner) {
        // A path can name a segment only by the names on the way to it, so one unnamed segment on
        // that way fails the whole write instead of leaving a link that leads elsewhere.
        if (s->anonymous()) {
          error_ = "an include or style of an unnamed segment inside the written tree";
          return false;
        }
        parts.push_back(componentText(*s));
      }
      path = ".";
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += "/" + *it;
      return true;
    }
    path = segmentPath(target);
    // The absolute path is written whether or not cross-references are followed; without follow
    // the target's content is just not brought along. The insert reports a first meeting, which
    // keeps a segment used by many includes from being written more than once.
    if (o_.follow && seen_.insert(&target).second) outside_.push_back(&target);
    return true;
  }

  void renumbered(const Item& item, std::string& out) {
    // A scope of zero means that the item carries no key of its own choosing, and nothing is
    // written. The reader applies the list once the item is complete, see renumberKey().
    if (!item.renumScope) return;
    out += item.renumScope == 'l' ? " (Renumber local " : " (Renumber global ";
    num(out, item.renumbered);
    out += ')';
  }

  // Attributes and user data of the open segment or geometry.
  void attributes(const Item& item, std::string& out) {
    // The show calls in the loop report on whichever item is open, while the numbers and the user
    // data are read from the item passed in. The caller must therefore have opened this same item,
    // or the two halves would describe different ones.
    if (item.attrs) {
      const AttributeSet& a = *item.attrs;
      const RareAttributes& r = a.Rare();
      char text[kTextSize];
      for (const TextClass& c : kTextClasses) {
        // Cleared before each call so that a class whose show writes nothing counts as unset, and
        // does not repeat the text of the class before it.
        text[0] = 0;
        c.show(text);
        if (!text[0]) continue;
        // A weight shown as a number is written as the number.
        if ((c.show == ZC_Show_Variable_Line_Weight && r.lineWeight) ||
            (c.show == ZC_Show_Variable_Edge_Weight && r.edgeWeight) ||
            (c.show == ZC_Show_Variable_Marker_Size && r.markerSize))
          continue;
        out += " (";
        out += c.head;
        out += ' ';
        str(out, text);
        out += ')';
      }
      // v must point to at least kNumberCounts[k] floats. The same table drives the reader's
      // count, so both sides agree on the length of the list.
      auto numbers = [&](NumberClass k, const float* v) {
        out += " (";
        out += kNumberHeads[k];
        for (size_t i = 0; i < kNumberCounts[k]; ++i) out += ' ', num(out, v[i]);
        out += ')';
      };
      if (r.lineWeight) numbers(kLineWeight, &*r.lineWeight);
      if (r.edgeWeight) numbers(kEdgeWeight, &*r.edgeWeight);
      if (r.markerSize) numbers(kMarkerSize, &*r.markerSize);
      if (r.textSpacing) numbers(kTextSpacing, &*r.textSpacing);
      if (r.textPath) numbers(kTextPath, r.textPath->data());
      if (r.window) numbers(kWindow, r.window->data());
      if (a.modellingMatrix) numbers(kMatrix, a.modellingMatrix->data());
      // Position, target and up as three lists, then width, height and projection. With the head
      // that makes seven items, the number that Builder::attribute() insists on.
      if (r.camera) {
        const CameraValue& c = *r.camera;
        out += " (Camera ";
        list(out, c.position, 3), out += ' ', list(out, c.target, 3), out += ' ', list(out, c.up, 3);
        out += ' ', num(out, c.width), out += ' ', num(out, c.height), out += ' ', str(out, c.projection), out += ')';
      }
    }
    if (const UserData* u = item.user.get()) {
      if (!u->options.empty()) {
        out += " (User_Options ";
        str(out, u->ShowOptions());
        out += ')';
      }
      for (const auto& [index, value] : u->indices) {
        out += " (User_Index ";
        num(out, index), out += ' ', num(out, value), out += ')';
      }
      // The separate flag tells a stored value of 0 from no value at all, so a 0 survives the
      // round trip.
      if (u->hasValue) out += " (User_Value ", num(out, u->value), out += ')';
      // The data may hold arbitrary bytes, zeros and quotes included, hence base64 and not a plain
      // string.
      for (const auto& [index, bytes] : u->data) {
        out += " (User_Data ";
        num(out, index), out += ' ';
        base64(out, bytes.data(), bytes.size());
        out += ')';
      }
    }
  }

  // Only the normals that are set; the others stay computed.
  static void sparseNormals(std::string& out, const char* head, const std::vector<float>& normals,
                            const std::vector<uint8_t>& set) {
    // Three vertices of which the second has a normal give "(Vertex_Normals 1 (1) (x y z))": how
    // many, which ones, then three floats for each. The head passed in already brings its opening
    // parenthesis and trailing blank. Writing the computed normals too would turn them into fixed
    // ones on reading.
    std::vector<int> which;
    std::vector<float> v;
    for (size_t i = 0; i < set.size() && 3 * i + 2 < normals.size(); ++i)
      if (set[i]) {
        which.push_back(int(i));
        v.insert(v.end(), &normals[3 * i], &normals[3 * i] + 3);
      }
    if (which.empty()) return;
    out += head, num(out, which.size()), out += ' ', list(out, which), out += ' ', list(out, v), out += ')';
  }

  // Serves shells and meshes alike, since a mesh keeps its per-vertex and per-face data in a
  // ShellData of its own. Arrays without content are left out; those that are written have the
  // lengths that Builder::shellExtras() checks against the point and face counts.
  void shellData(const ShellData& d, std::string& out) {
    const ShellExtras& x = d.extras();
    sparseNormals(out, " (Vertex_Normals ", x.vertexNormals, x.vertexNormalSet);
    if (x.parameterWidth > 0 && !x.parameters.empty()) {
      out += " (Vertex_Parameters ", num(out, x.parameterWidth), out += ' ', list(out, x.parameters), out += ')';
    }
    if (!x.faceRegion.empty()) out += " (Face_Regions ", list(out, x.faceRegion), out += ')';
    static const char* const kTargets[kTargetCount] = {"faces", "edges", "markers"};
    for (int t = 0; t < kTargetCount; ++t)
      if (x.vertexColors[t].any()) colors(out, "Vertex_Colors ", kTargets[t], x.vertexColors[t]);
    if (x.faceColors.any()) colors(out, "Face_Colors ", "faces", x.faceColors);
    // A negative entry means that the element has no setting. One entry of 0 or more is enough to
    // have the list written, and then in full, because the reader finds the element by its
    // position: (-1 0 1) leaves the first alone, hides the second and shows the third.
    auto flags = [&](const char* head, const std::vector<int8_t>& v) {
      for (int8_t f : v)
        if (f >= 0) {
          out += head, list(out, v), out += ')';
          return;
        }
    };
    flags(" (Vertex_Visibilities ", x.vertexVisible);
    flags(" (Face_Visibilities ", x.faceVisible);
    sparseNormals(out, " (Face_Normals ", x.faceNormals, x.faceNormalSet);
    if (!x.edgeVisible.empty()) {
      std::vector<int> a, b, on;
      // Three lists in step: the first vertices, the second vertices and the settings, so that
      // entry i of each describes one edge.
      for (const auto& [edge, visible] : x.edgeVisible) a.push_back(edge.first), b.push_back(edge.second), on.push_back(visible ? 1 : 0);
      out += " (Edge_Visibilities ", list(out, a), out += ' ', list(out, b), out += ' ', list(out, on), out += ')';
    }
  }

  // Colours of one target: a kind per element (0 none, 1 value, 2 index), then the values in order.
  void colors(std::string& out, const char* head, const char* target, const ColorArray& c) {
    // Kinds (1 0 2) are followed by four values: red, green and blue of the first element, nothing
    // for the second and the index of the third. The reader works out the same total from the
    // kinds and refuses a list of another length.
    std::vector<float> values;
    for (size_t i = 0; i < c.kind.size(); ++i) {
      if (c.kind[i] == ColorArray::kValue) values.insert(values.end(), &c.rgb[3 * i], &c.rgb[3 * i] + 3);
      if (c.kind[i] == ColorArray::kIndex) values.push_back(c.index[i]);
    }
    out += " (", out += head, out += target, out += ' ', list(out, c.kind.data(), c.kind.size()), out += ' ';
    list(out, values), out += ')';
  }

  // Colours and visibilities of single faces, vertices, edges and regions, as the sub-element shows them.
  void subElements(ZC_KEY key, std::string& out) {
    // Called twice: without arrays it tells the count, which sizes the vectors, and then it fills
    // them. The geometry has to be open here, as openSub() opens parts of the open geometry.
    int count = 0;
    ZC_Show_Subitem_Attributes(key, &count, nullptr, nullptr, nullptr);
    if (count <= 0) return;
    std::vector<char> kinds(size_t(count) + 1);
    std::vector<int> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
    ZC_Show_Subitem_Attributes(key, &count, kinds.data(), a.data(), b.data());
    char color[kTextSize], visibility[kTextSize];
    for (int i = 0; i < count; ++i) {
      const char k = kinds[size_t(i)];
      openSub(k, a[size_t(i)], b[size_t(i)]);
      // Both texts start empty, and an empty one in the file tells the reader to leave that
      // attribute alone. Both indices are written for all kinds, though b matters for edges only,
      // so that the list has six items whatever the kind.
      color[0] = visibility[0] = 0;
      ZC_Show_Color(color);
      ZC_Show_Visibility(visibility);
      closeSub(k);
      out += " (Sub ", out += k, out += ' ', num(out, a[size_t(i)]), out += ' ', num(out, b[size_t(i)]), out += ' ';
      str(out, color), out += ' ', str(out, visibility), out += ')';
    }
  }

  // Writes one item as a list. The fixed items of a kind come first and without heads, and
  // Builder::item() reads them by position, so a change of their order or number has to be made in
  // both places. Renumbering, attributes and sub-elements follow as lists with heads of their own.
  // On failure the list is left unfinished in out, and error_ says why.
  bool geometry(Item& item, std::string& out) {
    out += '(';
    switch (item.kind) {
      case Kind::Shell: {
        ShellItem& s = *asShell(&item);
        out += "Shell ", num(out, s.d.pointCount()), out += ' ', list(out, s.d.points), out += ' ';
        num(out, s.d.faceListLength()), out += ' ', list(out, s.d.faces);
        shellData(s.d, out);
        // Levels of detail carry points and faces alone; the reader accordingly reads these inner
        // shells without looking for extras. Children of a level that are no shells are passed
        // over.
        for (auto& [level, container] : s.lods()) {
          out += " (LOD ", num(out, level);
          for (auto& child : container->children)
            if (ShellItem* l = asShell(child.get())) {
              out += " (Shell ", num(out, l->d.pointCount()), out += ' ', list(out, l->d.points), out += ' ';
              num(out, l->d.faceListLength()), out += ' ', list(out, l->d.faces), out += ')';
            }
          out += ')';
        }
        break;
      }
      case Kind::Mesh: {
        MeshItem& m = *asMesh(&item);
        // No face list is written, because rows and columns determine the faces. The reader counts
        // them as two triangles per cell.
        out += "Mesh ", num(out, m.d.rows), out += ' ', num(out, m.d.columns), out += ' ', list(out, m.d.shell.points);
        shellData(m.d.shell, out);
        break;
      }
      case Kind::Polyline:
      case Kind::Polygon:
      case Kind::Line:
      case Kind::Marker: {
        PointsItem& p = *asPoints(&item);
        out += item.kind == Kind::Polyline ? "Polyline " : item.kind == Kind::Polygon ? "Polygon "
               : item.kind == Kind::Line   ? "Line "
                                           : "Marker ";
        num(out, p.d.points.size() / 3), out += ' ', list(out, p.d.points);
        // Has to come directly after the points: the reader looks for Ink at that one position,
        // and its presence decides whether the line is rebuilt as ink or as a polyline.
        if (p.d.ink) out += " (Ink ", num(out, p.d.hiddenTail), out += ')';
        break;
      }
      case Kind::Text: {
        TextItem& t = *asText(&item);
        out += "Text ", list(out, t.d.position, 3), out += ' ';
        // The file holds UTF-8 in both cases. The symbol behind the text keeps which form the item
        // had, so that wide text is converted back to UTF-16 and inserted through the Unicode
        // call.
        str(out, t.d.wide ? Utf16ToUtf8(std::u16string(t.d.utf16.begin(), t.d.utf16.end())) : t.d.utf8);
        out += t.d.wide ? " utf16" : " utf8";
        break;
      }
      case Kind::Image: {
        ImageItem& im = *asImage(&item);
        if (!im.d.compression.empty()) {
          // The shown format names the layout only: the compression goes first, so that a read decodes.
          out += "Compressed_Image ", list(out, im.d.position, 3), out += ' ';
          str(out, im.d.compression + "," + im.d.formatText());
          out += ' ', num(out, im.d.width), out += ' ', num(out, im.d.height), out += ' ';
          base64(out, im.d.compressed.data(), im.d.compressed.size());
        } else {
          out += "Image ", list(out, im.d.position, 3), out += ' ', str(out, im.d.formatText());
          out += ' ', num(out, im.d.width), out += ' ', num(out, im.d.height), out += ' ';
          // An image without pixels is written as zero bytes of its full size, because the reader
          // refuses an image whose byte count differs from width times height times bytes per
          // pixel.
          const uint8_t* px = im.d.pixels();
          std::vector<uint8_t> zeros;
          if (!px) zeros.assign(im.d.byteCount(), 0), px = zeros.data();
          base64(out, px, im.d.byteCount());
        }
        break;
      }
      case Kind::Circle:
      case Kind::CircularArc:
      case Kind::CircularChord:
      case Kind::CircularWedge: {
        CircleItem& c = *asCircle(&item);
        out += item.kind == Kind::Circle ? "Circle " : item.kind == Kind::CircularArc ? "Circular_Arc "
               : item.kind == Kind::CircularChord                                    ? "Circular_Chord "
                                                                                      : "Circular_Wedge ";
        // Two forms, told apart by a symbol: centre, radius and normal, or nine floats for three
        // points. With points, a centre that was set explicitly follows directly, where the reader
        // expects it.
        if (c.d.byRadius) {
          out += "radius ", list(out, c.d.center, 3), out += ' ', num(out, c.d.radius), out += ' ', list(out, c.d.normal, 3);
        } else {
          out += "points ", list(out, c.d.points, 9);
          if (c.d.hasCenter) out += " (Center ", list(out, c.d.center, 3), out += ')';
        }
        break;
      }
      case Kind::Ellipse:
      case Kind::EllipticalArc: {
        EllipseItem& e = *asEllipse(&item);
        out += item.kind == Kind::Ellipse ? "Ellipse " : "Elliptical_Arc ";
        list(out, e.d.center, 3), out += ' ', list(out, e.d.major, 3), out += ' ', list(out, e.d.minor, 3);
        if (item.kind == Kind::EllipticalArc) out += ' ', num(out, e.d.start), out += ' ', num(out, e.d.end);
        break;
      }
      case Kind::NurbsCurve: {
        NurbsCurveItem& n = *asNurbsCurve(&item);
        // The number of control points is their floats divided by three. Weights and knots are
        // written even when empty, since the items after them are found by position; the reader
        // turns "()" into a null pointer.
        out += "NURBS_Curve ", num(out, n.d.degree), out += ' ', num(out, n.d.control.size() / 3), out += ' ';
        list(out, n.d.control), out += ' ', list(out, n.d.weights), out += ' ', list(out, n.d.knots);
        out += ' ', num(out, n.d.start), out += ' ', num(out, n.d.end);
        break;
      }
      case Kind::NurbsSurface: {
        NurbsSurfaceItem& n = *asNurbsSurface(&item);
        out += "NURBS_Surface ", num(out, n.d.uDegree), out += ' ', num(out, n.d.vDegree), out += ' ';
        num(out, n.d.uCount), out += ' ', num(out, n.d.vCount), out += ' ', list(out, n.d.control), out += ' ';
        list(out, n.d.weights), out += ' ', list(out, n.d.uKnots), out += ' ', list(out, n.d.vKnots);
        break;
      }
      case Kind::Cylinder:
      case Kind::PolyCylinder: {
        CylinderItem& c = *asCylinder(&item);
        out += item.kind == Kind::Cylinder ? "Cylinder " : "PolyCylinder ";
        // The radii have a count of their own, as a polycylinder may have fewer radii than points.
        num(out, c.d.points.size() / 3), out += ' ', list(out, c.d.points), out += ' ', num(out, c.d.radii.size());
        out += ' ', list(out, c.d.radii), out += ' ', str(out, c.d.caps);
        break;
      }
      case Kind::Sphere: {
        SphereItem& s = *asSphere(&item);
        out += "Sphere ", list(out, s.d.center, 3), out += ' ', num(out, s.d.radius), out += ' ';
        list(out, s.d.axis, 3), out += ' ', list(out, s.d.ortho, 3);
        break;
      }
      case Kind::Grid: {
        GridItem& g = *asGrid(&item);
        out += "Grid ", str(out, g.d.type), out += ' ', list(out, g.d.origin, 3), out += ' ', list(out, g.d.ref1, 3);
        out += ' ', list(out, g.d.ref2, 3), out += ' ', num(out, g.d.count1), out += ' ', num(out, g.d.count2);
        break;
      }
      case Kind::CuttingPlane:
      case Kind::CuttingSection: {
        CuttingItem& c = *asCutting(&item);
        out += item.kind == Kind::CuttingPlane ? "Cutting_Plane " : "Cutting_Section ";
        num(out, c.d.planes.size() / 4), out += ' ', list(out, c.d.planes);
        break;
      }
      case Kind::DistantLight:
      case Kind::LocalLight:
      case Kind::SpotLight:
      case Kind::AreaLight: {
        LightItem& l = *asLight(&item);
        if (item.kind == Kind::DistantLight) out += "Distant_Light ", list(out, l.d.direction, 3);
        if (item.kind == Kind::LocalLight) out += "Local_Light ", list(out, l.d.position, 3);
        if (item.kind == Kind::SpotLight)
          out += "Spot_Light ", list(out, l.d.position, 3), out += ' ', list(out, l.d.target, 3), out += ' ',
              str(out, l.d.options);
        if (item.kind == Kind::AreaLight)
          out += "Area_Light ", num(out, l.d.points.size() / 3), out += ' ', list(out, l.d.points), out += ' ',
              str(out, l.d.options);
        break;
      }
      default:
        // An unsupported kind stops the whole write, so that a file cannot silently lack an item.
        error_ = std::string("an item of a kind the metafile does not hold: ") + kindWord(item.kind);
        return false;
    }
    renumbered(item, out);
    // Opened after the data is written, for attributes() and subElements(), which ask about the
    // open geometry. It is closed again before the next sibling is handled.
    ZC_Open_Geometry(item.original);
    attributes(item, out);
    if (item.kind == Kind::Shell || item.kind == Kind::Mesh) subElements(item.original, out);
    ZC_Close_Geometry();
    out += ')';
    return true;
  }

  // A segment's list, of a tree of any depth: the walk keeps its own stack of the segments it is in.
  // Lines are indented by depth up to kMaxIndent levels, and no further.
  bool segment(Segment& top, const char* head, const std::string& name, std::string& out) {
    // One entry per segment whose list is still open in the text: its live children, and the index
    // of the next to write. The stack size minus one is the depth used for the indent.
    struct Level {
      Segment* segment;
      std::vector<Item*> children;
      size_t next;
    };
    std::vector<Level> levels;
    auto indent = [&](size_t depth) { out.append(std::min(depth, kMaxIndent) * 2, ' '); };
    auto enter = [&](Segment& s, const char* h, const std::string& n) {
      const size_t depth = levels.size();
      indent(depth);
      out += '(';
      out += h;
      out += ' ';
      str(out, n);
      // The outermost segment gets no renumbering, because its content is read into a segment that
      // exists already and has its key.
      if (depth) renumbered(s, out);
      // Opened just long enough to show the attributes. The children are written after the close,
      // so the number of segments open at once does not grow with the depth of the tree.
      ZC_Open_Segment_By_Key(s.original);
      attributes(s, out);
      ZC_Close_Segment();
      out += '\n';
      std::vector<Item*> children;
      for (auto& c : s.children)
        if (!c->dead) children.push_back(c.get());
      levels.push_back(Level{&s, std::move(children), 0});
    };
    enter(top, head, name);
    while (!levels.empty()) {
      Level& level = levels.back();
      const size_t depth = levels.size() - 1;
      if (level.next == level.children.size()) {
        indent(depth);
        out += ")\n";
        levels.pop_back();
        continue;
      }
      // next is advanced before anything else happens, since enter() adds to levels and may move
      // its storage: the reference level must not be used after that call.
      Item* c = level.children[level.next++];
      if (c->kind == Kind::Segment) {
        Segment& child = static_cast<Segment&>(*c);
        enter(child, "Segment", child.name);
        continue;
      }
      indent(depth + 1);
      if (!child(*c, out)) return false;
    }
    return true;
  }

  // One child of a segment other than a segment, on its own line.
  bool child(Item& item, std::string& out) {
    Item* c = &item;
    if (c->kind == Kind::Include || c->kind == Kind::Style) {
      Style* st = c->kind == Kind::Style ? static_cast<Style*>(c) : nullptr;
      Segment* target = st ? st->target : static_cast<Include*>(c)->target;
      // A style by name is written with that name alone. Its segment is not looked at here;
      // definitions() writes the name together with the target path when state is saved.
      if (st && !st->namedStyle.empty()) {
        out += "(Named_Style ", str(out, st->namedStyle);
      } else {
        std::string path;
        if (!target || !targetPath(*target, path)) {
          // targetPath() may have given a more precise reason already, which is kept; the general
          // message covers the missing target.
          if (error_.empty()) error_ = "an include or style without a target";
          return false;
        }
        out += st ? "(Style " : "(Include ", str(out, path);
        if (st && st->conditional) out += " (Condition ", str(out, st->condition), out += ')';
      }
      renumbered(*c, out);
      out += ")\n";
      return true;
    }
    if (c->kind == Kind::Reference) {
      Reference& r = static_cast<Reference&>(*c);
      Item* t = Database::get().byOriginal(r.target);
      // The target as its segment's path and its place among that segment's geometry.
      if (!t || !t->owner || t->kind == Kind::Reference) return true;
      std::string path;
      if (!targetPath(*t->owner, path)) return false;
      // Counts the live geometry ahead of the target: among a segment, a shell and a marker, the
      // marker gets index 1, because segments do not count. Builder::item() counts by the same
      // rule, and a change on one side would make references point at the wrong sibling.
      int index = 0;
      for (auto& sib : t->owner->children) {
        if (sib.get() == t) break;
        if (!sib->dead && sib->isGeometry()) ++index;
      }
      out += "(Reference ", str(out, path), out += ' ', num(out, index);
      renumbered(*c, out);
      out += ")\n";
      return true;
    }
    if (!geometry(*c, out)) return false;
    out += '\n';
    return true;
  }

  // Global definitions: textures, shaders, named styles (their segments brought along as targets),
  // glyphs and line styles.
  void definitions(std::string& out) {
    char name[kTextSize], definition[kTextSize], extra[kTextSize];
    ZC_KEY key = -1;
    for (const char* type : {"textures", "shaders", "named styles", "glyphs", "line styles"}) {
      // The search runs to its end before anything is written. The second loop makes other calls
      // that overwrite the definition buffer, so it works from these copies; found and keys stay
      // in step by index.
      std::vector<std::pair<std::string, std::string>> found;
      std::vector<ZC_KEY> keys;
      ZC_Begin_Definition_Search(type, "global");
      while (ZC_Find_Definition(name, definition, &key)) found.emplace_back(name, definition), keys.push_back(key);
      ZC_End_Definition_Search();
      for (size_t i = 0; i < found.size(); ++i) {
        const std::string& n = found[i].first;
        // The first letter tells the five types apart, with line styles as the default. A further
        // type needs a letter not used yet, or it lands in the case of another.
        switch (type[0]) {
          case 't': out += "(Define_Texture ", str(out, n), out += ' ', str(out, found[i].second); break;
          case 's':
            extra[0] = definition[0] = 0;
            ZC_Show_Shader(n.c_str(), definition, extra);
            out += "(Define_Shader ", str(out, n), out += ' ', str(out, definition), out += ' ', str(out, extra);
            break;
          case 'n': {
            Segment* target = Database::get().resolveSegment(keys[i]);
            std::string path;
            // Skipped before anything is appended, so that a style whose segment cannot be named
            // leaves no half-written list. Asking for the path also puts a segment outside the
            // tree on the list that run() writes when it follows cross-references.
            if (!target || !targetPath(*target, path)) continue;
            out += "(Define_Named_Style ", str(out, n), out += ' ', str(out, path);
            break;
          }
          case 'g': {
            // Without a buffer the call returns the size in bytes, and a negative one drops the
            // glyph. The second call fills a buffer of that size, which is written as base64
            // because a glyph may be binary.
            const int size = ZC_Show_Glyph(n.c_str(), nullptr, 0);
            if (size < 0) continue;
            std::vector<char> bytes(size_t(size) + 1);
            ZC_Show_Glyph(n.c_str(), bytes.data(), size);
            out += "(Define_Glyph ", str(out, n), out += ' ';
            base64(out, reinterpret_cast<const uint8_t*>(bytes.data()), size_t(size));
            break;
          }
          default: out += "(Define_Line_Style ", str(out, n), out += ' ', str(out, found[i].second); break;
        }
        out += ")\n";
      }
    }
  }

 public:
  // Why run() returned false; writeText() puts it into the reported message.
  std::string error_;

 private:
  Segment& top_;
  WriteOptions o_;
  // Segments outside the tree in the order they were met, to be written by run(); seen_ holds the
  // same ones for a quick test whether a target is already listed.
  std::vector<Segment*> outside_;
  std::set<Segment*> seen_;
};

// ---------------------------------------------------------------------------------------------------
// Reading

struct Node {
  // Symbols, numbers and lists of numbers are views into the parsed text, which must outlive the
  // tree. Strings have a copy of their own, as their escapes are taken out.
  enum Kind : uint8_t { List, Numbers, Symbol, String, Number };
  Kind kind = List;
  std::string_view text;  // symbol, number token, or the inside of a list of numbers
  std::string value;      // a string, unescaped
  size_t count = 0;       // how many numbers a list of numbers holds
  std::vector<Node> kids;
  // A list of numbers as converted by the check, kept for the build.
  mutable std::vector<float> floats;
  mutable std::vector<int> ints;
  // Bit 1 says that floats holds the converted list, bit 2 that ints does. The fields are mutable
  // because both passes of the Builder see the tree as const.
  mutable uint8_t cached = 0;

  // The destructor below would keep the compiler from supplying the moves, so they are asked for;
  // copying is thereby ruled out. The vectors of nodes rely on the moves when they grow.
  Node() = default;
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  // Lists nest as deep as the file does: they are taken apart depth first, not by recursion, and
  // without allocating, as this runs while a read that ran out of memory unwinds. A list whose items
  // are being taken apart waits on a stack linked through the emptied item it was entered by.
  ~Node() {
    // For a list holding B and C, where C holds D: items is {B, C}, then C's kids are taken out,
    // {B, C} waits and items is {D}. Once D is gone, {B, C} comes back, C is dropped, then B. A
    // node is destroyed only after its kids have been moved away, so each nested destructor
    // returns at this line and the call depth stays constant.
    if (kids.empty()) return;
    std::vector<Node> items = std::move(kids), waiting;
    for (;;) {
      if (items.empty()) {
        if (waiting.empty()) return;
        items = std::move(waiting);
        waiting = std::move(items.back().kids);
        items.pop_back();
        continue;
      }
      Node& last = items.back();
      if (last.kids.empty()) {
        items.pop_back();
        continue;
      }
      std::vector<Node> inner = std::move(last.kids);
      // The emptied kids of the entered item now hold the older waiting list, which makes the
      // chain: coming back up, the code above takes it out of items.back() and drops that item.
      last.kids = std::move(waiting);
      waiting = std::move(items);
      items = std::move(inner);
    }
  }
};

// Decides by one character whether a token is a number, so a symbol cannot begin with a sign or a
// point. "+1" is taken for a number and then refused, as from_chars accepts no leading plus.
bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
// Signs and points belong to a token so that a number such as 1e+20 stays in one piece.
bool isTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
         c == '+' || c == '.';
}

// Reads the text in one forward pass into a tree of nodes. It knows the shape of the language
// only, that is lists, strings, symbols and numbers; what a head means and what has to follow it
// is decided by the Builder. p_ is the next byte to read.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  // Text that is empty or holds comments alone succeeds with no nodes; the Builder then refuses it
  // for want of a segment.
  bool file(std::vector<Node>& top) {
    for (;;) {
      skip();
      if (p_ >= t_.size()) return true;
      if (t_[p_] != '(') return bad("a list was expected");
      top.emplace_back();
      if (!list(top.back())) return false;
    }
  }
  std::string error;

 private:
  bool bad(const std::string& why) {
    // The first error stays, together with the position reached at that moment. The return value
    // lets callers write "return bad(...)".
    if (error.empty()) error = why + " at byte " + std::to_string(p_);
    return false;
  }
  void skip() {
    while (p_ < t_.size()) {
      const char c = t_[p_];
      // A semicolon starts a comment up to the end of the line. Inside strings it is an ordinary
      // character, because list() reads those without calling skip().
      if (c == ';') {
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
      } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++p_;
      } else {
        return;
      }
    }
  }
  bool number(std::string_view token) {
    // Tests that the whole token is a number, read as a double. Whether it fits the type wanted is
    // settled by parseNumber(): 3.5 passes here and fails later where an integer is needed.
    double v;
    auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    return r.ec == std::errc() && r.ptr == token.data() + token.size();
  }
  std::string_view token() {
    const size_t s = p_;
    while (p_ < t_.size() && isTokenChar(t_[p_])) ++p_;
    return t_.substr(s, p_ - s);
  }
  // After "(": a list of numbers alone is kept as its text (numbers are read where they are used).
  // Lists nest as deep as the file does: the lists being read are kept on a stack of their own.
  bool list(Node& top) {
    // The pointers lead into the kids vectors of the lists around them. They stay valid because
    // new kids go to the innermost open list alone: an outer vector cannot grow until the list
    // opened inside it has been closed and popped.
    std::vector<Node*> open;
    if (!begin(top, open)) return false;
    while (!open.empty()) {
      Node& n = *open.back();
      skip();
      if (p_ >= t_.size()) return bad("a list does not end");
      const char c = t_[p_];
      if (c == ')') {
        ++p_;
        open.pop_back();
        continue;
      }
      n.kids.emplace_back();
      Node& k = n.kids.back();
      if (c == '(') {
        if (!begin(k, open)) return false;
      } else if (c == '"') {
        k.kind = Node::String;
        ++p_;
        for (;;) {
          if (p_ >= t_.size()) return bad("a string does not end");
          char d = t_[p_++];
          if (d == '"') break;
          // A backslash makes the next character literal, whichever it is: \" gives a quote, and
          // \n gives the letter n, not a line break.
          if (d == '\\') {
            if (p_ >= t_.size()) return bad("a string does not end");
            d = t_[p_++];
          }
          k.value += d;
        }
      } else if (isTokenChar(c)) {
        k.text = token();
        if (isNumberStart(c)) {
          if (!number(k.text)) return bad("a number cannot be read");
          k.kind = Node::Number;
        } else {
          k.kind = Node::Symbol;
        }
      } else {
        return bad("an unexpected character");
      }
    }
    return true;
  }
  // At "(": a list of numbers is read whole; any other list is left open for its items.
  bool begin(Node& n, std::vector<Node*>& open) {
    // The first character inside decides the kind. "(1 2.5)" becomes a node of two numbers with
    // the text "1 2.5", and "()" counts as an empty list of numbers, so headOf() finds no head in
    // it. Keeping the text instead of a node per number saves memory for large point lists.
    ++p_;
    skip();
    if (p_ < t_.size() && (isNumberStart(t_[p_]) || t_[p_] == ')')) {
      const size_t start = p_;
      size_t count = 0;
      for (;;) {
        skip();
        if (p_ >= t_.size()) return bad("a list does not end");
        if (t_[p_] == ')') break;
        if (!isNumberStart(t_[p_])) return bad("a list of numbers holds something else");
        token();  // converted where it is used
        // A number has to be followed by a blank or the closing parenthesis, which refuses input
        // such as "1(2". Whether the token itself is a valid number shows when numbers() converts
        // it.
        if (p_ < t_.size() && !(t_[p_] == ' ' || t_[p_] == ')' || t_[p_] == '\n' || t_[p_] == '\t' || t_[p_] == '\r'))
          return bad("a number cannot be read");
        ++count;
      }
      n.kind = Node::Numbers;
      n.text = t_.substr(start, p_ - start);
      n.count = count;
      ++p_;
      return true;
    }
    n.kind = Node::List;
    // The list stays open: list() adds its items on the next rounds and pops it at its closing
    // parenthesis.
    open.push_back(&n);
    return true;
  }

  std::string_view t_;
  size_t p_ = 0;
};

// True only when the whole text is used and the value fits T, so "12x", "3.5" as an integer and a
// number beyond the range of T all fail.
template <class T>
bool parseNumber(std::string_view s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The pointer argument is not used; its type picks the overload, and so the cache, for the element
// type in numbers().
std::vector<float>& cacheOf(const Node& n, float*) { return n.floats; }
std::vector<int>& cacheOf(const Node& n, int*) { return n.ints; }

// Reads a list of numbers into values of T; false when one does not fit T. Each list is converted once:
// the check keeps the values for the build.
template <class T>
bool numbers(const Node& n, std::vector<T>& out) {
  static_assert(std::is_same<T, float>::value || std::is_same<T, int>::value, "floats or ints");
  std::vector<T>& cache = cacheOf(n, static_cast<T*>(nullptr));
  const uint8_t bit = std::is_same<T, float>::value ? 1 : 2;
  // Reached when the build asks for a list that the check has converted: the values are copied and
  // the text is not read again.
  if (n.cached & bit) {
    out = cache;
    return true;
  }
  out.clear();
  out.reserve(n.count);
  const char* p = n.text.data();
  const char* e = p + n.text.size();
  while (p < e) {
    while (p < e && isSpace(*p)) ++p;
    if (p >= e) break;
    T v;
    auto r = std::from_chars(p, e, v);
    // A conversion that stops inside a token is refused: "2.5" read as an integer ends at the
    // point, which is no blank. After a failure out may hold the first few values, but the cache
    // bit stays clear.
    if (r.ec != std::errc() || (r.ptr < e && !isSpace(*r.ptr))) return false;
    out.push_back(v);
    p = r.ptr;
  }
  // The parser counted tokens without converting them; the two counts have to agree, since callers
  // have already compared n.count with the size they need.
  if (out.size() != n.count) return false;
  cache = out;
  n.cached |= bit;
  return true;
}

bool unbase64(const std::string& s, std::vector<uint8_t>& out) {
  // The writer pads to full groups of four, so another length means cut or damaged text. The empty
  // string passes and gives no bytes.
  if (s.size() % 4) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.clear();
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[i + k];
      // Padding is accepted in the last two places of the last group and nowhere else, and once it
      // has begun no further data character may follow. "TQ==" gives the values 19, 16, 0, 0 with
      // pad 2, so w is 4D0000 and the single byte 4D comes out.
      if (c == '=' && i + 4 == s.size() && k >= 2) {
        v[k] = 0, ++pad;
        continue;
      }
      if (pad || (v[k] = value(c)) < 0) return false;
    }
    const uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(uint8_t(w >> 16));
    if (pad < 2) out.push_back(uint8_t(w >> 8));
    if (pad < 1) out.push_back(uint8_t(w));
  }
  return true;
}

struct ReadOptions {
  // Governs all Define_ lists, not textures alone. When it is false they are still checked but
  // nothing is defined.
  bool textures = false;
};

// Checks the parsed file (dry) and then builds it (wet) with the same code, so that what is built is
// exactly what was checked.
class Builder {
 public:
  Builder(bool wet, const ReadOptions& o) : wet_(wet), o_(o) {}

  bool file(const std::vector<Node>& top, ZC_KEY target) {
    // Relative target paths in includes, styles and references start from this segment, so it must
    // be set before the first list is handled.
    target_ = target;
    bool seenSegment = false;
    for (const Node& n : top) {
      const std::string_view head = headOf(n);
      // Remembers where the current list stands in the source, for the position in an error
      // message. A list without a head gives a null pointer, and bad() then leaves the position
      // out.
      at_ = head.data();
      if (head == "Segment") {
        if (seenSegment) return bad("more than one top segment");
        seenSegment = true;
        // The segment is opened by key, so the name written in the file has no effect on the
        // outermost segment. The close comes before the test of ok, so that a failed build does
        // not leave it open.
        if (wet_) ZC_Open_Segment_By_Key(target);
        const bool ok = segmentBody(n, true);
        if (wet_) ZC_Close_Segment();
        if (!ok) return false;
      } else if (head == "Referenced_Segment") {
        if (n.kids.size() < 2 || n.kids[1].kind != Node::String) return bad("a referenced segment without a path");
        if (!libraryPath(n.kids[1].value)) return bad("a referenced segment outside the include and style libraries");
        // A library segment that is already there is the one the file refers to: it is not built
        // again, so that reading a file twice does not double it.
        const bool build = wet_ && ZC_QShow_Existence(n.kids[1].value.c_str(), "self") <= 0;
        // When the segment exists already, its list is still checked, with wet_ turned off for the
        // duration. The saved value has to be back before the return below and before the next
        // list, or the rest of the file would be checked without being built.
        const bool wet = wet_;
        wet_ = build;
        if (build) ZC_Open_Segment(n.kids[1].value.c_str());
        const bool ok = segmentBody(n, false);
        if (build) ZC_Close_Segment();
        wet_ = wet;
        if (!ok) return false;
      } else if (head.substr(0, 7) == "Define_") {
        if (!definition(n)) return false;
      } else {
        return bad("an unknown head at the top: " + std::string(head));
      }
    }
    if (!seenSegment) return bad("no segment");
    return true;
  }

  // The first reason for a failure; readText() reports it.
  std::string error;
  // The text the tree was parsed from: an error names the byte where its item starts.
  std::string_view source;

 private:
  bool bad(const std::string& why) {
    if (!error.empty()) return false;
    error = why;
    // The position is added only if at_ points into source, which readText() has to set before it
    // calls file(). Later errors are dropped, so the message names the first cause.
    if (at_ && at_ >= source.data() && at_ < source.data() + source.size())
      error += " at byte " + std::to_string(at_ - source.data());
    return false;
  }
  // The head of the item being built, in the source.
  const char* at_ = nullptr;
  // Returns an empty view for whatever is not a list beginning with a symbol, lists of numbers and
  // "()" included. Callers test for the empty view in place of checking the kind of the node.
  static std::string_view headOf(const Node& n) {
    if (n.kind != Node::List || n.kids.empty() || n.kids[0].kind != Node::Symbol) return {};
    return n.kids[0].text;
  }

  // (Define_<kind> "name" …): restored with "restore state".
  bool definition(const Node& n) {
    const std::string_view head = headOf(n);
    // The count includes the head: a shader has a name and two texts, the others a name and one.
    const size_t want = head == "Define_Shader" ? 4 : 3;
    if (n.kids.size() != want) return bad("a definition with the wrong number of items");
    for (size_t i = 1; i < want; ++i)
      if (n.kids[i].kind != Node::String) return bad("a definition of something that is no text");
    const char* name = n.kids[1].value.c_str();
    const std::string& text = n.kids[2].value;
    // Local to the definition: its texts and paths are checked even when definitions are not
    // restored, so a file is accepted or refused whatever the option says.
    const bool wet = wet_ && o_.textures;
    if (head == "Define_Texture") {
      if (wet) ZC_Define_Texture(name, withoutCallbackData(text).c_str());
    } else if (head == "Define_Shader") {
      if (wet) ZC_Define_Shader(name, text.c_str(), n.kids[3].value.c_str());
    } else if (head == "Define_Named_Style") {
      if (!targetPath(text)) return false;
      if (wet) {
        // The path in the file may be relative to the segment read into. The style is therefore
        // defined with the path that ZC_Show_Segment gives for the key, and not with the text of
        // the file.
        const ZC_KEY t = openTarget(text);
        char path[kTextSize] = "";
        ZC_Show_Segment(t, path);
        ZC_Define_Named_Style(name, path);
      }
    } else if (head == "Define_Glyph") {
      std::vector<uint8_t> bytes;
      if (!unbase64(text, bytes) || bytes.size() > 0x7fffffff) return bad("a glyph that cannot be read");
      if (wet) ZC_Define_Glyph(name, int(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
    } else if (head == "Define_Line_Style") {
      if (wet) ZC_Define_Line_Style(name, text.c_str());
    } else {
      return bad("an unknown definition: " + std::string(head));
    }
    return true;
  }

  // A definition never carries an address of the writing process.
  static std::string withoutCallbackData(const std::string& text) {
    // A text that does not parse as options gives an empty definition. Otherwise the raw items are
    // copied one by one without the callback data; the name is compared in canonical form, so that
    // another spelling of the option does not slip through.
    OptionList items;
    if (!ParseOptionList(text, items)) return std::string();
    std::string out;
    std::vector<std::pair<std::string, std::string>> raw;
    SplitRawItems(text, raw);
    for (const auto& [name, value] : raw) {
      if (CanonicalName(name) == "source callback data") continue;
      if (!out.empty()) out += ',';
      out += name;
      if (!value.empty()) out += '=' + value;
    }
    return out;
  }

  // Absolute paths from a file lie under the include or style library, and never climb.
  static bool libraryPath(const std::string& path) {
    // At least two plain names, the first being one of the two libraries in any case: "/include
    // library/part" passes, while "/include library" alone does not, nor does a path with a
    // component other than a name.
    ParsedPath p;
    std::string why;
    if (!parsePath(path, p, &why) || !p.absolute || p.components.size() < 2) return false;
    for (const PathComponent& c : p.components)
      if (c.type != PathComponent::Name) return false;
    const std::string first = ToLower(p.components[0].name);
    return first == "include library" || first == "style library";
  }
  // Relative paths stay inside the segment read into.
  static bool insidePath(const std::string& path) {
    // The path has to begin with a dot and may hold names and dots only. A component that climbs
    // or matches several segments is of another type and is refused.
    if (path.empty() || path[0] != '.') return false;
    ParsedPath p;
    std::string why;
    if (!parsePath(path, p, &why) || p.absolute) return false;
    for (const PathComponent& c : p.components)
      if (c.type != PathComponent::Name && c.type != PathComponent::Dot) return false;
    return true;
  }
  bool targetPath(const std::string& path) {
    if (path.empty()) return bad("an empty target path");
    if (path[0] == '.') return insidePath(path) || bad("a target path leaves the segment read into");
    return libraryPath(path) || bad("a target outside the include and style libraries");
  }
  // Opens the segment a target path names: relative paths from the segment read into.
  ZC_KEY openTarget(const std::string& path) {
    // Leaves nothing open in spite of its name: it returns the key, and the segment read into is
    // open just while the relative path is resolved. The path must have passed targetPath(), which
    // also ensures that it is not empty.
    if (path[0] == '.') {
      ZC_Open_Segment_By_Key(target_);
      const ZC_KEY k = ZC_Create_Segment(path.c_str());
      ZC_Close_Segment();
      return k;
    }
    return ZC_Create_Segment(path.c_str());
  }

  // (Segment "name" items…): the head and name are kids 0 and 1. Segments nest as deep as the file
  // does: those being built are kept on a stack of their own, each open while it is built.
  bool segmentBody(const Node& n, bool top) {
    if (n.kids.size() < 2 || n.kids[1].kind != Node::String) return bad("a segment without a name");
    struct Level {
      const Node* node;
      size_t next;
    };
    // The outermost segment was opened by file(), which closes it too; the levels above it are
    // opened and closed here. next starts at 2, behind the head and the name.
    std::vector<Level> levels{{&n, 2}};
    // Closes the segments opened by this function, one for each level above the first, and leaves
    // the first to the caller. The returns below use a comma, "bad(...), giveUp()", so that the
    // error is set before the segments are closed.
    auto giveUp = [&] {
      if (wet_)
        for (size_t i = 1; i < levels.size(); ++i) ZC_Close_Segment();
      return false;
    };
    while (!levels.empty()) {
      Level& level = levels.back();
      const Node& seg = *level.node;
      if (level.next == seg.kids.size()) {
        // Renumbering waits until the segment's content is done, while the segment is still open
        // and can tell its own key. It covers nested and referenced segments but not the one read
        // into.
        const bool inner = levels.size() > 1;
        if (wet_ && (inner || !top)) {
          // Renumbering of this segment: found among its own kids.
          for (size_t i = 2; i < seg.kids.size(); ++i)
            if (headOf(seg.kids[i]) == "Renumber") {
              ZC_KEY self = -1;
              ZC_Show_Open_Segment(&self);
              renumberKey(seg.kids[i], self);
            }
        }
        levels.pop_back();
        if (wet_ && inner) ZC_Close_Segment();
        continue;
      }
      const Node& k = seg.kids[level.next++];
      const std::string_view head = headOf(k);
      if (head.empty()) return bad("a segment holds something that is no list"), giveUp();
      at_ = head.data();
      if (head == "Segment") {
        if (k.kids.size() < 2 || k.kids[1].kind != Node::String) return bad("a segment without a name"), giveUp();
        const std::string& name = k.kids[1].value;
        // Checked in the dry pass as well, so that a bad name is refused before anything has been
        // built.
        for (unsigned char c : name)
          if (c < 0x20) return bad("a segment name with a control character"), giveUp();
        // pathComponentFor() turns the name into one path component, so a name with special
        // characters does not open a path of several segments. An empty name stands for an unnamed
        // segment.
        if (wet_) ZC_Open_Segment(name.empty() ? "" : pathComponentFor(name).c_str());
        levels.push_back(Level{&k, 2});
        continue;
      }
      if (head == "Renumber") {
        // The segment read into keeps its own key.
        if (!renumber(k, -2)) return giveUp();
        continue;
      }
      // Attributes are applied to the segment open at the moment. A result of 0 means that the
      // head belongs to no attribute, and item() then decides whether it is a known item.
      int attr = attribute(k);
      if (attr < 0) return giveUp();
      if (attr) continue;
      ZC_KEY key = -1;
      if (!item(k, key)) return giveUp();
    }
    return true;
  }

  // Checks "(Renumber local 3)" and takes it apart: scope and key, with the key in 0..0x7fffffff.
  // scope is pointed at a literal, so it stays valid after the call.
  bool renumberArgs(const Node& k, long& value, const char*& scope) {
    if (k.kids.size() != 3 || k.kids[1].kind != Node::Symbol || k.kids[2].kind != Node::Number)
      return bad("a renumbering needs a scope and a key");
    scope = k.kids[1].text == "local" ? "local" : k.kids[1].text == "global" ? "global" : nullptr;
    if (!scope || !parseNumber(k.kids[2].text, value) || value < 0 || value > 0x7fffffff)
      return bad("a renumbering with a bad scope or key");
    return true;
  }
  // A check of the arguments alone; the key is not used and nothing is renumbered. The work is
  // done by renumberKey() after the item has been completed.
  bool renumber(const Node& k, ZC_KEY) {
    long v;
    const char* scope = nullptr;
    return renumberArgs(k, v, scope);
  }
  void renumberKey(const Node& k, ZC_KEY key) {
    long v;
    const char* scope = nullptr;
    // A key of -1 means that the item was not made, so there is nothing to renumber.
    if (!renumberArgs(k, v, scope) || key == -1) return;
    // A local key is kept among the owner's items: the owner is open for the call.
    ZC_KEY owner = -1;
    ZC_Show_Owner_By_Key(key, &owner);
    if (owner != -1) ZC_Open_Segment_By_Key(owner);
    ZC_Renumber_Key(key, v, scope);
    if (owner != -1) ZC_Close_Segment();
  }

  // 1 when k is an attribute (applied to the open item), 0 when not, -1 on a bad one.
  int attribute(const Node& k) {
    // The text of an attribute is checked for its shape here and handed to the setter as it
    // stands. In the dry pass the setters are not called, but the return value is the same, so
    // both passes take the same way through the file.
    const std::string_view head = headOf(k);
    for (const TextClass& c : kTextClasses)
      if (head == c.head) {
        if (k.kids.size() != 2 || k.kids[1].kind != Node::String) return bad("an attribute needs one text"), -1;
        if (wet_) c.set(k.kids[1].value.c_str());
        return 1;
      }
    for (int c = 0; c < kNumberClasses; ++c)
      if (head == kNumberHeads[c]) {
        // One more than the count, for the head. The sizes are compared before the loop, which may
        // then index the kids freely; f has room for the largest count, the 16 numbers of a
        // matrix.
        if (k.kids.size() != kNumberCounts[c] + 1) return bad("an attribute with the wrong count of numbers"), -1;
        float f[16];
        for (size_t i = 0; i < kNumberCounts[c]; ++i)
          if (k.kids[i + 1].kind != Node::Number || !parseNumber(k.kids[i + 1].text, f[i]))
            return bad("an attribute with a bad number"), -1;
        if (!wet_) return 1;
        switch (c) {
          case kLineWeight: ZC_Set_Line_Weight(f[0]); break;
          case kEdgeWeight: ZC_Set_Edge_Weight(f[0]); break;
          case kMarkerSize: ZC_Set_Marker_Size(f[0]); break;
          case kTextSpacing: ZC_Set_Text_Spacing(f[0]); break;
          case kTextPath: ZC_Set_Text_Path(f[0], f[1], f[2]); break;
          case kWindow: ZC_Set_Window(f[0], f[1], f[2], f[3]); break;
          case kMatrix: ZC_Set_Modelling_Matrix(f); break;
        }
        return 1;
      }
    if (head == "Camera") {
      std::vector<float> p, t, u;
      float w, h;
      // The size comes first in the condition, because the later parts index up to the seventh
      // item and are not evaluated when it fails.
      if (k.kids.size() != 7 || !vec3(k.kids[1], p) || !vec3(k.kids[2], t) || !vec3(k.kids[3], u) ||
          k.kids[4].kind != Node::Number || k.kids[5].kind != Node::Number || k.kids[6].kind != Node::String ||
          !parseNumber(k.kids[4].text, w) || !parseNumber(k.kids[5].text, h))
        return bad("a bad camera"), -1;
      if (wet_) ZC_Set_Camera(p.data(), t.data(), u.data(), w, h, k.kids[6].value.c_str());
      return 1;
    }
    if (head == "User_Options") {
      if (k.kids.size() != 2 || k.kids[1].kind != Node::String) return bad("user options need one text"), -1;
      std::vector<std::pair<std::string, std::string>> items;
      if (!SplitRawItems(k.kids[1].value, items)) return bad("user options that cannot be read"), -1;
      if (wet_) ZC_Set_User_Options(k.kids[1].value.c_str());
      return 1;
    }
    if (head == "User_Index" || head == "User_Value") {
      const size_t want = head == "User_Index" ? 3 : 2;
      // The second entry stays 0 for User_Value, which has one number; User_Index fills both, the
      // index first.
      long v[2] = {0, 0};
      if (k.kids.size() != want) return bad("a user index needs an index and a value"), -1;
      for (size_t i = 1; i < want; ++i)
        if (k.kids[i].kind != Node::Number || !parseNumber(k.kids[i].text, v[i - 1]))
          return bad("a user index with a bad number"), -1;
      // Values are data: set as they are and never used as addresses.
      if (wet_) want == 3 ? ZC_Set_User_Index(v[0], v[1]) : ZC_Set_User_Value(v[0]);
      return 1;
    }
    if (head == "User_Data") {
      long index;
      std::vector<uint8_t> bytes;
      if (k.kids.size() != 3 || k.kids[1].kind != Node::Number || k.kids[2].kind != Node::String ||
          !parseNumber(k.kids[1].text, index) || !unbase64(k.kids[2].value, bytes))
        return bad("bad user data"), -1;
      if (wet_) ZC_Set_User_Data(index, bytes.data(), long(bytes.size()));
      return 1;
    }
    return 0;
  }

  // The count is compared before the conversion, so a list of the wrong length is refused without
  // being converted, and the caller may index the three values.
  bool vec3(const Node& n, std::vector<float>& v) { return n.kind == Node::Numbers && n.count == 3 && numbers(n, v); }
  bool floats(const Node& n, std::vector<float>& v, size_t count) {
    return n.kind == Node::Numbers && n.count == count && numbers(n, v);
  }
  // Both bounds are included, and the defaults admit any non-negative int. Callers pass narrower
  // limits where the value becomes a size or an index.
  bool integer(const Node& n, int& v, int lo = 0, int hi = 0x7fffffff) {
    return n.kind == Node::Number && parseNumber(n.text, v) && v >= lo && v <= hi;
  }
  bool number(const Node& n, float& v) { return n.kind == Node::Number && parseNumber(n.text, v); }

  // (head count (elements) (normals)): normals of some of `limit` vertices or faces.
  bool sparseNormals(const Node& e, int limit, std::vector<int>& which, std::vector<float>& v) {
    // The count must lie in 0..limit and agree with both lists, one index and three floats for
    // each normal. The indices are tested as well, since the callers pass them on as vertex or
    // face numbers.
    int count;
    if (e.kids.size() != 4 || !integer(e.kids[1], count, 0, limit) || e.kids[2].kind != Node::Numbers ||
        e.kids[2].count != size_t(count) || !numbers(e.kids[2], which) || !floats(e.kids[3], v, size_t(count) * 3))
      return false;
    for (int w : which)
      if (w < 0 || w >= limit) return false;
    std::string why;
    return validateNormals(count, v.data(), why);
  }

  // Per-vertex and per-face data and levels of detail of the shell or mesh just made.
  bool shellExtras(const Node& k, size_t from, ZC_KEY key, int points, int faces, bool lods) {
    // Runs in both passes; key is used when building and has no meaning in the check. The lists
    // are measured against points and faces, which the caller has taken from validated data, and
    // from is the index of the first kid after the fixed items.
    for (size_t i = from; i < k.kids.size(); ++i) {
      const Node& e = k.kids[i];
      const std::string_view head = headOf(e);
      if (head == "Vertex_Normals") {
        std::vector<int> which;
        std::vector<float> v;
        if (!sparseNormals(e, points, which, v)) return bad("bad vertex normals");
        // The indices need not be consecutive, so each normal is set with a call of its own for a
        // single vertex.
        if (wet_)
          for (size_t j = 0; j < which.size(); ++j) ZC_MSet_Vertex_Normals(key, which[j], 1, &v[3 * j]);
        continue;
      }
      if (head == "Vertex_Parameters") {
        int width;
        std::vector<float> v;
        // One to three floats for each vertex: four vertices of width 2 need a list of eight.
        if (e.kids.size() != 3 || !integer(e.kids[1], width, 1, 3) || !floats(e.kids[2], v, size_t(points) * size_t(width)))
          return bad("bad vertex parameters");
        if (wet_) ZC_MSet_Vertex_Parameters(key, 0, points, width, v.data());
        continue;
      }
      if (head == "Face_Regions") {
        std::vector<int> v;
        if (e.kids.size() != 2 || e.kids[1].kind != Node::Numbers || e.kids[1].count != size_t(faces) ||
            !numbers(e.kids[1], v))
          return bad("bad face regions");
        if (wet_ && faces) ZC_MSet_Face_Regions(key, 0, faces, v.data());
        continue;
      }
      if (head == "Vertex_Colors" || head == "Face_Colors") {
        const bool vertex = head == "Vertex_Colors";
        const size_t n = size_t(vertex ? points : faces);
        std::vector<int> kinds;
        std::vector<float> values;
        if (e.kids.size() != 4 || e.kids[1].kind != Node::Symbol || e.kids[2].kind != Node::Numbers ||
            e.kids[2].count != n || !numbers(e.kids[2], kinds) || e.kids[3].kind != Node::Numbers ||
            !numbers(e.kids[3], values))
          return bad("bad colours of vertices or faces");
        const std::string target(e.kids[1].text);
        // Colours of vertices may be meant for faces, edges or markers; colours of faces know the
        // target "faces" alone.
        if (target != "faces" && (!vertex || (target != "edges" && target != "markers")))
          return bad("colours of an unknown target");
        size_t want = 0;
        for (int kind : kinds) {
          if (kind < 0 || kind > 2 || (kind == 2 && !vertex)) return bad("a colour of an unknown kind");
          // Kinds (1 1 0 2) need 3 + 3 + 0 + 1 = 7 values. Comparing the total here lets the loop
          // below walk through values without testing its bounds.
          want += kind == 1 ? 3 : kind == 2 ? 1 : 0;
        }
        if (want != values.size()) return bad("colour values disagree with their kinds");
        if (!wet_) continue;
        size_t at = 0;
        // Neighbours of equal kind are set with one call. For kinds (1 1 0 2) that is a run of two
        // colours from value 0, a run without a colour that moves nothing, and one index read from
        // value 6. at advances by the values used and i by the elements.
        for (size_t i = 0; i < n;) {
          size_t j = i;
          while (j < n && kinds[j] == kinds[i]) ++j;
          const int first = int(i), count = int(j - i);
          const float* v = values.data() + at;
          if (kinds[i] == 1 && vertex) ZC_MSet_Vertex_Colors_By_Value(key, target.c_str(), first, "rgb", count, v);
          if (kinds[i] == 1 && !vertex) ZC_MSet_Face_Colors_By_Value(key, "faces", first, "rgb", count, v);
          if (kinds[i] == 2) ZC_MSet_Vertex_Colors_By_FIndex(key, target.c_str(), first, count, v);
          at += size_t(kinds[i] == 1 ? 3 : kinds[i] == 2 ? 1 : 0) * (j - i);
          i = j;
        }
        continue;
      }
      if (head == "Vertex_Visibilities" || head == "Face_Visibilities") {
        const bool vertex = head == "Vertex_Visibilities";
        const size_t n = size_t(vertex ? points : faces);
        std::vector<int> v;
        if (e.kids.size() != 2 || e.kids[1].kind != Node::Numbers || e.kids[1].count != n || !numbers(e.kids[1], v))
          return bad("bad visibilities of vertices or faces");
        // (-1 1 0) becomes the vertices 1 and 2 with the settings 1 and 0. The settings are the
        // numbers 0 and 1 as bytes, not digits; a zero byte inside the string does no harm, as the
        // count is passed along.
        std::vector<int> which;
        std::string settings;
        for (size_t i = 0; i < n; ++i) {
          if (v[i] < -1 || v[i] > 1) return bad("a visibility that is neither on nor off");
          if (v[i] >= 0) which.push_back(int(i)), settings += char(v[i]);
        }
        if (wet_ && !which.empty())
          vertex ? ZC_MSet_Specific_Vertex_Vis(key, int(which.size()), which.data(), settings.data())
                 : ZC_MSet_Specific_Face_Vis(key, int(which.size()), which.data(), settings.data());
        continue;
      }
      if (head == "Face_Normals") {
        std::vector<int> which;
        std::vector<float> v;
        if (!sparseNormals(e, faces, which, v)) return bad("bad face normals");
        if (wet_) {
          // A face normal is set on the open face of the open geometry, so both are opened around
          // it and closed again before the next list is read.
          ZC_Open_Geometry(key);
          for (size_t j = 0; j < which.size(); ++j) {
            ZC_Open_Face(which[j]);
            ZC_Set_Normal(v[3 * j], v[3 * j + 1], v[3 * j + 2]);
            ZC_Close_Face();
          }
          ZC_Close_Geometry();
        }
        continue;
      }
      if (head == "Edge_Visibilities") {
        std::vector<int> ea, eb, on;
        // The counts are compared before the lists are converted; equal lengths allow the loop
        // below to use one index for all three.
        if (e.kids.size() != 4 || e.kids[1].kind != Node::Numbers || e.kids[2].count != e.kids[1].count ||
            e.kids[3].count != e.kids[1].count || !numbers(e.kids[1], ea) || e.kids[2].kind != Node::Numbers ||
            !numbers(e.kids[2], eb) || e.kids[3].kind != Node::Numbers || !numbers(e.kids[3], on))
          return bad("bad edge visibilities");
        std::string settings;
        for (size_t j = 0; j < ea.size(); ++j) {
          if (ea[j] < 0 || ea[j] >= points || eb[j] < 0 || eb[j] >= points || on[j] < 0 || on[j] > 1)
            return bad("a visibility of no edge");
          settings += char(on[j]);
        }
        if (wet_ && !ea.empty()) ZC_MSet_Specific_Edge_Vis(key, int(ea.size()), ea.data(), eb.data(), settings.data());
        continue;
      }
      if (head == "Sub") {
        int sa, sb;
        // sa and sb have values only if the whole chain holds, so every later test is guarded by
        // ok or by a kind that depends on it. Two different bounds apply: faces for 'f', points
        // for vertices and both ends of an edge.
        const bool ok = e.kids.size() == 6 && e.kids[1].kind == Node::Symbol && e.kids[1].text.size() == 1 &&
                        integer(e.kids[2], sa, 0) && integer(e.kids[3], sb, 0) && e.kids[4].kind == Node::String &&
                        e.kids[5].kind == Node::String;
        const char kind = ok ? e.kids[1].text[0] : 0;
        if (!ok || (kind != 'f' && kind != 'v' && kind != 'e' && kind != 'r') || (kind == 'f' && sa >= faces) ||
            ((kind == 'v' || kind == 'e') && sa >= points) || (kind == 'e' && sb >= points))
          return bad("a bad attribute of a face, vertex, edge or region");
        if (wet_) {
          ZC_Open_Geometry(key);
          openSub(kind, sa, sb);
          // An empty text records that the attribute was not set when the file was written, so it
          // is not passed on.
          if (!e.kids[4].value.empty()) ZC_Set_Color(e.kids[4].value.c_str());
          if (!e.kids[5].value.empty()) ZC_Set_Visibility(e.kids[5].value.c_str());
          closeSub(kind);
          ZC_Close_Geometry();
        }
        continue;
      }
      if (head == "LOD" && lods) {
        int level;
        if (e.kids.size() < 2 || !integer(e.kids[1], level, 1, 1000)) return bad("a bad level of detail");
        // The geometry and the level stay open while the shells are inserted. A failure is kept in
        // ok until both are closed again, which is why the loop does not return directly.
        if (wet_) ZC_Open_Geometry(key), ZC_Open_LOD(level);
        bool ok = true;
        for (size_t j = 2; j < e.kids.size() && ok; ++j) {
          if (headOf(e.kids[j]) != "Shell") ok = bad("a level of detail holds no shell");
          ZC_KEY lk;
          if (ok) ok = shell(e.kids[j], lk, false);
        }
        if (wet_) ZC_Close_LOD(), ZC_Close_Geometry();
        if (!ok) return false;
        continue;
      }
      // Renumbering and attributes are left for item(), which handles them after this function.
      // The remaining heads are refused here, among them LOD inside a mesh, where lods is false.
      if (head == "Renumber" || attributeHead(head)) continue;
      return bad("an unknown head in a shell: " + std::string(head));
    }
    return true;
  }

  // Has to name every head that shellExtras() handles: item() meets the same lists again in its
  // closing loop and uses this to pass over them. A head missing here would be processed and then
  // refused as unknown.
  static bool shellHead(std::string_view h) {
    for (const char* s : {"Vertex_Normals", "Vertex_Parameters", "Face_Regions", "LOD", "Vertex_Colors", "Face_Colors",
                          "Vertex_Visibilities", "Face_Visibilities", "Face_Normals", "Edge_Visibilities", "Sub"})
      if (h == s) return true;
    return false;
  }

  // The same heads that attribute() accepts, tested without applying them. An attribute added
  // there by hand must be added here too, or shells and meshes carrying it are refused.
  bool attributeHead(std::string_view head) {
    for (const TextClass& c : kTextClasses)
      if (head == c.head) return true;
    for (const char* h : kNumberHeads)
      if (head == h) return true;
    return head == "Camera" || head == "User_Options" || head == "User_Index" || head == "User_Value" ||
           head == "User_Data";
  }

  // Used for whole shells and, with extras false, for the bare shells of a level of detail. The
  // list lengths are checked in size_t, where three times the largest point count does not
  // overflow. Key is assigned in the building pass only.
  bool shell(const Node& k, ZC_KEY& key, bool extras) {
    int points, length;
    std::vector<float> xyz;
    std::vector<int> faces;
    if (k.kids.size() < 5 || !integer(k.kids[1], points) || k.kids[2].kind != Node::Numbers ||
        k.kids[2].count != size_t(points) * 3 || !integer(k.kids[3], length) || k.kids[4].kind != Node::Numbers ||
        k.kids[4].count != size_t(length))
      return bad("a shell whose counts disagree with its lists");
    if (!numbers(k.kids[2], xyz) || !numbers(k.kids[4], faces)) return bad("a shell with bad numbers");
    std::string why;
    int faceCount = 0;
    // Tests the face list against the number of points before the shell is inserted, and counts
    // the faces, which gives the limit for the per-face lists in shellExtras().
    if (!validateFaceList(points, length, faces.data(), why, &faceCount)) return bad("a bad face list: " + why);
    if (wet_) key = ZC_Insert_Shell(points, xyz.data(), length, faces.data());
    return !extras || shellExtras(k, 5, key, points, faceCount, true);
  }

  // Geometry, includes, styles and references; each with its own renumbering and attributes.
  bool item(const Node& k, ZC_KEY& key) {
    const std::string_view head = headOf(k);
    const auto& a = k.kids;
    // Each branch sets this to the index behind its fixed items. What follows has to be lists with
    // a head, which tail() tests, and is handled in common at the end.
    size_t rest = a.size();  // where the item's own renumbering and attributes begin
    auto tail = [&](size_t from) {
      for (size_t i = from; i < a.size(); ++i)
        if (headOf(a[i]).empty()) return size_t(-1);
      return from;
    };
    std::vector<float> f1, f2, f3, f4;
    float x, y;
    int n1, n2, n3, n4;
    if (head == "Shell") {
      if (!shell(k, key, true)) return false;
      rest = 5;
    } else if (head == "Mesh") {
      // The limits keep the sizes within reason before they are multiplied, and the product is
      // taken in size_t.
      if (a.size() < 4 || !integer(a[1], n1, 1, 1 << 20) || !integer(a[2], n2, 1, 1 << 20) ||
          !floats(a[3], f1, size_t(n1) * size_t(n2) * 3))
        return bad("a mesh whose counts disagree with its points");
      if (wet_) key = ZC_Insert_Mesh(n1, n2, f1.data());
      // Two triangles for each cell: 3 rows of 4 points have 2 * 3 cells and 12 faces. This must
      // match the faces of the inserted mesh, as face colours and normals are numbered by it.
      if (!shellExtras(k, 4, key, n1 * n2, 2 * (n1 - 1) * (n2 - 1), false)) return false;
      rest = 4;
    } else if (head == "Polyline" || head == "Polygon" || head == "Line" || head == "Marker") {
      // A line has two points and a marker one; -1 leaves the count open for polylines and
      // polygons.
      const int want = head == "Line" ? 2 : head == "Marker" ? 1 : -1;
      if (a.size() < 3 || !integer(a[1], n1, 0) || (want > 0 && n1 != want) || !floats(a[2], f1, size_t(n1) * 3))
        return bad("points whose count disagrees with their list");
      int hidden = -1;
      rest = 3;
      if (a.size() > 3 && headOf(a[3]) == "Ink") {
        if (a[3].kids.size() != 2 || !integer(a[3].kids[1], hidden, 0, n1)) return bad("bad ink");
        rest = 4;
      }
      if (wet_) {
        if (hidden >= 0) {
          // Ink is inserted point by point, and key keeps the result of the last call. The length
          // of the hidden tail is then put directly on the resolved item; the check has made sure
          // that it does not exceed the number of points.
          for (int i = 0; i < n1; ++i) key = ZC_Insert_Ink(f1[3 * size_t(i)], f1[3 * size_t(i) + 1], f1[3 * size_t(i) + 2]);
          if (key != -1) {
            if (PointsItem* p = asPoints(Database::get().resolve(key))) p->d.hiddenTail = hidden;
          }
        } else if (head == "Polyline") {
          key = ZC_Insert_Polyline(n1, f1.data());
        } else if (head == "Polygon") {
          key = ZC_Insert_Polygon(n1, f1.data());
        } else if (head == "Line") {
          key = ZC_Insert_Line(f1[0], f1[1], f1[2], f1[3], f1[4], f1[5]);
        } else {
          key = ZC_Insert_Marker(f1[0], f1[1], f1[2]);
        }
      }
    } else if (head == "Text") {
      if (a.size() < 4 || !vec3(a[1], f1) || a[2].kind != Node::String || a[3].kind != Node::Symbol ||
          (a[3].text != "utf8" && a[3].text != "utf16"))
        return bad("bad text");
      if (wet_) {
        if (a[3].text == "utf16") {
          std::u16string w = Utf8ToUtf16(a[2].value);
          std::vector<unsigned short> s(w.begin(), w.end());
          // The insert call is given no length, so the text needs a zero at its end.
          s.push_back(0);
          key = ZC_Insert_Unicode_Text(f1[0], f1[1], f1[2], s.data());
        } else {
          key = ZC_Insert_Text(f1[0], f1[1], f1[2], a[2].value.c_str());
        }
      }
      rest = 4;
    } else if (head == "Image" || head == "Compressed_Image") {
      std::vector<uint8_t> bytes;
      if (a.size() < 6 || !vec3(a[1], f1) || a[2].kind != Node::String || !integer(a[3], n1, 0, 1 << 16) ||
          !integer(a[4], n2, 0, 1 << 16) || a[5].kind != Node::String || !unbase64(a[5].value, bytes))
        return bad("a bad image");
      const char* format = a[2].value.c_str();
      if (head == "Image") {
        // The format tells the bytes per pixel, and the data must match exactly: 2 by 2 pixels of
        // 3 bytes need 12. A compressed image has no such relation between its size and its bytes,
        // so its data goes on without this test.
        const int bpp = ZCX_Image_Bytes_Per_Pixel(format);
        if (bpp <= 0 || bytes.size() != size_t(n1) * size_t(n2) * size_t(bpp)) return bad("image bytes disagree with its size");
        if (wet_) key = ZC_Insert_Image(f1[0], f1[1], f1[2], format, n1, n2, bytes.data());
      } else if (wet_) {
        key = ZC_Insert_Compressed_Image(f1[0], f1[1], f1[2], format, n1, n2, int(bytes.size()), bytes.data());
      }
      rest = 6;
    } else if (head == "Circle" || head == "Circular_Arc" || head == "Circular_Chord" || head == "Circular_Wedge") {
      if (a.size() < 3 || a[1].kind != Node::Symbol) return bad("a bad circle");
      if (a[1].text == "radius") {
        // The form by radius exists for full circles; arcs, chords and wedges are given by three
        // points.
        if (head != "Circle" || a.size() < 5 || !vec3(a[2], f1) || !number(a[3], x) || !vec3(a[4], f2))
          return bad("a bad circle");
        if (wet_) key = ZC_Insert_Circle_By_Radius(f1.data(), x, f2.data());
        rest = 5;
      } else {
        if (a[1].text != "points" || !floats(a[2], f1, 9)) return bad("a bad circle");
        rest = 3;
        bool center = false;
        if (a.size() > 3 && headOf(a[3]) == "Center") {
          if (a[3].kids.size() != 2 || !vec3(a[3].kids[1], f2)) return bad("a bad circle centre");
          center = true, rest = 4;
        }
        if (wet_) {
          const float* p = f1.data();
          key = head == "Circle"         ? ZC_Insert_Circle(p, p + 3, p + 6)
                : head == "Circular_Arc" ? ZC_Insert_Circular_Arc(p, p + 3, p + 6)
                : head == "Circular_Chord" ? ZC_Insert_Circular_Chord(p, p + 3, p + 6)
                                           : ZC_Insert_Circular_Wedge(p, p + 3, p + 6);
          // Set after the insert, on the new key, since the insert calls take the three points
          // only.
          if (center && key != -1) ZC_Set_Circular_Center_By_Key(key, f2[0], f2[1], f2[2]);
        }
      }
    } else if (head == "Ellipse" || head == "Elliptical_Arc") {
      const bool arc = head == "Elliptical_Arc";
      // An arc has two more fixed items than an ellipse, the start and end numbers. They are read
      // within the same condition, so x and y are set whenever the arc is inserted.
      if (a.size() < (arc ? 6u : 4u) || !vec3(a[1], f1) || !vec3(a[2], f2) || !vec3(a[3], f3) ||
          (arc && (!number(a[4], x) || !number(a[5], y))))
        return bad("a bad ellipse");
      if (wet_) key = arc ? ZC_Insert_Elliptical_Arc(f1.data(), f2.data(), f3.data(), x, y)
                          : ZC_Insert_Ellipse(f1.data(), f2.data(), f3.data());
      rest = arc ? 6 : 4;
    } else if (head == "NURBS_Curve") {
      // A curve needs at least one more point than its degree, and its knots number degree +
      // points + 1: degree 3 with 4 points takes 8. Weights and knots may be empty, and the call
      // below then gets a null pointer instead of an empty array.
      if (a.size() < 8 || !integer(a[1], n1, 1, 64) || !integer(a[2], n2, n1 + 1, 1 << 24) ||
          !floats(a[3], f1, size_t(n2) * 3) || a[4].kind != Node::Numbers || !numbers(a[4], f2) ||
          (!f2.empty() && f2.size() != size_t(n2)) || a[5].kind != Node::Numbers || !numbers(a[5], f3) ||
          (!f3.empty() && f3.size() != size_t(n1 + n2 + 1)) || !number(a[6], x) || !number(a[7], y))
        return bad("a bad NURBS curve");
      if (wet_) key = ZC_Insert_NURBS_Curve(n1, n2, f1.data(), f2.empty() ? nullptr : f2.data(),
                                            f3.empty() ? nullptr : f3.data(), x, y);
      rest = 8;
    } else if (head == "NURBS_Surface") {
      std::vector<float> f5;
      // The rules of the curve apply in each direction: n1 and n3 are degree and count in u, n2
      // and n4 in v. Control points and weights cover the whole grid of n3 times n4.
      if (a.size() < 9 || !integer(a[1], n1, 1, 64) || !integer(a[2], n2, 1, 64) || !integer(a[3], n3, n1 + 1, 1 << 12) ||
          !integer(a[4], n4, n2 + 1, 1 << 12) || !floats(a[5], f1, size_t(n3) * size_t(n4) * 3) ||
          a[6].kind != Node::Numbers || !numbers(a[6], f2) || (!f2.empty() && f2.size() != size_t(n3) * size_t(n4)) ||
          a[7].kind != Node::Numbers || !numbers(a[7], f3) || (!f3.empty() && f3.size() != size_t(n1 + n3 + 1)) ||
          a[8].kind != Node::Numbers || !numbers(a[8], f5) || (!f5.empty() && f5.size() != size_t(n2 + n4 + 1)))
        return bad("a bad NURBS surface");
      if (wet_) key = ZC_Insert_NURBS_Surface(n1, n2, n3, n4, f1.data(), f2.empty() ? nullptr : f2.data(),
                                              f3.empty() ? nullptr : f3.data(), f5.empty() ? nullptr : f5.data());
      rest = 9;
    } else if (head == "Cylinder" || head == "PolyCylinder") {
      const bool poly = head == "PolyCylinder";
      // A plain cylinder has exactly two points and one radius. A polycylinder has two points or
      // more and between one radius and one for each point.
      if (a.size() < 6 || !integer(a[1], n1, poly ? 2 : 2, poly ? 1 << 24 : 2) || !floats(a[2], f1, size_t(n1) * 3) ||
          !integer(a[3], n2, 1, poly ? n1 : 1) || !floats(a[4], f2, size_t(n2)) || a[5].kind != Node::String)
        return bad("a bad cylinder");
      if (wet_) key = poly ? ZC_Insert_PolyCylinder(n1, f1.data(), n2, f2.data(), a[5].value.c_str())
                           : ZC_Insert_Cylinder(f1.data(), f1.data() + 3, f2[0], a[5].value.c_str());
      rest = 6;
    } else if (head == "Sphere") {
      if (a.size() < 5 || !vec3(a[1], f1) || !number(a[2], x) || !vec3(a[3], f2) || !vec3(a[4], f3))
        return bad("a bad sphere");
      if (wet_) key = ZC_Insert_Sphere(f1.data(), x, f2.data(), f3.data());
      rest = 5;
    } else if (head == "Grid") {
      if (a.size() < 7 || a[1].kind != Node::String || !vec3(a[2], f1) || !vec3(a[3], f2) || !vec3(a[4], f3) ||
          !integer(a[5], n1, -(1 << 20), 1 << 20) || !integer(a[6], n2, -(1 << 20), 1 << 20))
        return bad("a bad grid");
      if (wet_) key = ZC_Insert_Grid(a[1].value.c_str(), f1.data(), f2.data(), f3.data(), n1, n2);
      rest = 7;
    } else if (head == "Cutting_Plane" || head == "Cutting_Section") {
      const bool plane = head == "Cutting_Plane";
      // Four coefficients for each plane. The single plane is held to a count of one, because its
      // call takes the first four floats.
      if (a.size() < 3 || !integer(a[1], n1, 1, plane ? 1 : 1 << 16) || !floats(a[2], f1, size_t(n1) * 4))
        return bad("a bad cutting plane");
      if (wet_) key = plane ? ZC_Insert_Cutting_Plane(f1[0], f1[1], f1[2], f1[3]) : ZC_Insert_Cutting_Section(n1, f1.data());
      rest = 3;
    } else if (head == "Distant_Light" || head == "Local_Light") {
      if (a.size() < 2 || !vec3(a[1], f1)) return bad("a bad light");
      if (wet_) key = head == "Distant_Light" ? ZC_Insert_Distant_Light(f1[0], f1[1], f1[2])
                                              : ZC_Insert_Local_Light(f1[0], f1[1], f1[2]);
      rest = 2;
    } else if (head == "Spot_Light") {
      if (a.size() < 4 || !vec3(a[1], f1) || !vec3(a[2], f2) || a[3].kind != Node::String) return bad("a bad light");
      if (wet_) key = ZC_Insert_Spot_Light(f1.data(), f2.data(), a[3].value.c_str());
      rest = 4;
    } else if (head == "Area_Light") {
      if (a.size() < 4 || !integer(a[1], n1, 1, 1 << 16) || !floats(a[2], f1, size_t(n1) * 3) || a[3].kind != Node::String)
        return bad("a bad light");
      if (wet_) key = ZC_Insert_Area_Light(n1, f1.data(), a[3].value.c_str());
      rest = 4;
    } else if (head == "Include" || head == "Style") {
      if (a.size() < 2 || a[1].kind != Node::String || !targetPath(a[1].value)) return bad("a bad include or style");
      rest = 2;
      std::string condition;
      bool conditional = false;
      // A condition is accepted directly behind the path, and on styles only.
      if (a.size() > 2 && headOf(a[2]) == "Condition") {
        if (head != "Style" || a[2].kids.size() != 2 || a[2].kids[1].kind != Node::String) return bad("a bad condition");
        condition = a[2].kids[1].value, conditional = true, rest = 3;
      }
      if (wet_) {
        // openTarget() may open and close another segment, so the key of the open one is kept and
        // that segment opened again for the insert. The close afterwards restores the nesting that
        // was found.
        ZC_KEY open = -1;
        ZC_Show_Open_Segment(&open);
        const ZC_KEY t = openTarget(a[1].value);
        ZC_Open_Segment_By_Key(open);
        key = head == "Include"  ? ZC_Include_Segment_By_Key(t)
              : conditional      ? ZC_Conditional_Style_By_Key(t, condition.c_str())
                                 : ZC_Style_Segment_By_Key(t);
        ZC_Close_Segment();
      }
    } else if (head == "Named_Style") {
      if (a.size() < 2 || a[1].kind != Node::String) return bad("a bad named style");
      if (wet_) key = ZC_Named_Style_Segment(a[1].value.c_str());
      rest = 2;
    } else if (head == "Reference") {
      if (a.size() < 3 || a[1].kind != Node::String || !targetPath(a[1].value) || !integer(a[2], n1))
        return bad("a bad reference");
      if (wet_) {
        ZC_KEY open = -1;
        ZC_Show_Open_Segment(&open);
        const ZC_KEY t = openTarget(a[1].value);
        Segment* s = Database::get().resolveSegment(t);
        ZC_KEY target = -1;
        int index = 0;
        // Finds the n1-th live geometry, counting from zero, by the rule the writer used. It works
        // on what exists at this moment, so the target has to be built before the reference to it.
        if (s)
          for (auto& c : s->children)
            if (!c->dead && c->isGeometry() && index++ == n1) {
              target = c->original;
              break;
            }
        ZC_Open_Segment_By_Key(open);
        key = target == -1 ? -1 : ZC_Reference_Geometry_By_Key(target);
        ZC_Close_Segment();
        // Can fail in the building pass alone, because the check has no segments to look into.
        // readText() then removes what was added.
        if (key == -1) return bad("a reference to nothing");
      }
      rest = 3;
    } else {
      return bad("an unknown head: " + std::string(head));
    }
    if (tail(rest) == size_t(-1)) return bad("an item holds something that is no list");
    // The item's renumbering and attributes. Includes, styles and references are no geometry: the
    // writer gives them a renumbering only, and nothing is opened for them.
    const bool isShellKind = head == "Shell" || head == "Mesh";
    const bool record = head == "Include" || head == "Style" || head == "Named_Style" || head == "Reference";
    const ZC_KEY geometry = record ? -1 : key;
    // Opened once for all attributes of the item. From here on the returns go through
    // closeGeometry(), except where the item is a record and nothing was opened.
    if (wet_ && geometry != -1) ZC_Open_Geometry(geometry);
    for (size_t i = rest; i < a.size(); ++i) {
      const std::string_view h = headOf(a[i]);
      if (h == "Renumber") {
        if (!renumber(a[i], key)) return closeGeometry(geometry), false;
        continue;
      }
      if (record) return bad("an include, style or reference holds " + std::string(h));
      const int r = attribute(a[i]);
      if (r < 0) return closeGeometry(geometry), false;
      // The lists that shellExtras() has handled turn up again here and are passed over; for other
      // kinds of items the same heads are errors.
      if (r == 0 && !(isShellKind && shellHead(h)))
        return closeGeometry(geometry), bad("an unknown head in an item: " + std::string(h));
    }
    closeGeometry(geometry);
    // Renumbering comes last and after the close, so that the steps before it could use the key
    // returned by the insert.
    if (wet_ && key != -1)
      for (size_t i = rest; i < a.size(); ++i)
        if (headOf(a[i]) == "Renumber") renumberKey(a[i], key);
    return true;
  }

  // Mirrors the condition under which item() opened the geometry, so it can be called on all ways
  // out, in both passes and for records.
  void closeGeometry(ZC_KEY key) {
    if (wet_ && key != -1) ZC_Close_Geometry();
  }

  // False checks without touching the database, true builds. file() turns it off for a time around
  // a referenced segment that exists already.
  bool wet_;
  ReadOptions o_;
  ZC_KEY target_ = -1;
};

// "name = value, …" items of an options text; the directory keeps its quotes off.
bool parseOptions(const char* text, OptionList& items, std::string& directory, const char* routine) {
  // A null text means no options and succeeds. The directory is handed back separately because the
  // file functions need it, while the text functions ignore it.
  OptionError err;
  if (text && !ParseOptionList(text, items, &err)) {
    fail("the options cannot be read: " + err.message, routine);
    return false;
  }
  for (const OptionItem& i : items)
    if (i.name == "directory" && i.value == OptionItem::Value::Scalar) {
      directory = i.scalar;
      // Takes off one pair of equal quotes of the three kinds; the length test keeps a lone quote
      // from counting as both ends.
      if (directory.size() >= 2 && (directory[0] == '"' || directory[0] == '\'' || directory[0] == '`') &&
          directory.back() == directory[0])
        directory = directory.substr(1, directory.size() - 2);
    }
  return true;
}

std::string fullName(const std::string& directory, const char* file) {
  // The directory applies to relative names: "/maps" and "a.zmf" give "/maps/a.zmf", and a file
  // that starts with a slash is used as it is.
  if (!directory.empty() && file[0] != '/') {
    std::string p = directory;
    if (p.back() != '/') p += '/';
    return p + file;
  }
  return file;
}

Segment* segmentOf(const char* path, const char* routine) {
  std::string why;
  PathOptions po;
  // A segment that does not exist is created, when writing as well as when reading. A null path
  // stands for the open segment, written ".".
  po.create = true;
  Segment* s = resolvePath(path ? path : ".", po, &why);
  if (!s) fail("no segment '" + std::string(path ? path : "") + "': " + why, routine);
  return s;
}

bool writeText(const char* segment, const char* options, std::string& out, const char* routine) {
  OptionList items;
  std::string directory;
  if (!parseOptions(options, items, directory, routine)) return false;
  WriteOptions o;
  for (const OptionItem& i : items) {
    // Options this function does not know are passed over, and a negated one counts as not given.
    // Any form of "save state" turns on all definitions, whatever value it has.
    if (i.name == "follow cross-references" && !i.no) o.follow = true;
    if (i.name == "save state" && !i.no) o.textures = true;
  }
  Segment* s = segmentOf(segment, routine);
  if (!s) return false;
  Writer w(*s, o);
  // After a failure out may hold part of the text; the callers return without using it.
  if (!w.run(out)) {
    fail("the metafile cannot be written: " + w.error_, routine);
    return false;
  }
  return true;
}

bool readText(std::string_view text, const char* segment, const char* options, const char* routine,
              const std::string& what) {
  OptionList items;
  std::string directory;
  if (!parseOptions(options, items, directory, routine)) return false;
  ReadOptions o;
  for (const OptionItem& i : items)
    if (i.name == "restore state" && !i.no) {
      // "restore state" without a value restores definitions, and so does a list that names
      // textures; a list of other names does not.
      if (i.value == OptionItem::Value::None) o.textures = true;
      for (const OptionItem& r : i.list)
        if (r.name == "textures" || r.name == "texture") o.textures = true;
    }
  Parser p(text);
  // The tree serves both passes, and the number lists converted by the check are kept in it for
  // the build. It holds views into text, which therefore has to stay unchanged until the end.
  std::vector<Node> top;
  if (!p.file(top)) {
    fail(what + " is no metafile: " + p.error, routine);
    return false;
  }
  // Resolved after parsing, because resolving may create the segment: a text that does not even
  // parse leaves no new segment behind.
  Segment* s = segmentOf(segment, routine);
  if (!s) return false;
  // The dry pass goes over the whole file before the first item is built, so most bad files are
  // refused here.
  Builder check(false, o);
  check.source = text;
  if (!check.file(top, s->key())) {
    fail(what + " is no metafile: " + check.error, routine);
    return false;
  }
  // A build that stops halfway (a target the check could not foresee) takes back the items it added,
  // so that a refused file adds nothing.
  std::set<const Item*> before;
  for (const auto& child : s->children) before.insert(child.get());
  Builder build(true, o);
  build.source = text;
  if (!build.file(top, s->key())) {
    // The keys are gathered before the first deletion, so the children are not walked while items
    // are being removed. Each key is looked up afresh, which covers an item that has gone in the
    // meantime.
    std::vector<Key> added;
    for (const auto& child : s->children)
      if (!before.count(child.get())) added.push_back(child->original);
    for (Key k : added)
      if (Item* item = Database::get().byOriginal(k); item && !item->dead) deleteItem(*item, routine);
    fail(what + " could not be read whole: " + build.error, routine);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace zelvar

using namespace zelvar;

bool ZC_Write_Metafile(const char* segment, const char* file, const char* options) {
  static const char* kRoutine = "ZC_Write_Metafile";
  if (!file || !*file) return fail("no file name", kRoutine), false;
  OptionList items;
  std::string directory;
  if (!parseOptions(options, items, directory, kRoutine)) return false;
  std::string text;
  // The complete text is made before the file is touched, so a tree that cannot be written does
  // not disturb a file of that name.
  if (!writeText(segment, options, text, kRoutine)) return false;
  const std::string name = fullName(directory, file);
  AtomicFile out(name.c_str());
  // commit() belongs to the test, since the file counts as written only when both calls succeed.
  // If the error number is 0, EIO stands in, so that the message has a reason to give.
  if (!out.write(text.data(), text.size()) || !out.commit()) {
    fail("cannot write the metafile '" + name + "': " + std::strerror(out.error() ? out.error() : EIO), kRoutine);
    return false;
  }
  return true;
}

bool ZC_Read_Metafile(const char* file, const char* segment, const char* options) {
  static const char* kRoutine = "ZC_Read_Metafile";
  if (!file || !*file) return fail("no file name", kRoutine), false;
  OptionList items;
  std::string directory;
  if (!parseOptions(options, items, directory, kRoutine)) return false;
  const std::string name = fullName(directory, file);
  zelvar::InputFile input(name.c_str());
  std::FILE* f = input.file();
  if (!f) {
    fail("cannot open the metafile '" + name + "': " + input.error(), kRoutine);
    return false;
  }
  // The file is held in memory as a whole, because the nodes of the parser point into it.
  std::string text;
  char buf[1 << 16];
  size_t n;
  // No more than the file held when opened: one that grows while it is read is not followed.
  while (text.size() < input.size() && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // The last block may run past the size noted at opening, by up to one buffer, and the surplus is
  // cut off here.
  if (text.size() > input.size()) text.resize(size_t(input.size()));
  // fread() returns 0 at the end of the file and on an error alike, so the loop cannot tell them
  // apart and the stream is asked afterwards.
  if (std::ferror(f) != 0) {
    fail("cannot read the metafile '" + name + "'", kRoutine);
    return false;
  }
  return readText(text, segment, options, kRoutine, "'" + name + "'");
}

long ZCX_Write_Metafile_Text(const char* segment, const char* options, char* out, long capacity) {
  std::string text;
  if (!writeText(segment, options, text, "ZCX_Write_Metafile_Text")) return -1;
  // At most capacity - 1 characters are copied and a zero follows: a capacity of 10 gets 9
  // characters. The return value is the full length in either case, so a first call without a
  // buffer tells the size, and the second needs one byte more than that. A failure gives -1.
  if (out && capacity > 0) {
    const size_t n = std::min(text.size(), size_t(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  }
  return long(text.size());
}

bool ZCX_Read_Metafile_Text(const char* text, long length, const char* segment, const char* options) {
  // The length is explicit, so the text needs no zero at its end. It is not copied and has to stay
  // valid during the call.
  if (!text || length < 0) return fail("no text", "ZCX_Read_Metafile_Text"), false;
  return readText(std::string_view(text, size_t(length)), segment, options, "ZCX_Read_Metafile_Text", "the text");
}
