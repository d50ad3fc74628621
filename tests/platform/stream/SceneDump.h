/*
 * Turns a segment tree into indented text by asking the graphics system for attributes and
 * contents, so that two trees can be compared as plain strings. Constructing a SceneDump does the
 * whole walk: attributes() lists what is set on the open segment, segment() gathers its contents,
 * and item() prints each one, going back through both for a subsegment. Output gathers in one
 * stream, which item_line() swaps aside for a moment. The attribute and search queries act on
 * whatever is open, so opens and closes must stay paired. The free functions below build on this
 * for comparing listings and for parsing cut streams.
 */
#ifndef ZV_TESTS_STREAM_SCENE_DUMP_H
#define ZV_TESTS_STREAM_SCENE_DUMP_H
// A text listing of a segment tree read back through the graphics system's queries, for comparing a
// tree with its copy read from a stream. Anonymous names and the tree's own root path are neutralised.
#include "zelvar/zc.h"
#include "zelvar/zcx.h"
#include "zelvar_stream/toolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zsftest {

// The buffer starts empty, so a show that writes nothing yields an empty string, which
// attributes() takes as nothing to list.
inline std::string show_text(void (*show)(char*)) {
  char buf[4096] = "";
  show(buf);
  return buf;
}

class SceneDump {
 public:
  // The walk starts at depth 1 and the root gets no line of its own, so a tree holding one marker
  // reads "  marker 1 2 3".
  explicit SceneDump(ZC_KEY root) {
    char path[4096] = "";
    ZC_Show_Segment(root, path);
    // Must be set before the walk, because neutral() compares paths with it.
    m_root = path;
    ZC_Open_Segment_By_Key(root);
    attributes(1);
    segment(1);
    ZC_Close_Segment();
  }
  std::string text() const { return m_out.str(); }

 private:
  // With root "/src", the path "/src/Child Part" becomes "~/Child Part", while "?Include
  // Library/part" stays as it is. The root is cut off first, while both paths still carry their
  // digits; an anonymous root would no longer match once "@" and its eight hex digits had been
  // shortened.
  std::string neutral(std::string path) const {
    if (path.compare(0, m_root.size(), m_root) == 0) path = "~" + path.substr(m_root.size());
    return std::regex_replace(path, std::regex("@[0-9a-f]{8}"), "@");
  }

  // The local attributes of the open segment or geometry, through the graphics system's queries.
  void attributes(int depth) {
    struct Text {
      const char* name;
      void (*show)(char*);
    };
    static const Text texts[] = {
        {"color", ZC_Show_Color},           {"visibility", ZC_Show_Visibility},
        {"selectability", ZC_Show_Selectability}, {"heuristics", ZC_Show_Heuristics},
        {"rendering", ZC_Show_Rendering_Options}, {"font", ZC_Show_Text_Font},
        {"conditions", ZC_Show_Conditions}, {"marker symbol", ZC_Show_Marker_Symbol},
        {"alignment", ZC_Show_Text_Alignment}, {"handedness", ZC_Show_Handedness},
        {"window pattern", ZC_Show_Window_Pattern}, {"color map", ZC_Show_Color_Map},
        {"line pattern", ZC_Show_Line_Pattern}, {"user options", ZC_Show_User_Options},
        {"face pattern", ZC_Show_Face_Pattern},
        {"geometry options", ZC_Show_Geometry_Options}, {"callbacks", ZC_Show_Callback},
    };
    std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    // An attribute with an empty value gets no line, so one missing on one side shows up as a
    // missing line.
    for (const Text& t : texts) {
      std::string v = show_text(t.show);
      if (!v.empty()) m_out << pad << "- " << t.name << ": " << v << '\n';
    }
    // Scratch space shared by the numeric queries below. The matrix needs the full 16 values; the
    // camera uses 11: three triples, then two single numbers.
    float f[16];
    // The existence test comes first, so the matrix is queried only if the open object has one.
    // Window and camera follow the same pattern.
    if (ZC_Show_Existence("modelling matrix") > 0 && ZC_Show_Modelling_Matrix(f)) {
      m_out << pad << "- matrix:";
      floats(f, 16);
      m_out << '\n';
    }
    if (ZC_Show_Existence("window") > 0 && ZC_Show_Window(&f[0], &f[1], &f[2], &f[3])) {
      m_out << pad << "- window:";
      floats(f, 4);
      m_out << '\n';
    }
    if (ZC_Show_Line_Weight(f)) m_out << pad << "- line weight: " << f[0] << '\n';
    if (ZC_Show_Marker_Size(f)) m_out << pad << "- marker size: " << f[0] << '\n';
    char projection[4096] = "";
    if (ZC_Show_Existence("camera") > 0 && ZC_Show_Camera(f, f + 3, f + 6, f + 9, f + 10, projection)) {
      m_out << pad << "- camera:";
      floats(f, 11);
      m_out << ' ' << projection << '\n';
    }
    // Zero stands for no value here: a user value of 0 gives no line.
    long value = 0;
    ZC_Show_User_Value(&value);
    if (value) m_out << pad << "- user value: " << value << '\n';
    int count = 0;
    // The first call, with no array, only fetches the count; the second fills an array of that
    // size.
    ZC_Show_User_Data_Indices(&count, nullptr);
    std::vector<long> indices(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) ZC_Show_User_Data_Indices(&count, indices.data());
    for (long index : indices) {
      char bytes[256] = "";
      // User data may hold zero bytes, so the string is built from the returned size and not up to
      // a terminator. A size of zero or less prints as empty.
      long size = ZC_Show_One_User_Data(index, bytes, sizeof bytes);
      m_out << pad << "- user data " << index << ": " << std::string(bytes, static_cast<std::size_t>(size > 0 ? size : 0))
            << '\n';
    }
  }

