// Item records that travel inside an item's attribute brackets: user indices, the per-element data of
// shells and meshes, and levels of detail.
#include "attributes.h"
#include "gfx.h"
#include "record_io.h"

using namespace zsf;

namespace {

// The position here is also the index into m_vertex_colors, and the target number of show_colors
// and apply_colors. A target of -1 means the colours of the faces themselves instead of vertex
// colours.
const char* const kTargets[3] = {"faces", "edges", "markers"};

// An array of the stream: absent (empty) or exactly `expected` elements.
template <class T>
bool get(In& in, std::vector<T>& v, std::size_t expected) {
  return in.vec(v) && (v.empty() || v.size() == expected);
}

// Each element has a type: 0 has no colour, 1 takes three values, 2 takes a single index. The
// values are packed without gaps, so types 1, 0, 2, 1 need exactly 3 + 0 + 1 + 3 = 7 of them.
bool get_colors(In& in, TK_Subitem_Data::Colors& c, std::size_t n) {
  if (!get(in, c.types, n) || !in.vec(c.values)) return false;
  std::size_t want = 0;
  for (char t : c.types) {
    // Other types are refused, as the number of values they take would be unknown and apply_colors
    // could not step over them.
    if (t < 0 || t > 2) return false;
    want += t == 1 ? 3 : t == 2 ? 1 : 0;
  }
  return c.values.size() == want;
}

// Fills types with one entry per element and appends the values in the packed form that get_colors
// checks. It expects c.values to be empty on entry, which Collect ensures by its Reset.
void show_colors(long key, int target, int n, TK_Subitem_Data::Colors& c) {
  c.types.assign(static_cast<std::size_t>(n), 0);
  if (target < 0)
    ZC_MShow_Face_Color_Types(key, 0, n, c.types.data());
  else
    ZC_MShow_Vertex_Color_Types(key, kTargets[target], 0, n, c.types.data());
  bool any = false;
  for (char t : c.types) any |= t != 0;
  // Without a single colour both arrays stay empty, which Empty() takes as nothing to write.
  if (!any) {
    c.types.clear();
    return;
  }
  // The show calls answer by element number, so these buffers have room for every element,
  // coloured or not; the loop below keeps just the values that the types call for.
  std::vector<float> rgb(3 * static_cast<std::size_t>(n)), index(static_cast<std::size_t>(n));
  if (target < 0) {
    ZC_MShow_Face_Colors_By_Value(key, 0, n, rgb.data());
  } else {
    ZC_MShow_Vertex_Colors_By_Value(key, kTargets[target], 0, n, rgb.data());
    ZC_MShow_Vertex_Colors_By_FInd(key, kTargets[target], 0, n, index.data());
  }
  // Types 1, 0, 2 give rgb[0] to rgb[2] followed by index[2], four values in all.
  for (std::size_t i = 0; i < c.types.size(); ++i) {
    if (c.types[i] == 1) c.values.insert(c.values.end(), &rgb[3 * i], &rgb[3 * i] + 3);
    if (c.types[i] == 2) c.values.push_back(index[i]);
  }
}

// Runs of elements of one colour type, each set with one call.
void apply_colors(long key, int target, const TK_Subitem_Data::Colors& c) {
  // Two positions move separately: i counts elements, at counts packed values. For types 1, 1, 0,
  // 2 the runs start at elements 0, 2 and 3, and their values at 0, 6 and 6.
  std::size_t at = 0, i = 0, n = c.types.size();
  while (i < n) {
    char t = c.types[i];
    std::size_t j = i;
    while (j < n && c.types[j] == t) ++j;
    int first = static_cast<int>(i), count = static_cast<int>(j - i);
    const float* v = c.values.data() + at;
    if (t == 1 && target < 0) ZC_MSet_Face_Colors_By_Value(key, "faces", first, "rgb", count, v);
    if (t == 1 && target >= 0) ZC_MSet_Vertex_Colors_By_Value(key, kTargets[target], first, "rgb", count, v);
    if (t == 2 && target >= 0) ZC_MSet_Vertex_Colors_By_FIndex(key, kTargets[target], first, count, v);
    // The position moves on whether or not a call was made for the run, so that the next run finds
    // its own values.
    at += static_cast<std::size_t>(t == 1 ? 3 : t == 2 ? 1 : 0) * (j - i);
    i = j;
  }
}

// A negative entry marks an element with no visibility of its own. One entry that is set keeps the
// whole array, since positions are element numbers; with none set, the array is dropped.
std::vector<char> shown_or_empty(std::vector<char> v) {
  for (char c : v)
    if (c >= 0) return v;
  return {};
}

// Collect uses this to drop arrays of normals in which no element has one set.
bool any_nonzero(const std::vector<float>& v) {
  for (float f : v)
    if (f != 0.f) return true;
  return false;
}

// An all-zero normal stands for one that was not set, so the comparison is exact, without a
// tolerance.
bool zero3(const float* n) { return n[0] == 0.f && n[1] == 0.f && n[2] == 0.f; }

// Elements whose visibility was set, with one call.
template <class F>
void apply_visibility(const std::vector<char>& v, F set) {
  // The two lists run in parallel: settings -1, 1, -1, 0 give elements 1 and 3 with settings 1 and
  // 0. With nothing set, the call is not made.
  std::vector<int> which;
  std::vector<char> settings;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] >= 0) {
      which.push_back(static_cast<int>(i));
      settings.push_back(v[i]);
    }
  if (!which.empty()) set(static_cast<int>(which.size()), which.data(), settings.data());
}

