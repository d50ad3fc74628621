// Execute (create from the stream) and Interpret (read back for writing) of the segment and geometry
// records, through the graphics system's calls.
#include "attributes.h"
#include "gfx.h"
#include "walker.h"
#include "zelvar/zcx.h"

#include <cmath>
#include <cstring>
#include <strings.h>

using namespace zsf;

namespace {
// Gives the functions below one shared way to end, with the same message, when ContextScope
// reports that it could not be opened.
TK_Status no_context(BStreamFileToolkit& tk) { return tk.Error("the segment a record belongs to was deleted"); }

// Declares a local named context_ that lives to the end of the enclosing block, so the calls after
// it run inside the context. It can return from the calling function, and it expands to two
// statements, so it needs a block of its own and can stand only once in a scope.
#define ZSF_IN_CONTEXT(tk)        \
  ContextScope context_(tk);      \
  if (!context_.ok()) return no_context(tk)
}  // namespace

// ---- segments ----

TK_Status ZTK_Open_Segment::Interpret(BStreamFileToolkit& tk, long key, const char* name) {
  // Callers that already hold the name use this overload directly. A null name is stored as the
  // empty string, which Execute turns into an anonymous segment.
  interpreted(tk, *this, key);
  m_name = name ? name : "";
  return TK_Normal;
}

// Looks the name up from the key, then leaves the rest to the overload above, so both routes fill
// the record in the same way.
TK_Status ZTK_Open_Segment::Interpret(BStreamFileToolkit& tk, long key, int) {
  char name[kTextSize] = "";
  ZCX_Show_Segment_Name(key, name);  // a deep segment's path does not fit a text
  return Interpret(tk, key, name);
}

// The name decides how the segment comes about: a leading '/' goes through resolve_target, other
// text must pass name_component, and an empty name makes a new segment. The key is pushed last, so
// a failure on the way leaves the segment stack as it was; TK_Close_Segment pops it again.
TK_Status ZTK_Open_Segment::Execute(BStreamFileToolkit& tk) {
  // Tested before anything is created: with a depth of 256 already reached, the next open record
  // is refused.
  if (tk.SegmentDepth() >= 256) return tk.Error("segments nested too deep in stream");
  long key = -1;
  if (!m_name.empty() && m_name[0] == '/') {
    key = resolve_target(tk, m_name, true);  // an outside target, written with its subtree
    if (key == -1) return TK_Error;
  } else {
    // Stays empty for an empty name, which skips the name_component check and reaches
    // ZC_Create_Segment as "".
    std::string component;
    if (!m_name.empty() && !name_component(m_name, component)) return tk.Error("bad segment name in stream");
    ZSF_IN_CONTEXT(tk);
    key = ZC_Create_Segment(component.c_str());  // "" makes a new anonymous segment
  }
  if (key == -1) return tk.Error("segment could not be created from the stream");
  // The renumbering, m_key, the recorded key and the pushed segment must all use the same key.
  // Where the lookup gives -1, the key just obtained serves.
  long original = ZC_Show_Original_Key(key);
  if (original == -1) original = key;
  // A negative m_renumbered_key means that no renumbering is wanted. The context is opened anew
  // here, since the one used for creating the segment ended with its block and the '/' branch
  // opened none.
  if (m_renumbered_key >= 0) {
    ZSF_IN_CONTEXT(tk);
    zsf::renumber(original, m_renumbered_key, m_renumber_scope);
  }
  m_key = original;
  // The key recorded is the one found above, not m_renumbered_key.
  tk.RecordKey(original);
  tk.PushSegment(original);
  return TK_Normal;
}

// Needs no context, as it only takes the top entry off the stack that ZTK_Open_Segment::Execute
// pushes to. A close record without a matching open one is reported as an error.
TK_Status TK_Close_Segment::Execute(BStreamFileToolkit& tk) {
  if (!tk.PopSegment()) return tk.Error("close segment without an open segment");
  return TK_Normal;
}

// ---- includes and styles ----

TK_Status ZTK_Referenced_Segment::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char path[kTextSize] = "";
  char condition[kTextSize] = "";
  // The opcode tells a style from an include. An include has no condition to report, so the buffer
  // stays empty and m_condition ends up empty with it.
  long targetKey = m_opcode == TKE_Style_Segment ? ZC_Show_Conditional_Style(key, path, condition)
                                                 : ZC_Show_Include_Segment(key, path);
  m_condition = condition;

  // The target is kept as a path, not as a key; Execute turns that path back into a key with
  // resolve_target.
  if (!target_path(tk, targetKey, path, m_path)) return TK_Error;
  return TK_Normal;
}