  // Puts a space before each number. The stream's default precision of six significant digits
  // applies, so smaller differences between two trees do not show.
  void floats(const float* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) m_out << ' ' << p[i];
  }

  // Writes the type, any renumbered key and the shape's data on one line, then the item's own
  // attributes one level deeper. The data must stay on that first line, since item_line() keeps
  // nothing else.
  void item(ZC_KEY key, int depth) {
    char type[64] = "", status[64] = "";
    ZC_Show_Key_Type(key, type);
    ZC_Show_Key_Status(key, status);
    std::string t = type, st = status;
    m_out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << t;
    // Only renumbered keys are printed, as in "shell [local 7]". Other key values are left out
    // because a copy does not keep them.
    if (st == "local" || st == "global") m_out << " [" << st << ' ' << key << ']';
    if (t == "segment") {
      char path[4096] = "";
      ZC_Show_Segment(key, path);
      m_out << ' ' << neutral(path) << '\n';
      // The subsegment has to be open for attributes() and segment(), and closed again before
      // returning so that the caller's segment is the open one.
      ZC_Open_Segment_By_Key(key);
      attributes(depth + 1);
      segment(depth + 1);
      ZC_Close_Segment();
      return;
    }
    if (t == "include" || t == "style") {
      char path[4096] = "", condition[4096] = "";
      char name[4096] = "";
      if (t == "include")
        ZC_Show_Include_Segment(key, path);
      else
        ZC_Show_Named_Style_Segment(key, name);
      // The conditional query is only for styles without a name. A named style leaves path and
      // condition empty and prints as "style  if() named steel".
      if (t == "style" && !name[0]) ZC_Show_Conditional_Style(key, path, condition);
      m_out << ' ' << neutral(path) << " if(" << condition << ')';
      if (name[0]) m_out << " named " << name;
    } else if (t == "reference") {
      // Shows what the reference draws rather than its key, which would differ in a copy. A
      // reference to a reference is followed the same way.
      m_out << " -> " << item_line(ZC_Show_Reference_Geometry(key));
    } else if (t == "shell") {
      int np = 0, fl = 0;
      // The second size counts integers in the face list, not faces: the single triangle 3 0 1 2
      // gives 4. An empty shell prints just "shell /".
      ZC_Show_Shell_Size(key, &np, &fl);
      std::vector<float> p(3 * static_cast<std::size_t>(np));
      std::vector<int> f(static_cast<std::size_t>(fl));
      ZC_Show_Shell(key, &np, p.data(), &fl, f.data());
      floats(p.data(), p.size());
      m_out << " /";
      for (int v : f) m_out << ' ' << v;
      int count = 0, width = 0;
      ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
      // Four vertices with two parameters each give 8 floats; without parameters the word is left
      // out too.
      if (count > 0 && width > 0) {
        std::vector<float> params(static_cast<std::size_t>(count * width));
        ZC_MShow_Vertex_Parameters(key, 0, count, &width, params.data());
        m_out << " params";
        floats(params.data(), params.size());
      }
      if (np > 0 && ZC_Show_Existence_By_Key(key, "vertex normals") > 0) {
        std::vector<float> n(3 * static_cast<std::size_t>(np));
        ZC_MShow_Vertex_Normals(key, 0, np, n.data());
        m_out << " normals";
        floats(n.data(), n.size());
      }
    } else if (t == "mesh") {
      int r = 0, c = 0;
      ZC_Show_Mesh_Size(key, &r, &c);
      std::vector<float> p(3 * static_cast<std::size_t>(r * c));
      ZC_Show_Mesh(key, &r, &c, p.data());
      m_out << ' ' << r << 'x' << c;
      floats(p.data(), p.size());
    } else if (t == "polyline" || t == "polygon") {
      int n = 0;
      (t == "polyline" ? ZC_Show_Polyline_Count : ZC_Show_Polygon_Count)(key, &n);
      std::vector<float> p(3 * static_cast<std::size_t>(n));
      (t == "polyline" ? ZC_Show_Polyline : ZC_Show_Polygon)(key, &n, p.data());
      floats(p.data(), p.size());
      // Hidden is tested apart from the query's result, so a polyline that is not the current ink
      // can still list hidden points.
      int hidden = 0;
      if (t == "polyline" && ZC_Show_Polyline_Ink(key, &hidden)) m_out << " current ink";
      if (hidden) m_out << " hidden " << hidden;
    } else if (t == "line") {
      float p[6];
      ZC_Show_Line(key, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
      floats(p, 6);
    } else if (t == "marker") {
      float p[3];
      ZC_Show_Marker(key, &p[0], &p[1], &p[2]);
      floats(p, 3);
    } else if (t == "text") {
      int length = 0;
      ZC_Show_Text_Length(key, &length);
      std::vector<char> bytes(static_cast<std::size_t>(length) + 4);
      char encoding[64] = "";
      float p[3];
      ZC_Show_Text_With_Encoding(key, &p[0], &p[1], &p[2], encoding, bytes.data());
      floats(p, 3);
      m_out << ' ' << encoding << ' ';
      // Bytes print as hex, so any encoding and embedded zeros stay readable. The mask undoes sign
      // extension where char is signed: 0xC3 would otherwise print as ffffffc3. Decimal is
      // restored because std::hex would stick to the stream and change later integers.
      for (int i = 0; i < length; ++i) m_out << std::hex << (static_cast<unsigned>(bytes[static_cast<std::size_t>(i)]) & 0xFF) << std::dec << '.';
    } else if (t == "image") {
      char format[4096] = "";
      float p[3];
      int w = 0, h = 0;
      ZC_Show_Image_Size(key, &p[0], &p[1], &p[2], format, &w, &h);
      // Replaces the format text from the size query, so this is the one printed.
      ZC_Show_Image_Format(key, format);
      floats(p, 3);
      m_out << ' ' << format << ' ' << w << 'x' << h;
      // Four bytes are reserved per pixel. The buffer starts zeroed, so bytes a narrower format
      // leaves unwritten add the same to the sum each time.
      std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4));
      ZC_Show_Image(key, &p[0], &p[1], &p[2], format, &w, &h, px.data());
      unsigned sum = 0;
      // The sum depends on byte order: 1, 2 gives 33 but 2, 1 gives 63. Unsigned overflow simply
      // wraps.
      for (unsigned char b : px) sum = sum * 31 + b;
      m_out << " #" << sum;
    } else if (t == "grid") {
      char gtype[64] = "";
      float p[9];
      int c1 = 0, c2 = 0;
      ZC_Show_Grid(key, gtype, p, p + 3, p + 6, &c1, &c2);
      m_out << ' ' << gtype;
      floats(p, 9);
      m_out << ' ' << c1 << ' ' << c2;
    }
    // Adds nothing for the types handled above, as none of their names occur there. A type known
    // to neither place prints as its bare name.
    curves_and_solids(key, t);
    m_out << '\n';
    // Includes and styles are not opened as geometry. References are, so a colour set on the
    // reference itself is listed.
    if (t != "include" && t != "style") {
      ZC_Open_Geometry(key);
      attributes(depth + 1);
      ZC_Close_Geometry();
    }
  }

  // Circles, ellipses, NURBS, cylinders, spheres, cutting planes and lights, through their shows.
  void curves_and_solids(ZC_KEY key, const std::string& t) {
    // Zeroed, so that values a show does not write print as 0 and not as leftovers.
    float f[32] = {};
    char text[4096] = "";
    using Three = void (*)(ZC_KEY, float*, float*, float*);
    // These five kinds share one signature of three points; the pointer is null for other types,
    // which go on to the branches below.
    Three three = t == "circle" ? ZC_Show_Circle : t == "circular arc" ? ZC_Show_Circular_Arc
                : t == "circular chord" ? ZC_Show_Circular_Chord : t == "circular wedge" ? ZC_Show_Circular_Wedge
                : t == "ellipse" ? ZC_Show_Ellipse : nullptr;
    if (three) {
      three(key, f, f + 3, f + 6);
      floats(f, 9);
      // Overwrites the first point, so it has to come after the points are printed. An ellipse is
      // not asked.
      if (t != "ellipse" && ZC_Show_Circular_Center(key, f, f + 1, f + 2)) {
        m_out << " centre";
        floats(f, 3);
      }
      // Seven floats: the centre, the radius at f[3] and the normal from f[4].
      if (t == "circle" && ZC_Show_Circle_By_Radius(key, f, f + 3, f + 4)) {
        m_out << " by radius";
        floats(f, 7);
      }
    } else if (t == "elliptical arc") {
      ZC_Show_Elliptical_Arc(key, f, f + 3, f + 6, f + 9, f + 10);
      floats(f, 11);
    } else if (t == "nurbs curve") {
      int d = 0, n = 0, w = 0, k = 0;
      ZC_Show_NURBS_Curve_Size(key, &d, &n, &w, &k);
      // One array holds points, weights, knots and the two end parameters in that order. Four
      // points, 4 weights and 7 knots take 12 + 4 + 7 + 2 = 25 floats. The last two always exist,
      // so back() is valid even with zero counts.
      std::vector<float> v(static_cast<std::size_t>(3 * n + w + k + 2));
      ZC_Show_NURBS_Curve(key, &d, &n, v.data(), v.data() + 3 * n, v.data() + 3 * n + w, &v[v.size() - 2], &v.back());
      m_out << ' ' << d << ' ' << n << ' ' << w << ' ' << k;
      floats(v.data(), v.size());
    } else if (t == "nurbs surface") {
      int s[7] = {};
      ZC_Show_NURBS_Surface_Size(key, s, s + 1, s + 2, s + 3, s + 4, s + 5, s + 6);
      // s[2] and s[3] are the point counts in the two directions, s[4] the weights, s[5] and s[6]
      // the knots. A 3 by 2 patch has 6 points, so its weights start at float 18 and the two knot
      // lists follow.
      std::size_t n = static_cast<std::size_t>(s[2] * s[3]);
      std::vector<float> v(3 * n + static_cast<std::size_t>(s[4] + s[5] + s[6]));
      ZC_Show_NURBS_Surface(key, s, s + 1, s + 2, s + 3, v.data(), v.data() + 3 * n, v.data() + 3 * n + s[4],
                            v.data() + 3 * n + s[4] + s[5]);
      for (int i : s) m_out << ' ' << i;
      floats(v.data(), v.size());
    } else if (t == "cylinder") {
      ZC_Show_Cylinder(key, f, f + 3, f + 6, text);
      floats(f, 7);
      m_out << ' ' << text;
    } else if (t == "polycylinder") {
      int n = 0, r = 0;
      // Points and radii are counted separately: 3 points with 2 radii take 11 floats. The radius
      // count is printed because the run of numbers does not show where the points end.
      ZC_Show_PolyCylinder_Count(key, &n, &r);
      std::vector<float> v(static_cast<std::size_t>(3 * n + r));
      ZC_Show_PolyCylinder(key, &n, v.data(), &r, v.data() + 3 * n, text);
      floats(v.data(), v.size());
      m_out << ' ' << r << ' ' << text;
    } else if (t == "sphere") {
      ZC_Show_Sphere(key, f, f + 3, f + 4, f + 7);
      floats(f, 10);
    } else if (t == "cutting plane") {
      ZC_Show_Cutting_Plane(key, f, f + 1, f + 2, f + 3);
      floats(f, 4);
    } else if (t == "cutting section") {
      int n = 0;
      ZC_Show_Cutting_Section_Count(key, &n);
      // Four floats for each plane, so two planes take 8.
      std::vector<float> v(4 * static_cast<std::size_t>(n));
      ZC_Show_Cutting_Section(key, &n, v.data());
      floats(v.data(), v.size());
    } else if (t == "distant light" || t == "local light") {
      (t == "distant light" ? ZC_Show_Distant_Light : ZC_Show_Local_Light)(key, f, f + 1, f + 2);
      floats(f, 3);
    } else if (t == "spot light") {
      ZC_Show_Spot_Light(key, f, f + 3, text);
      floats(f, 6);
      m_out << " (" << text << ')';
    } else if (t == "area light") {
      int n = 0;
      ZC_Show_Area_Light_Count(key, &n);
      std::vector<float> v(3 * static_cast<std::size_t>(n));
      ZC_Show_Area_Light(key, &n, v.data(), text);
      floats(v.data(), v.size());
      m_out << " (" << text << ')';
    }
  }

  // What the item at key dumps as, on one line.
  std::string item_line(ZC_KEY key) {
    std::ostringstream saved;
    // item() writes to m_out, so the listing so far is parked here and m_out starts empty. Each
    // nested reference parks its own, and the swap below puts it back.
    saved.swap(m_out);
    item(key, 0);
    std::string line = m_out.str();
    m_out.swap(saved);
    // Drops the target's attribute lines and, for a segment, its contents.
    return line.substr(0, line.find('\n'));
  }

  // Lists the open segment's direct contents in the order the search returns them, so a change of
  // order counts as a difference.
  void segment(int depth) {
    std::vector<ZC_KEY> keys;
    ZC_Begin_Contents_Search(".", "everything");
    char type[64];
    ZC_KEY key = -1;
    while (ZC_Find_Contents(type, &key)) keys.push_back(key);
    // The search ends before any item is printed, because item() opens other objects and starts
    // searches of its own for subsegments.
    ZC_End_Contents_Search();
    for (ZC_KEY k : keys) item(k, depth);
  }

  std::string m_root;
  std::ostringstream m_out;
};