bool is_mesh(long key) { return key_type(key) == "mesh"; }

TK_Status no_item(BStreamFileToolkit& tk, const char* what) {
  return tk.Error((std::string(what) + " of no shell or mesh").c_str());
}

// Opens a sub-item of the open geometry for as long as it lives.
class SubScope {
 public:
  // The kinds are the letters the record stores. Only an edge uses b, its second vertex; for the
  // others it is ignored.
  SubScope(char kind, int a, int b) : m_kind(kind) {
    switch (kind) {
      case 'f': ZC_Open_Face(a); break;
      case 'v': ZC_Open_Vertex(a); break;
      case 'e': ZC_Open_Edge(a, b); break;
      default: ZC_Open_Region(a); break;
    }
  }
  // Closing has to match the kind that was opened, which is why the kind is kept.
  ~SubScope() {
    switch (m_kind) {
      case 'f': ZC_Close_Face(); break;
      case 'v': ZC_Close_Vertex(); break;
      case 'e': ZC_Close_Edge(); break;
      default: ZC_Close_Region(); break;
    }
  }
  // A copy would close the same sub-item a second time.
  SubScope(const SubScope&) = delete;
  SubScope& operator=(const SubScope&) = delete;

 private:
  char m_kind;
};

}  // namespace

// ---- user indices ----

TK_Status TK_User_Index::Interpret(BStreamFileToolkit&, long key, int) {
  // The show calls below take no key: they ask the open item, so the scope must stay open until
  // they are done.
  ItemScope item(key);
  m_indices.clear();
  int count = 0;
  ZC_Show_User_Index_Count(&count);
  // The list was cleared above, so an item without indices leaves it empty.
  if (count <= 0) return TK_Normal;
  std::vector<long> indices(static_cast<std::size_t>(count)), values(static_cast<std::size_t>(count));
  ZC_Show_User_Indices(&count, indices.data(), values.data());
  for (int i = 0; i < count; ++i) m_indices.emplace_back(indices[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]);
  return TK_Normal;
}
TK_Status TK_User_Index::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE({
    o.u32(static_cast<std::uint32_t>(m_indices.size()));
    for (const auto& [index, value] : m_indices) {
      // Written as 64 bits because the width of long differs between platforms. A pair takes 16
      // bytes, the figure Read passes to its count check.
      o.i64(index);
      o.i64(value);
    }
  });
}
TK_Status TK_User_Index::Read(BStreamFileToolkit& tk) {
  ZSF_READ("user index", {
    std::uint32_t count = 0;
    in.count(count, 16);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
      // The index is read in a statement of its own: C++ does not fix the order in which function
      // arguments are evaluated, so two reads in one call could swap index and value.
      long long index = in.i64();
      m_indices.emplace_back(index, in.i64());
    }
  });
}
TK_Status TK_User_Index::Execute(BStreamFileToolkit& tk) {
  // The target has to stay in scope during the loop, as ZC_Set_User_Index is given no key.
  AttributeTarget target(tk);
  if (!target.ok()) return tk.Error("the object user indices belong to is gone");
  for (const auto& [index, value] : m_indices) ZC_Set_User_Index(static_cast<long>(index), static_cast<long>(value));
  return TK_Normal;
}
void TK_User_Index::Reset() {
  BBaseOpcodeHandler::Reset();
  m_indices.clear();
}