TK_Status ZTK_Referenced_Segment::Execute(BStreamFileToolkit& tk) {
  // Resolved before the context is opened, so a target that cannot be found ends the record with
  // nothing inserted.
  long target = resolve_target(tk, m_path, true);
  if (target == -1) return TK_Error;
  ZSF_IN_CONTEXT(tk);
  long key;
  // An empty condition selects the unconditional call, the counterpart of the empty buffer in
  // Interpret.
  if (m_opcode == TKE_Style_Segment)
    key = m_condition.empty() ? ZC_Style_Segment_By_Key(target) : ZC_Conditional_Style_By_Key(target, m_condition.c_str());
  else
    key = ZC_Include_Segment_By_Key(target);
  return created(tk, *this, key, m_opcode == TKE_Style_Segment ? "style" : "include");
}

// ---- shell and mesh ----

TK_Status ZTK_Shell::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int np = 0, fl = 0;
  // fl is the length of the face list in ints, not a number of faces.
  ZC_Show_Shell_Size(key, &np, &fl);
  if (np < 0 || fl < 0) return tk.Error("shell size");
  m_point_count = np;
  // Three floats per point: 8 points need 24. The widening to size_t comes before the
  // multiplication, so the product is not computed in int.
  m_points.resize(3 * static_cast<std::size_t>(np));
  m_faces.resize(static_cast<std::size_t>(fl));
  ZC_Show_Shell(key, &np, m_points.data(), &fl, m_faces.data());
  int count = 0, width = 0;
  ZC_MShow_Vertex_Parameter_Size(key, &count, &width);
  // Parameters are taken only when they cover all points and have 2 or 3 values each. For 8 points
  // of width 2 the array gets 16 floats; with any other count or width the record carries none.
  if (count == np && np > 0 && (width == 2 || width == 3)) {
    m_parameter_width = width;
    m_parameters.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(np));
    ZC_MShow_Vertex_Parameters(key, 0, np, &width, m_parameters.data());
  }
  // Normals are asked for only when the shell reports some, so a shell without them does not gain
  // an array of them in the stream.
  if (np > 0 && ZC_Show_Existence_By_Key(key, "vertex normals") > 0) {
    m_normals.resize(3 * static_cast<std::size_t>(np));
    ZC_MShow_Vertex_Normals(key, 0, np, m_normals.data());
  }
  return TK_Normal;
}

// Inserts the bare shell first, because the per-vertex and per-face calls address it by the key
// this returns. Optional arrays that are empty are skipped, which leaves those properties unset.
TK_Status ZTK_Shell::Execute(BStreamFileToolkit& tk) {
  // Surplus floats are tolerated, missing ones are not: the insert call gets just the count and a
  // pointer, so it cannot notice a short array itself.
  if (m_point_count < 0 || m_points.size() < 3 * static_cast<std::size_t>(m_point_count))
    return tk.Error("shell point count disagrees with its points");
  ZSF_IN_CONTEXT(tk);
  long key = ZC_Insert_Shell(m_point_count, m_points.data(), static_cast<int>(m_faces.size()), m_faces.data());
  if (key != -1 && m_point_count > 0) {
    // Goes through the helper that passes over normals of 0, 0, 0, so vertices without a normal of
    // their own stay unset.
    if (!m_normals.empty()) zsf_set_vertex_normals(key, m_point_count, m_normals.data());
    if (!m_parameters.empty())
      ZC_MSet_Vertex_Parameters(key, 0, m_point_count, m_parameter_width, m_parameters.data());
    // Colours by value take three floats per vertex, whereas the colour indices below take one.
    // Both go to "faces", and the indices are set second if a record has both.
    if (!m_vertex_colors.empty())
      ZC_MSet_Vertex_Colors_By_Value(key, "faces", 0, "rgb", m_point_count, m_vertex_colors.data());
    if (!m_vertex_findices.empty())
      ZC_MSet_Vertex_Colors_By_FIndex(key, "faces", 0, m_point_count, m_vertex_findices.data());
    if (!m_vertex_visibility.empty()) ZC_MSet_Vertex_Visibilities(key, 0, m_point_count, m_vertex_visibility.data());
  }
  // The number of faces comes from the region array itself, with one region per face.
  int faces = static_cast<int>(m_face_regions.size());
  if (key != -1 && faces > 0) ZC_MSet_Face_Regions(key, 0, faces, m_face_regions.data());
  // Three floats per face, so 18 values colour the first 6 faces.
  if (key != -1 && !m_face_colors.empty())
    ZC_MSet_Face_Colors_By_Value(key, "faces", 0, "rgb", static_cast<int>(m_face_colors.size() / 3),
                                 m_face_colors.data());
  return created(tk, *this, key, "shell");
}