inline std::string dump(ZC_KEY root) { return SceneDump(root).text(); }

// The graphics system's own listing of a tree with its attribute classes; keys and anonymous names,
// which a copy cannot keep, neutralised.
inline std::string tree_dump(ZC_KEY root) {
  // Called without a buffer to learn the length; one more byte is added for the terminator. If the
  // length is not positive, the text stays empty.
  long n = ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, nullptr, 0);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, &text[0], static_cast<long>(text.size()));
  text.resize(std::strlen(text.c_str()));
  // Both "[7]" and "[-42]" become "[]", so renumbered keys are blanked as well; dump() is the one
  // that compares those.
  return std::regex_replace(std::regex_replace(text, std::regex("\\[-?[0-9]+\\]"), "[]"),
                            std::regex("@[0-9a-f]{8}"), "@");
}

// A final newline adds no empty line at the end, and empty text gives no lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Every prefix of a complete stream ends pending and leaves the beginning of the complete tree, object
// by object: never a partial object. The complete tree's listing is returned.
inline std::vector<std::string> expect_prefixes_make_whole_objects(const std::string& bytes) {
  // This tree stays in place after the function returns; only "/part" is deleted.
  ZC_KEY full = ZC_Open_Segment("/full");
  ZStreamFileToolkit all;
  EXPECT_EQ(all.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Complete);
  ZC_Close_Segment();
  const std::vector<std::string> complete = lines_of(dump(full));
  // Runs from the empty prefix to one byte short of the whole. Each prefix gets a new toolkit and
  // is parsed from the start, so the cost grows with the square of the stream's length.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ZStreamFileToolkit tk;
    ZC_KEY part = ZC_Open_Segment("/part");
    EXPECT_EQ(tk.ParseBuffer(bytes.data(), static_cast<int>(n)), TK_Normal) << n;
    ZC_Close_Segment();
    const std::vector<std::string> made = lines_of(dump(part));
    EXPECT_LE(made.size(), complete.size()) << n;
    // Needed because a failed EXPECT_LE does not stop the function, and std::equal would read past
    // the end of the shorter complete listing.
    if (made.size() <= complete.size()) {
      EXPECT_TRUE(std::equal(made.begin(), made.end(), complete.begin())) << n;
    }
    // The next round must start from an empty segment, or its objects would add to these.
    ZC_Delete_Segment("/part");
  }
  return complete;
}

}  // namespace zsftest

#endif