// ---- per-element data ----

bool TK_Subitem_Data::Empty() const {
  // The point and face counts and the parameter width are not looked at: by themselves they carry
  // nothing worth a record. Planning relies on this to leave the record out.
  for (const Colors& c : m_vertex_colors)
    if (!c.types.empty()) return false;
  return m_face_colors.types.empty() && m_vertex_visibility.empty() && m_face_visibility.empty() &&
         m_face_normals.empty() && m_vertex_normals.empty() && m_parameters.empty() && m_face_regions.empty() &&
         m_edges.empty() && m_subs.empty();
}

TK_Status TK_Subitem_Data::Interpret(BStreamFileToolkit& tk, long key, int) {
  return Collect(key) ? TK_Normal : tk.Error("shell size");
}

// Reads what was set on the elements of a shell or mesh, dropping arrays in which nothing is set.
// It needs no toolkit, so planning can call it too. False means the graphics system gave a
// negative count.
bool TK_Subitem_Data::Collect(long key) {
  Reset();
  int np = 0, fl = 0, nf = 0;
  ZC_Show_Shell_Size(key, &np, &fl);
  ZC_Show_Shell_Face_Count(key, &nf);
  if (np < 0 || nf < 0) return false;
  // Kept so that Execute can tell whether the shell it is given has the same numbers of points and
  // faces.
  m_points = static_cast<std::uint32_t>(np);
  m_faces = static_cast<std::uint32_t>(nf);
  for (int t = 0; t < 3; ++t) show_colors(key, t, np, m_vertex_colors[t]);
  show_colors(key, -1, nf, m_face_colors);
  m_vertex_visibility.resize(static_cast<std::size_t>(np));
  ZC_MShow_Vertex_Visibilities(key, 0, np, m_vertex_visibility.data());
  // Tested only after the show call has filled the array, which until then holds zeros and would
  // count as set.
  m_vertex_visibility = shown_or_empty(std::move(m_vertex_visibility));
  m_face_visibility.resize(static_cast<std::size_t>(nf));
  ZC_MShow_Face_Visibilities(key, 0, nf, m_face_visibility.data());
  m_face_visibility = shown_or_empty(std::move(m_face_visibility));
  m_face_normals.resize(3 * static_cast<std::size_t>(nf));
  ZC_MShow_Face_Normals(key, 0, nf, m_face_normals.data());
  if (!any_nonzero(m_face_normals)) m_face_normals.clear();
  // Regions all 0 are none; the range says so without a copy of them.
  int lowest = 0, highest = 0;
  ZC_Show_Region_Range(key, &lowest, &highest);
  if (lowest != 0 || highest != 0) {
    m_face_regions.resize(static_cast<std::size_t>(nf));
    ZC_MShow_Face_Regions(key, 0, nf, m_face_regions.data());
  }
  if (is_mesh(key)) {  // a shell's own record carries these
    m_vertex_normals.resize(3 * static_cast<std::size_t>(np));
    ZC_MShow_Vertex_Normals(key, 0, np, m_vertex_normals.data());
    if (!any_nonzero(m_vertex_normals)) m_vertex_normals.clear();
    int count = 0, width = 0;
    ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
    // Parameters are taken only if there is a set for every vertex, because the record stores them
    // without vertex numbers. With 8 vertices and a width of 2 that makes 16 floats.
    if (count == np && np > 0 && width > 0) {
      m_parameter_width = width;
      m_parameters.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(np));
      ZC_MShow_Vertex_Parameters(key, 0, np, &width, m_parameters.data());
    }
  }
  int edges = 0;
  // Asked twice: with null arrays for the number of edges, then with arrays of that length to be
  // filled.
  ZC_MShow_Edge_Visibilities(key, &edges, nullptr, nullptr, nullptr);
  if (edges > 0) {
    std::vector<int> a(static_cast<std::size_t>(edges)), b(a.size());
    std::vector<char> on(a.size());
    ZC_MShow_Edge_Visibilities(key, &edges, a.data(), b.data(), on.data());
    for (std::size_t i = 0; i < a.size(); ++i) m_edges.push_back(Edge{a[i], b[i], on[i]});
  }
  int subs = 0;
  ZC_Show_Subitem_Attributes(key, &subs, nullptr, nullptr, nullptr);
  if (subs > 0) {
    std::vector<char> kinds(static_cast<std::size_t>(subs));
    std::vector<int> a(kinds.size()), b(kinds.size());
    ZC_Show_Subitem_Attributes(key, &subs, kinds.data(), a.data(), b.data());
    // The item is opened once, after the list has been fetched by key. Each pass then opens one
    // sub-item in it and closes it again before the next, so the show calls see that sub-item's
    // settings.
    ItemScope item(key);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      SubScope sub(kinds[i], a[i], b[i]);
      char color[kTextSize] = "", visibility[kTextSize] = "";
      ZC_Show_Color(color);
      ZC_Show_Visibility(visibility);
      m_subs.push_back(Sub{kinds[i], a[i], b[i], color, visibility});
    }
  }
  return true;
}