// The points form one array of rows times columns entries, filled by a second call once the size
// is known.
TK_Status ZTK_Mesh::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  ZC_Show_Mesh_Size(key, &m_rows, &m_columns);
  if (m_rows < 0 || m_columns < 0) return tk.Error("mesh size");
  m_points.resize(3 * static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns));
  ZC_Show_Mesh(key, &m_rows, &m_columns, m_points.data());
  return TK_Normal;
}

// Same order as for a shell: check the point array, insert, then set the optional vertex data
// through the new key. A mesh of 4 rows and 5 columns has 20 points and so needs at least 60
// floats.
TK_Status ZTK_Mesh::Execute(BStreamFileToolkit& tk) {
  if (m_rows < 0 || m_columns < 0 ||
      m_points.size() < 3 * static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns))
    return tk.Error("mesh size disagrees with its points");
  ZSF_IN_CONTEXT(tk);
  long key = ZC_Insert_Mesh(m_rows, m_columns, m_points.data());
  // The vertex calls below take one count for the whole grid, not rows and columns.
  int np = m_rows * m_columns;
  if (key != -1 && !m_normals.empty()) ZC_MSet_Vertex_Normals(key, 0, np, m_normals.data());
  if (key != -1 && !m_vertex_colors.empty())
    ZC_MSet_Vertex_Colors_By_Value(key, "faces", 0, "rgb", np, m_vertex_colors.data());
  if (key != -1 && !m_vertex_findices.empty())
    ZC_MSet_Vertex_Colors_By_FIndex(key, "faces", 0, np, m_vertex_findices.data());
  return created(tk, *this, key, "mesh");
}

// ---- polylines, polygons, lines, markers, lights ----

TK_Status ZTK_Polypoint::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int n = 0;
  if (m_opcode == TKE_Polygon)
    ZC_Show_Polygon_Count(key, &n);
  else
    ZC_Show_Polyline_Count(key, &n);
  if (n < 0) return tk.Error("point count");
  m_count = n;
  m_points.resize(3 * static_cast<std::size_t>(n));
  if (m_opcode == TKE_Polygon) {
    ZC_Show_Polygon(key, &n, m_points.data());
  } else {
    ZC_Show_Polyline(key, &n, m_points.data());
    int hidden = 0;
    // One call yields both facts: its result says whether the polyline is the current ink, and
    // hidden receives the number of points rolled back at its end.
    m_ink = ZC_Show_Polyline_Ink(key, &hidden) ? 1 : 0;
    m_hidden = static_cast<unsigned int>(hidden);
  }
  return TK_Normal;
}