TK_Status TK_Subitem_Data::Write(BStreamFileToolkit& tk) {
  // The point and face counts lead because Read measures the arrays against them. The parameter
  // width is written even when there are no parameters, as Read expects its byte there regardless.
  ZSF_WRITE({
    o.u32(m_points);
    o.u32(m_faces);
    for (const Colors& c : m_vertex_colors) {
      o.vec(c.types);
      o.vec(c.values);
    }
    o.vec(m_face_colors.types);
    o.vec(m_face_colors.values);
    o.vec(m_vertex_visibility);
    o.vec(m_face_visibility);
    o.vec(m_face_normals);
    o.vec(m_vertex_normals);
    o.u8(static_cast<unsigned>(m_parameter_width));
    o.vec(m_parameters);
    o.vec(m_face_regions);
    o.u32(static_cast<std::uint32_t>(m_edges.size()));
    for (const Edge& e : m_edges) {
      // An edge takes 4 + 4 + 1 = 9 bytes, the figure Read gives to its count check; a changed
      // layout has to change both.
      o.i32(e.a);
      o.i32(e.b);
      o.u8(static_cast<unsigned char>(e.on));
    }
    o.u32(static_cast<std::uint32_t>(m_subs.size()));
    for (const Sub& s : m_subs) {
      o.u8(static_cast<unsigned char>(s.kind));
      o.i32(s.a);
      o.i32(s.b);
      o.str(s.color);
      o.str(s.visibility);
    }
  });
}

TK_Status TK_Subitem_Data::Read(BStreamFileToolkit& tk) {
  // Once ok is false, the && chains and loops read no further arrays or entries, and the failure
  // is reported once at the end. With 8 points, vertex normals must hold 0 or 24 floats, and
  // parameters of width 2 must hold 0 or 16. A width of 0 is accepted only without parameters.
  ZSF_READ("per-element data", {
    m_points = in.u32();
    m_faces = in.u32();
    std::size_t np = m_points, nf = m_faces;
    bool ok = in.ok();
    for (Colors& c : m_vertex_colors) ok = ok && get_colors(in, c, np);
    ok = ok && get_colors(in, m_face_colors, nf) && get(in, m_vertex_visibility, np) &&
         get(in, m_face_visibility, nf) && get(in, m_face_normals, 3 * nf) && get(in, m_vertex_normals, 3 * np);
    m_parameter_width = static_cast<int>(in.u8());
    ok = ok && in.ok() && m_parameter_width <= 3 && get(in, m_parameters, np * static_cast<std::size_t>(m_parameter_width)) &&
         (m_parameters.empty() || m_parameter_width > 0) && get(in, m_face_regions, nf);
    std::uint32_t count = 0;
    ok = ok && in.count(count, 9);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
      // Elements of a braced list are evaluated from left to right, so the three reads happen in
      // the order Write used. Parentheses would not promise that.
      Edge e{in.i32(), in.i32(), static_cast<char>(in.u8())};
      // Both ends are vertex numbers: with 8 points, 0 to 7 are accepted.
      ok = in.ok() && e.a >= 0 && e.b >= 0 && static_cast<std::size_t>(e.a) < np && static_cast<std::size_t>(e.b) < np;
      // A bad edge is still appended, but the loop then ends and the reader is set to failed, so
      // the record does not count as read.
      m_edges.push_back(e);
    }
    ok = ok && in.count(count, 17);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
      Sub s{static_cast<char>(in.u8()), in.i32(), in.i32(), std::string(), std::string()};
      in.str(s.color);
      in.str(s.visibility);
      // Faces are limited by the face count, vertices and edge starts by the point count. Regions
      // have no limit here, because the record does not store how many there are.
      std::size_t limit = s.kind == 'f' ? nf : s.kind == 'r' ? SIZE_MAX : np;
      ok = in.ok() && (s.kind == 'f' || s.kind == 'v' || s.kind == 'e' || s.kind == 'r') &&
           (s.kind == 'r' || (s.a >= 0 && static_cast<std::size_t>(s.a) < limit)) &&
           (s.kind != 'e' || (s.b >= 0 && static_cast<std::size_t>(s.b) < np));
      m_subs.push_back(std::move(s));
    }
    if (!ok) in.fail();
  });
}

TK_Status TK_Subitem_Data::Execute(BStreamFileToolkit& tk) {
  // A key of -1 means there is no target, so its type is not asked for and the empty type fails
  // the test below.
  long key = tk.AttributeTarget();
  std::string type = key == -1 ? std::string() : key_type(key);
  if (type != "shell" && type != "mesh") return no_item(tk, "per-element data");
  int np = 0, fl = 0, nf = 0;
  ZC_Show_Shell_Size(key, &np, &fl);
  ZC_Show_Shell_Face_Count(key, &nf);
  // The data go by element number. Set on a shell with other counts, they would land on the wrong
  // elements or on ones that do not exist.
  if (static_cast<std::uint32_t>(np) != m_points || static_cast<std::uint32_t>(nf) != m_faces)
    return tk.Error("per-element data do not fit their shell");
  for (int t = 0; t < 3; ++t) apply_colors(key, t, m_vertex_colors[t]);
  apply_colors(key, -1, m_face_colors);
  // The lambda adds the key and picks the call, so vertices and faces can share the gathering of
  // set elements.
  apply_visibility(m_vertex_visibility, [&](int n, const int* w, const char* s) { ZC_MSet_Specific_Vertex_Vis(key, n, w, s); });
  apply_visibility(m_face_visibility, [&](int n, const int* w, const char* s) { ZC_MSet_Specific_Face_Vis(key, n, w, s); });
  if (!m_face_regions.empty()) ZC_MSet_Face_Regions(key, 0, nf, m_face_regions.data());
  if (!m_vertex_normals.empty()) zsf_set_vertex_normals(key, np, m_vertex_normals.data());
  if (!m_parameters.empty()) ZC_MSet_Vertex_Parameters(key, 0, np, m_parameter_width, m_parameters.data());
  // The call wants three parallel arrays, while the record keeps one struct per edge.
  if (!m_edges.empty()) {
    std::vector<int> a, b;
    std::vector<char> on;
    for (const Edge& e : m_edges) {
      a.push_back(e.a);
      b.push_back(e.b);
      on.push_back(e.on);
    }
    ZC_MSet_Specific_Edge_Vis(key, static_cast<int>(a.size()), a.data(), b.data(), on.data());
  }
  // What follows is set on opened sub-items instead of by key, so the item is opened only if there
  // is something of that sort.
  if (m_face_normals.empty() && m_subs.empty()) return TK_Normal;
  ItemScope item(key);
  for (int f = 0; f < nf && !m_face_normals.empty(); ++f) {
    const float* n = &m_face_normals[3 * static_cast<std::size_t>(f)];
    // A zero normal means that this face had none, so the face is left as it is.
    if (zero3(n)) continue;
    SubScope face('f', f, 0);
    ZC_Set_Normal(n[0], n[1], n[2]);
  }
  // An empty text stands for a setting the sub-item did not have, and is skipped instead of being
  // applied.
  for (const Sub& s : m_subs) {
    SubScope sub(s.kind, s.a, s.b);
    if (!s.color.empty()) ZC_Set_Color(s.color.c_str());
    if (!s.visibility.empty()) ZC_Set_Visibility(s.visibility.c_str());
  }
  return TK_Normal;
}