// Builds polygons and ordinary polylines in one call, but a polyline with ink state point by
// point, since its hidden tail is restored by a rollback.
TK_Status ZTK_Polypoint::Execute(BStreamFileToolkit& tk) {
  if (m_count < 0 || m_points.size() < 3 * static_cast<std::size_t>(m_count))
    return tk.Error("point count disagrees with the points");
  // A rollback may hide all points but not more: with 10 points, 10 is accepted and 11 refused.
  if (m_hidden > static_cast<unsigned int>(m_count)) return tk.Error("ink rollback beyond the points");
  ZSF_IN_CONTEXT(tk);
  if (m_opcode == TKE_Polyline && (m_ink || m_hidden) && m_count > 0) {
    // Made again as ink, so that the rollback hides the same tail and the current one stays current;
    // points are checked first, as ink cannot refuse them whole.
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(m_count); ++i)
      if (!std::isfinite(m_points[i])) return tk.Error("ink point is not a finite number");
    // Ends any ink already under way, so that the first point starts a new polyline and does not
    // lengthen an earlier one.
    ZC_Restart_Ink();
    long key = -1;
    // The test for i == 0 lets the first point in while key is still -1; after that, a failed
    // insert stops the loop and its -1 reaches created().
    for (int i = 0; i < m_count && (i == 0 || key != -1); ++i) {
      const float* p = m_points.data() + 3 * static_cast<std::size_t>(i);
      key = ZC_Insert_Ink(p[0], p[1], p[2]);
    }
    // Has to follow the loop, since it counts back from the last point: with 10 points and
    // m_hidden 3, the last three are hidden.
    if (key != -1 && m_hidden) ZC_Rollback_Ink(static_cast<int>(m_hidden));
    // A polyline that was not the current ink is closed off again, so that later ink does not
    // continue it. With m_ink set it is left open for just that.
    if (!m_ink) ZC_Restart_Ink();
    return created(tk, *this, key, "polyline");
  }
  long key = m_opcode == TKE_Polygon ? ZC_Insert_Polygon(m_count, m_points.data())
                                     : ZC_Insert_Polyline(m_count, m_points.data());
  return created(tk, *this, key, m_opcode == TKE_Polygon ? "polygon" : "polyline");
}

// Makes several primitives from one record. All sizes are checked in a first pass, so a record
// whose sizes disagree creates nothing; the second pass then walks the shared point array.
TK_Status ZTK_PolyPolypoint::Execute(BStreamFileToolkit& tk) {
  std::size_t total = 0;
  bool ok = m_primitive_count >= 0 && m_kinds.size() >= static_cast<std::size_t>(m_primitive_count) &&
            m_lengths.size() >= static_cast<std::size_t>(m_primitive_count);
  for (int i = 0; ok && i < m_primitive_count; ++i) {
    int n = m_lengths[static_cast<std::size_t>(i)];
    // A line must have exactly two points because its insert call below reads six floats whatever
    // the length says.
    ok = n >= 0 && (m_kinds[static_cast<std::size_t>(i)] != Line || n == 2);
    // Counts floats, not points. A negative n would spoil the sum, but ok is then false and is
    // tested before total.
    total += 3 * static_cast<std::size_t>(n);
  }
  if (!ok || total > m_points.size()) return tk.Error("poly-polypoint sizes disagree");
  ZSF_IN_CONTEXT(tk);
  m_keys.clear();
  // Offset in floats of the next primitive's first point. Lengths of 2, 4 and 3 give offsets 0, 6
  // and 18, with 27 floats used in all.
  std::size_t at = 0;
  for (int i = 0; i < m_primitive_count; ++i) {
    int n = m_lengths[static_cast<std::size_t>(i)];
    const float* p = m_points.data() + at;
    at += 3 * static_cast<std::size_t>(n);
    long key = -1;
    switch (m_kinds[static_cast<std::size_t>(i)]) {
      case Line: key = ZC_Insert_Line(p[0], p[1], p[2], p[3], p[4], p[5]); break;
      case Polygon: key = ZC_Insert_Polygon(n, p); break;
      // Kinds other than Line and Polygon are made as polylines.
      default: key = ZC_Insert_Polyline(n, p); break;
    }
    // Stops at the first failure; the primitives made before it stay, with their keys already
    // recorded.
    if (key == -1) return tk.Error("primitive could not be created from the stream");
    // Keys are kept here in the order of the primitives and recorded one by one, as this record
    // has no single key to hand to created().
    m_keys.push_back(key);
    tk.RecordKey(key);
  }
  return TK_Normal;
}

TK_Status ZTK_Line::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  float* p = m_points;
  ZC_Show_Line(key, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
  return TK_Normal;
}

TK_Status ZTK_Line::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_points;
  return created(tk, *this, ZC_Insert_Line(p[0], p[1], p[2], p[3], p[4], p[5]), "line");
}

TK_Status ZTK_Point::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  // The three calls have the same signature, so one pointer chosen by opcode covers them; an
  // opcode that is neither kind of light is treated as a marker, in Execute too.
  auto show = m_opcode == TKE_Distant_Light ? ZC_Show_Distant_Light
              : m_opcode == TKE_Local_Light ? ZC_Show_Local_Light
                                            : ZC_Show_Marker;
  show(key, &m_point[0], &m_point[1], &m_point[2]);
  return TK_Normal;
}

TK_Status ZTK_Point::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_point;
  // Must choose by the same opcodes as Interpret, or a record would come back as another kind of
  // object.
  long key = m_opcode == TKE_Distant_Light ? ZC_Insert_Distant_Light(p[0], p[1], p[2])
             : m_opcode == TKE_Local_Light ? ZC_Insert_Local_Light(p[0], p[1], p[2])
                                           : ZC_Insert_Marker(p[0], p[1], p[2]);
  return created(tk, *this, key, m_opcode == TKE_Marker ? "marker" : "light");
}

TK_Status ZTK_Spot_Light::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char options[kTextSize] = "";
  ZC_Show_Spot_Light(key, m_position, m_target, options);
  m_options = options;
  return TK_Normal;
}

TK_Status ZTK_Spot_Light::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  return created(tk, *this, ZC_Insert_Spot_Light(m_position, m_target, m_options.c_str()), "spot light");
}

TK_Status ZTK_Area_Light::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int n = 0;
  // The count comes first because the points array has to be sized before the second call fills
  // it.
  ZC_Show_Area_Light_Count(key, &n);
  if (n < 0) return tk.Error("area light size");
  m_count = n;
  m_points.resize(3 * static_cast<std::size_t>(n));
  char options[kTextSize] = "";
  ZC_Show_Area_Light(key, &n, m_points.data(), options);
  m_options = options;
  return TK_Normal;
}

TK_Status ZTK_Area_Light::Execute(BStreamFileToolkit& tk) {
  // The insert call trusts m_count for the length of the array, so fewer than three floats per
  // point is refused here.
  if (m_count < 0 || m_points.size() < 3 * static_cast<std::size_t>(m_count))
    return tk.Error("area light count disagrees with its points");
  ZSF_IN_CONTEXT(tk);
  return created(tk, *this, ZC_Insert_Area_Light(m_count, m_points.data(), m_options.c_str()), "area light");
}

// ---- curves, grids, cutting planes ----

TK_Status ZTK_Circle::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  float* p = m_points;
  auto show = m_opcode == TKE_Circular_Arc     ? ZC_Show_Circular_Arc
              : m_opcode == TKE_Circular_Chord ? ZC_Show_Circular_Chord
              : m_opcode == TKE_Circular_Wedge ? ZC_Show_Circular_Wedge
                                               : ZC_Show_Circle;
  // The nine floats hold three points, starting at offsets 0, 3 and 6.
  show(key, p, p + 3, p + 6);
  m_has_center = ZC_Show_Circular_Center(key, &m_center[0], &m_center[1], &m_center[2]) ? 1 : 0;
  float center[3], radius = 0, normal[3];
  // Only a full circle can have this form. The results go into locals first, so m_center keeps the
  // value read above when the call reports that the circle was not made by radius.
  m_by_radius = m_opcode == TKE_Circle && ZC_Show_Circle_By_Radius(key, center, &radius, normal) ? 1 : 0;
  if (m_by_radius) {
    std::memcpy(m_center, center, sizeof m_center);
    m_radius = radius;
    std::memcpy(m_normal, normal, sizeof m_normal);
  }
  return TK_Normal;
}

TK_Status ZTK_Circle::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_points;
  // Returns at once, since this call already takes the centre; the three points are not used.
  if (m_by_radius && m_opcode == TKE_Circle)
    return created(tk, *this, ZC_Insert_Circle_By_Radius(m_center, m_radius, m_normal), "circle");
  long key = m_opcode == TKE_Circular_Arc     ? ZC_Insert_Circular_Arc(p, p + 3, p + 6)
             : m_opcode == TKE_Circular_Chord ? ZC_Insert_Circular_Chord(p, p + 3, p + 6)
             : m_opcode == TKE_Circular_Wedge ? ZC_Insert_Circular_Wedge(p, p + 3, p + 6)
                                              : ZC_Insert_Circle(p, p + 3, p + 6);
  // The centre is an addition to an existing object, so it needs a valid key and is set only if
  // Interpret or the stream supplied one.
  if (key != -1 && m_has_center) ZC_Set_Circular_Center_By_Key(key, m_center[0], m_center[1], m_center[2]);
  return created(tk, *this, key, "circle");
}