void TK_Subitem_Data::Reset() {
  BBaseOpcodeHandler::Reset();
  m_points = m_faces = 0;
  for (Colors& c : m_vertex_colors) c = Colors();
  m_face_colors = Colors();
  m_vertex_visibility.clear();
  m_face_visibility.clear();
  m_face_normals.clear();
  m_vertex_normals.clear();
  m_parameter_width = 0;
  m_parameters.clear();
  m_face_regions.clear();
  m_edges.clear();
  m_subs.clear();
}

// ---- levels of detail ----

TK_Status TK_Shell_LOD::Interpret(BStreamFileToolkit&, long key, int variant) {
  // The same handler may have held another level; without the reset its shells would be added to
  // those of this one. The variant is the level number that planning put into the step.
  Reset();
  m_level = variant;
  ItemScope item(key);
  ZC_Open_LOD(variant);
  ZC_Begin_Contents_Search(".", "everything");
  char type[kTextSize];
  ZC_KEY found = -1;
  // Keys are only gathered during the search; the shells are read after both the search and the
  // level have been closed.
  std::vector<long> shells;
  while (ZC_Find_Contents(type, &found)) {
    // Other contents are reported and skipped, so the shells of the level are still written.
    if (key_type(found) == "shell") shells.push_back(found);
    else zsf_report_error((key_type(found) + " in a level of detail cannot be written; left out").c_str(), 1);
  }
  ZC_End_Contents_Search();
  ZC_Close_LOD();
  for (long s : shells) {
    // The sizes are needed first, since ZC_Show_Shell fills buffers already made to fit: three
    // floats per point and fl integers of face list.
    int np = 0, fl = 0;
    ZC_Show_Shell_Size(s, &np, &fl);
    Shell shell{std::vector<float>(3 * static_cast<std::size_t>(np)), std::vector<int>(static_cast<std::size_t>(fl))};
    ZC_Show_Shell(s, &np, shell.points.data(), &fl, shell.faces.data());
    m_shells.push_back(std::move(shell));
  }
  return TK_Normal;
}

TK_Status TK_Shell_LOD::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE({
    o.i32(m_level);
    o.u32(static_cast<std::uint32_t>(m_shells.size()));
    for (const Shell& s : m_shells) {
      o.vec(s.points);
      o.vec(s.faces);
    }
  });
}

TK_Status TK_Shell_LOD::Read(BStreamFileToolkit& tk) {
  // Coordinates must come in threes, so 24 floats are 8 points. The face list is taken as it
  // stands, because its check is left to the insert in Execute.
  ZSF_READ("level of detail", {
    m_level = in.i32();
    std::uint32_t count = 0;
    if (!in.count(count, 8) || m_level < 0) return tk.Error("bad level of detail");
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
      Shell s;
      if (!in.vec(s.points) || s.points.size() % 3 != 0 || !in.vec(s.faces)) return tk.Error("bad shell of a level of detail");
      m_shells.push_back(std::move(s));
    }
  });
}