TK_Status ZTK_Ellipse::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  float* p = m_points;
  // Both forms share the three points; the limits belong to the arc alone.
  if (m_opcode == TKE_Elliptical_Arc)
    ZC_Show_Elliptical_Arc(key, p, p + 3, p + 6, &m_limits[0], &m_limits[1]);
  else
    ZC_Show_Ellipse(key, p, p + 3, p + 6);
  return TK_Normal;
}

TK_Status ZTK_Ellipse::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_points;
  long key = m_opcode == TKE_Elliptical_Arc ? ZC_Insert_Elliptical_Arc(p, p + 3, p + 6, m_limits[0], m_limits[1])
                                            : ZC_Insert_Ellipse(p, p + 3, p + 6);
  return created(tk, *this, key, "ellipse");
}

TK_Status ZTK_NURBS_Curve::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int weights = 0, knots = 0;
  // Weights and knots have counts of their own, which may be 0; the arrays are then empty and
  // Execute passes null for them.
  ZC_Show_NURBS_Curve_Size(key, &m_degree, &m_control_point_count, &weights, &knots);
  if (m_control_point_count < 0 || weights < 0 || knots < 0) return tk.Error("NURBS curve size");
  m_points.resize(3 * static_cast<std::size_t>(m_control_point_count));
  m_weights.resize(static_cast<std::size_t>(weights));
  m_knots.resize(static_cast<std::size_t>(knots));
  ZC_Show_NURBS_Curve(key, nullptr, nullptr, m_points.data(), m_weights.data(), m_knots.data(), &m_start, &m_end);
  return TK_Normal;
}

TK_Status ZTK_NURBS_Curve::Execute(BStreamFileToolkit& tk) {
  // The conversion precedes the sign check, but the condition below tests the count first and
  // stops there if it is negative, so n is not used.
  const std::size_t n = static_cast<std::size_t>(m_control_point_count);
  if (m_control_point_count < 0 || m_degree < 0 || m_points.size() < 3 * n ||
      (!m_weights.empty() && m_weights.size() != n) ||
      (!m_knots.empty() && m_knots.size() != n + static_cast<std::size_t>(m_degree) + 1))
    return tk.Error("control point count disagrees with the points, weights or knots");
  ZSF_IN_CONTEXT(tk);
  long key = ZC_Insert_NURBS_Curve(m_degree, m_control_point_count, m_points.data(),
                                   m_weights.empty() ? nullptr : m_weights.data(),
                                   m_knots.empty() ? nullptr : m_knots.data(), m_start, m_end);
  return created(tk, *this, key, "NURBS curve");
}

TK_Status ZTK_Grid::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char type[kTextSize] = "";
  ZC_Show_Grid(key, type, m_points, m_points + 3, m_points + 6, &m_counts[0], &m_counts[1]);
  m_type = type;
  return TK_Normal;
}

TK_Status ZTK_Grid::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_points;
  return created(tk, *this, ZC_Insert_Grid(m_type.c_str(), p, p + 3, p + 6, m_counts[0], m_counts[1]), "grid");
}

TK_Status ZTK_Cutting_Plane::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char type[kTextSize] = "";
  ZC_Show_Key_Type(key, type);
  // One record class covers both a single plane and a section of several, so the type of the
  // object decides which calls apply.
  m_section = std::strcmp(type, "cutting section") == 0 ? 1 : 0;
  // A single plane needs no count call, so 1 stands unless the object is a section.
  int n = 1;
  if (m_section) ZC_Show_Cutting_Section_Count(key, &n);
  if (n < 1) return tk.Error("cutting section without planes");
  // Four floats describe a plane, so a section of three planes takes 12.
  m_planes.resize(4 * static_cast<std::size_t>(n));
  float* p = m_planes.data();
  if (m_section)
    ZC_Show_Cutting_Section(key, &n, p);
  else
    ZC_Show_Cutting_Plane(key, &p[0], &p[1], &p[2], &p[3]);
  return TK_Normal;
}

TK_Status ZTK_Cutting_Plane::Execute(BStreamFileToolkit& tk) {
  // At least one whole plane must be there, because the single-plane call reads p[0] to p[3] and
  // the section count is the size divided by 4.
  if (m_planes.size() < 4 || m_planes.size() % 4 != 0) return tk.Error("cutting plane without planes");
  ZSF_IN_CONTEXT(tk);
  const float* p = m_planes.data();
  long key = m_section ? ZC_Insert_Cutting_Section(static_cast<int>(m_planes.size() / 4), p)
                       : ZC_Insert_Cutting_Plane(p[0], p[1], p[2], p[3]);
  return created(tk, *this, key, "cutting plane");
}

// ---- text and images ----

TK_Status ZTK_Text::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  int length = 0;
  ZC_Show_Text_Length(key, &length);
  if (length < 0) return tk.Error("text length");
  // The extra zero bytes leave room for a terminator behind the text, also one wider than a byte.
  // They are not copied into m_string.
  std::vector<char> bytes(static_cast<std::size_t>(length) + 4, '\0');
  char encoding[kTextSize] = "";
  ZC_Show_Text_With_Encoding(key, &m_position[0], &m_position[1], &m_position[2], encoding, bytes.data());
  // A plain text record drops the encoding that the call reports.
  m_encoding = m_opcode == TKE_Text_With_Encoding ? encoding : "";
  // Assigned by length, so zero bytes inside the text survive, as 16-bit characters can contain
  // them.
  m_string.assign(bytes.data(), static_cast<std::size_t>(length));
  return TK_Normal;
}

TK_Status ZTK_Text::Execute(BStreamFileToolkit& tk) {
  ZSF_IN_CONTEXT(tk);
  const float* p = m_position;
  long key;
  if (m_opcode == TKE_Text_With_Encoding && m_encoding == "unicode") {
    // Two bytes make one unit, so an odd length would leave half a character.
    if (m_string.size() % 2 != 0) return tk.Error("16-bit text of odd length in stream");
    // Copied into an array of units for proper alignment, with one more left at zero as
    // terminator: 6 bytes give 3 units in an array of 4.
    std::vector<unsigned short> units(m_string.size() / 2 + 1, 0);
    std::memcpy(units.data(), m_string.data(), m_string.size());
    key = ZC_Insert_Unicode_Text(p[0], p[1], p[2], units.data());
  } else {
    // Passed as a C string, so the text ends at the first zero byte.
    key = ZC_Insert_Text(p[0], p[1], p[2], m_string.c_str());
  }
  return created(tk, *this, key, "text");
}

TK_Status ZTK_Image::Interpret(BStreamFileToolkit& tk, long key, int) {
  interpreted(tk, *this, key);
  char format[kTextSize] = "";
  ZC_Show_Image_Size(key, &m_position[0], &m_position[1], &m_position[2], format, &m_width, &m_height);
  ZC_Show_Image_Format(key, format);
  // Copied before the buffer is used again: the later ZC_Show_Image call writes into format too.
  m_format = format;
  int bpp = ZCX_Image_Bytes_Per_Pixel(m_format.c_str());
  // A pixel size of 0 marks a format that cannot be stored, and without it the buffer size could
  // not be worked out.
  if (bpp == 0 || m_width < 0 || m_height < 0) return tk.Error("image format cannot be written");
  m_coding = 0;
  // Bytes per pixel times width times height: an image of 4 by 2 with 3 bytes per pixel takes 24
  // bytes.
  m_bytes.resize(static_cast<std::size_t>(bpp) * static_cast<std::size_t>(m_width) *
                 static_cast<std::size_t>(m_height));
  // These take the position and size that the call reports a second time, leaving the members
  // filled above alone.
  float x, y, z;
  int w, h;
  ZC_Show_Image(key, &x, &y, &z, format, &w, &h, m_bytes.data());
  return TK_Normal;
}

TK_Status ZTK_Image::Execute(BStreamFileToolkit& tk) {
  int bpp = ZCX_Image_Bytes_Per_Pixel(m_format.c_str());
  // The pixels must cover the image whole: the graphics system reads width × height pixels.
  if (bpp == 0 || static_cast<unsigned long long>(m_width) * static_cast<unsigned long long>(m_height) *
                          static_cast<unsigned long long>(bpp) != m_bytes.size())
    return tk.Error("image pixels do not match its size in stream");
  ZSF_IN_CONTEXT(tk);
  const float* p = m_position;
  // An image without pixels passes null instead of the data pointer of an empty vector.
  long key = ZC_Insert_Image(p[0], p[1], p[2], m_format.c_str(), m_width, m_height,
                             m_bytes.empty() ? nullptr : m_bytes.data());
  return created(tk, *this, key, "image");
}