TK_Status TK_Shell_LOD::Execute(BStreamFileToolkit& tk) {
  long key = tk.AttributeTarget();
  // Only shells are accepted here, while per-element data also go onto meshes.
  if (key == -1 || key_type(key) != "shell") return no_item(tk, "level of detail");
  ItemScope item(key);
  // The level is opened before the flush, so that it is the contents of this level that are
  // removed.
  ZC_Open_LOD(m_level);
  // Whatever an earlier read put here gives way to the stream's shells.
  ZC_Flush_Contents(".", "everything");
  TK_Status status = TK_Normal;
  for (const Shell& s : m_shells) {
    // The graphics system's face-list check decides; a refused shell fails the record.
    long k = ZC_Insert_Shell(static_cast<int>(s.points.size() / 3), s.points.data(), static_cast<int>(s.faces.size()),
                             s.faces.data());
    // A refused shell does not end the loop: the others are still inserted, and the level is
    // closed before the error is returned.
    if (k == -1) status = TK_Error;
  }
  ZC_Close_LOD();
  return status == TK_Normal ? TK_Normal : tk.Error("shell of a level of detail could not be created");
}

void TK_Shell_LOD::Reset() {
  BBaseOpcodeHandler::Reset();
  m_level = 0;
  m_shells.clear();
}

// Unset normals read back as zero, which no set call accepts: only runs of set ones are applied.
void zsf_set_vertex_normals(long key, int count, const float* normals) {
  auto set = [&](int i) { return !zero3(normals + 3 * static_cast<std::size_t>(i)); };
  // The loop header has no step because both paths advance v themselves: by one over an unset
  // normal, or to the end of a run. With normals set on vertices 1, 2 and 4 of 5, the calls cover
  // 2 from vertex 1 and 1 from vertex 4.
  for (int v = 0; v < count;) {
    if (!set(v)) {
      ++v;
      continue;
    }
    int end = v;
    while (end < count && set(end)) ++end;
    ZC_MSet_Vertex_Normals(key, v, end - v, normals + 3 * static_cast<std::size_t>(v));
    v = end;
  }
}

// ---- planning ----

bool zsf_plan_item_data(std::vector<ZTK_Walker::Step>& out, long key) {
  // A step holds the key and variant but no data; Interpret fetches the data from the key later.
  auto add = [&](unsigned char op, int variant) {
    out.push_back(ZTK_Walker::Step{ZTK_Walker::Record, op, false, false, variant, key, std::string(), -1, 0});
  };
  bool any = false;
  int count = 0;
  {
    // The braces close the item again before the key is used by the calls further down.
    ItemScope item(key);
    ZC_Show_User_Index_Count(&count);
  }
  if (count > 0) {
    add(TKE_User_Index, 0);
    any = true;
  }
  std::string type = key_type(key);
  if (type != "shell" && type != "mesh") return any;
  // Collected only to learn whether there is something to write, then discarded. Interpret
  // collects it again for the record itself.
  TK_Subitem_Data data;
  if (data.Collect(key) && !data.Empty()) {
    add(TKE_Subitem_Data, 0);
    any = true;
  }
  if (type == "shell") {
    int levels = 0;
    // The first call yields the number of levels, the second their numbers. A result of zero or
    // less leaves the list empty, so no step is added.
    ZC_Show_LOD_Levels(key, &levels, nullptr);
    std::vector<int> level(static_cast<std::size_t>(levels > 0 ? levels : 0));
    if (levels > 0) ZC_Show_LOD_Levels(key, &levels, level.data());
    // One record per level, with the level number as its variant: levels 1 and 3 give two steps
    // with variants 1 and 3.
    for (int l : level) add(TKE_Shell_LOD, l);
    any |= levels > 0;
  }
  // True if at least one step was added to out.
  return any;
}
