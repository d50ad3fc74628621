// Byte layout of the segment and geometry records: Read, Write, Clone and Reset. Execute and Interpret,
// which talk to the graphics system, live in the exec_ files.
#include "record_io.h"

#include <cstring>

namespace {
// Optional per-element arrays of shells and meshes: tag, byte count, bytes; tag 0 ends the list.
enum BlockTag : unsigned char {
  // The numbers are part of the stream: Normals is 1 and FaceRegions 10. Putting a new tag in the
  // middle would change the meaning of blocks already written, so new ones belong at the end.
  End = 0, Normals, VertexColors, VertexFIndices, Parameters, VertexVisibility, FaceColors, FaceFIndices,
  FaceNormals, FaceVisibility, FaceRegions
};

// An empty array leaves no trace in the record, not even its tag; a reader simply never meets it.
template <class T>
void put_block(zsf::Out& o, BlockTag tag, const std::vector<T>& v) {
  if (v.empty()) return;
  o.u8(tag);
  o.vec(v);
}

// The count stored with the array must match what the points or faces call for, so that later code
// can index it by point or face.
template <class T>
bool get_block(zsf::In& in, std::vector<T>& v, std::size_t expected) {
  return in.vec(v) && v.size() == expected;
}

// Face list: every index within the points, holes only after a face. Counts the faces (holes apart)
// of a good one in the same pass.
bool valid_face_list(const std::vector<int>& faces, int points, std::size_t& count) {
  const int* f = faces.data();
  const std::size_t size = faces.size();
  // As unsigned, a negative index becomes huge and one comparison checks both ends: with 4 points,
  // -1 turns into 4294967295 and fails just as 4 does.
  const unsigned limit = static_cast<unsigned>(points);
  auto in = [limit](int v) { return static_cast<unsigned>(v) < limit; };  // negative ones too
  std::size_t i = 0;
  count = 0;
  while (i < size) {
    // Triangles four at a time: their counts sit at known places, so the loads need not wait on
    // one another.
    while (i + 16 <= size && f[i] == 3 && f[i + 4] == 3 && f[i + 8] == 3 && f[i + 12] == 3) {
      // Sixteen ints hold four runs of a count and three indices. The checks are joined with &
      // rather than &&, so there is one branch per group instead of one per index.
      bool ok = true;
      for (std::size_t t = i; t < i + 16; t += 4) ok &= in(f[t + 1]) & in(f[t + 2]) & in(f[t + 3]);
      if (!ok) return false;
      count += 4;
      i += 16;
    }
    // The fast loop may have used up the list exactly.
    if (i >= size) break;
    // Takes one face of any size, or a hole, and then returns to the fast loop. In
    // {4,0,1,2,3,-3,4,5,6} with 7 points, the 4 makes i 5 and count 1; the -3 is a hole of three
    // points that makes i 9 and leaves count at 1.
    int n = f[i++];
    // INT32_MIN has no positive counterpart in an int, and EnumerateEdges negates hole counts as
    // ints.
    if (n == 0 || n == INT32_MIN) return false;
    if (n < 0 && count == 0) return false;
    std::size_t k = static_cast<std::size_t>(n < 0 ? -static_cast<long long>(n) : n);
    // Compared with what remains, so the sum i + k is never formed for a run that leaves the list.
    if (k > size - i) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (!in(f[i + j])) return false;
    i += k;
    // Holes belong to the face before them, so the per-face arrays have no entry for them.
    if (n > 0) ++count;
  }
  return true;
}

// Uses the record's copy constructor, so the arrays are duplicated. BBaseOpcodeHandler's copy
// constructor takes over just the opcode, so a half-sent frame is not part of the clone. The new
// object passes to the caller.
template <class T>
TK_Status clone_of(const T& self, BBaseOpcodeHandler** handler) {
  *handler = new T(self);
  return TK_Normal;
}
}  // namespace

// ---- open and close segment ----

TK_Status ZTK_Open_Segment::Write(BStreamFileToolkit& tk) {
  // As with the other records here, the order of the fields in Write is the format, and Read has
  // to take them in the same order.
  ZSF_WRITE(o.str(m_name); zsf::put_key(o, *this));
}
TK_Status ZTK_Open_Segment::Read(BStreamFileToolkit& tk) {
  ZSF_READ("open segment", in.str(m_name); zsf::get_key(in, *this));
}
TK_Status ZTK_Open_Segment::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Open_Segment::Reset() {
  TK_Keyed_Record::Reset();
  m_name.clear();
}

// There are no fields; the casts to void only mark the writer and reader as used.
TK_Status TK_Close_Segment::Write(BStreamFileToolkit& tk) { ZSF_WRITE((void)o); }
TK_Status TK_Close_Segment::Read(BStreamFileToolkit& tk) { ZSF_READ("close segment", (void)in); }
TK_Status TK_Close_Segment::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }

// ---- include and style ----

TK_Status ZTK_Referenced_Segment::Write(BStreamFileToolkit& tk) {
  // Includes and styles share this layout, and an empty condition still takes its place in the
  // record.
  ZSF_WRITE(o.str(m_path); o.str(m_condition); zsf::put_key(o, *this));
}
TK_Status ZTK_Referenced_Segment::Read(BStreamFileToolkit& tk) {
  ZSF_READ("include or style", in.str(m_path); in.str(m_condition); zsf::get_key(in, *this));
}
TK_Status ZTK_Referenced_Segment::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Referenced_Segment::Reset() {
  TK_Keyed_Record::Reset();
  m_path.clear();
  m_condition.clear();
}

// ---- shell ----

int ZTK_Shell::EnumerateEdges() const {
  // Adds up the points of every run, since a loop of k points has k edges, holes included. An edge
  // shared by two faces counts twice: {3,0,1,2,3,0,2,3} gives 6, though only 5 edges are distinct.
  int edges = 0;
  std::size_t i = 0;
  while (i < m_faces.size()) {
    int n = m_faces[i];
    int k = n < 0 ? -n : n;
    edges += k;
    i += 1 + static_cast<std::size_t>(k);
  }
  return edges;
}

TK_Status ZTK_Shell::Write(BStreamFileToolkit& tk) {
  // The points and the face list go out from where they are: a large shell is not copied into the
  // frame first. The frame holds the rest: opcode, length and points count; faces count; the blocks.
  const std::size_t pointBytes = 4 * m_points.size(), faceBytes = 4 * m_faces.size();
  // Opcode 1, length 4 and points count 4 put the faces count at byte 9; its own 4 bytes put the
  // blocks at 13. Any change to what is written ahead of the blocks must change these too.
  constexpr std::size_t kFacesCountAt = 9, kBlocksAt = 13;
  if (m_stage == 0) {
    zsf::Out o(m_frame, m_opcode);
    // Room for the arrays likely to be large, to spare the frame repeated growth.
    o.reserve(64 + 4 * (m_normals.size() + m_parameters.size()));
    o.u32(static_cast<std::uint32_t>(m_points.size()));
    o.u32(static_cast<std::uint32_t>(m_faces.size()));
    put_block(o, Normals, m_normals);
    put_block(o, VertexColors, m_vertex_colors);
    put_block(o, VertexFIndices, m_vertex_findices);
    // Written by hand because the width byte stands between the tag and the array, where put_block
    // has no place for it.
    if (!m_parameters.empty()) {
      o.u8(Parameters);
      o.u8(static_cast<unsigned>(m_parameter_width));
      o.vec(m_parameters);
    }
    put_block(o, VertexVisibility, m_vertex_visibility);
    put_block(o, FaceColors, m_face_colors);
    put_block(o, FaceFIndices, m_face_findices);
    put_block(o, FaceNormals, m_face_normals);
    put_block(o, FaceVisibility, m_face_visibility);
    put_block(o, FaceRegions, m_face_regions);
    o.u8(End);
    zsf::put_key(o, *this);
    // The frame lacks the points and faces, so the length is worked out here with them included.
    // The 5 bytes of opcode and length do not count. One triangle has 36 bytes of points and 16 of
    // faces: 4 + 36 + 4 + 16 + 1 for End gives 61, plus the key.
    m_frameLength = m_frame.size() + pointBytes + faceBytes;
    const std::uint32_t payload = static_cast<std::uint32_t>(m_frameLength - 5);
    std::memcpy(m_frame.data() + 1, &payload, 4);
    m_stage = 1;
    m_progress = 0;
  }
  if (m_stage != 1) return TK_Normal;
  Internal_Data_Accumulator& acc = tk.Accumulator();
  if (acc.room() < 0) return tk.Error("no output buffer for the record");
  const char* frame = m_frame.data();
  // Interleaves the pieces into the order Read expects: each count directly before its array. The
  // spans are made anew on each call from the live vectors, so points and faces must not change
  // until the record is out.
  const zsf::Span spans[] = {{frame, kFacesCountAt},
                             {reinterpret_cast<const char*>(m_points.data()), pointBytes},
                             {frame + kFacesCountAt, kBlocksAt - kFacesCountAt},
                             {reinterpret_cast<const char*>(m_faces.data()), faceBytes},
                             {frame + kBlocksAt, m_frame.size() - kBlocksAt}};
  // m_progress keeps the place across calls, so a pending write goes on inside whichever span it
  // had reached.
  if (!zsf::write_spans(acc, m_progress, spans, 5)) return TK_Pending;
  m_stage = 2;
  return TK_Normal;
}

// Points and faces come first because they fix the size of every later block. With 4 points and 2
// triangles, Normals must hold 12 floats, FaceColors 6 and FaceRegions 2. The face count from
// valid_face_list leaves holes out.
TK_Status ZTK_Shell::Read(BStreamFileToolkit& tk) {
  ZSF_READ("shell", {
    if (!in.vec(m_points) || m_points.size() % 3 != 0) return tk.Error("bad shell points");
    m_point_count = static_cast<int>(m_points.size() / 3);
    std::size_t nf = 0;
    if (!in.vec(m_faces) || !valid_face_list(m_faces, m_point_count, nf)) return tk.Error("bad shell face list");
    std::size_t np = static_cast<std::size_t>(m_point_count);
    for (;;) {
      unsigned tag = in.u8();
      // Input that runs out ends the loop too, instead of being judged as an unknown tag.
      if (!in.ok() || tag == End) break;
      bool ok = false;
      switch (tag) {
        case Normals: ok = get_block(in, m_normals, 3 * np); break;
        case VertexColors: ok = get_block(in, m_vertex_colors, 3 * np); break;
        case VertexFIndices: ok = get_block(in, m_vertex_findices, np); break;
        case Parameters:
          // The width is checked before it multiplies the point count: parameters have 2 or 3
          // floats per point and nothing else.
          m_parameter_width = static_cast<int>(in.u8());
          ok = (m_parameter_width == 2 || m_parameter_width == 3) &&
               get_block(in, m_parameters, static_cast<std::size_t>(m_parameter_width) * np);
          break;
        case VertexVisibility: ok = get_block(in, m_vertex_visibility, np); break;
        case FaceColors: ok = get_block(in, m_face_colors, 3 * nf); break;
        case FaceFIndices: ok = get_block(in, m_face_findices, nf); break;
        case FaceNormals: ok = get_block(in, m_face_normals, 3 * nf); break;
        case FaceVisibility: ok = get_block(in, m_face_visibility, nf); break;
        case FaceRegions: ok = get_block(in, m_face_regions, nf); break;
        // An unknown tag leaves ok false and rejects the record, since nothing tells how its data
        // is laid out.
        default: break;
      }
      if (!ok) return tk.Error("bad shell data block");
    }
    zsf::get_key(in, *this);
  });
}

TK_Status ZTK_Shell::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Shell::Reset() {
  TK_Keyed_Record::Reset();
  m_point_count = 0;
  m_parameter_width = 0;
  // Swapping with an empty vector gives the memory back, where clear() would keep it. A handler is
  // reused for further records and would otherwise hold on to the largest shell it has seen.
  for (auto* v : {&m_points, &m_normals, &m_vertex_colors, &m_vertex_findices, &m_parameters, &m_face_colors,
                  &m_face_findices, &m_face_normals})
    std::vector<float>().swap(*v);
  std::vector<int>().swap(m_faces);
  std::vector<int>().swap(m_face_regions);
  std::vector<char>().swap(m_vertex_visibility);
  std::vector<char>().swap(m_face_visibility);
}

// ---- mesh ----

int ZTK_Mesh::EnumerateEdges() const {
  // Without this test an empty mesh of 0 by 0 would give (-1) * (-1) = 1 edge.
  if (m_rows < 1 || m_columns < 1) return 0;
  // Edges between rows, edges along rows, and one diagonal per cell. For 3 rows and 4 columns that
  // is 8 + 9 + 6 = 23.
  return (m_rows - 1) * m_columns + m_rows * (m_columns - 1) + (m_rows - 1) * (m_columns - 1);
}

TK_Status ZTK_Mesh::Write(BStreamFileToolkit& tk) {
  // The faces follow from rows and columns, so there is no face list, and only the three per-point
  // arrays can follow the points.
  ZSF_WRITE({
    o.i32(m_rows);
    o.i32(m_columns);
    o.vec(m_points);
    put_block(o, Normals, m_normals);
    put_block(o, VertexColors, m_vertex_colors);
    put_block(o, VertexFIndices, m_vertex_findices);
    o.u8(End);
    zsf::put_key(o, *this);
  });
}

TK_Status ZTK_Mesh::Read(BStreamFileToolkit& tk) {
  // Both size tests are needed. For a 2 by 2 mesh, 14 floats pass the division, as 14 / 3 / 2 is
  // 2, but not the product, which asks for 12. After that every point of the grid is known to
  // exist.
  ZSF_READ("mesh", {
    m_rows = in.i32();
    m_columns = in.i32();
    if (!in.ok() || m_rows < 2 || m_columns < 2 || !in.vec(m_points) ||
        m_points.size() / 3 / static_cast<std::size_t>(m_columns) != static_cast<std::size_t>(m_rows) ||
        m_points.size() != 3ull * static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns))
      return tk.Error("bad mesh size");
    std::size_t np = m_points.size() / 3;
    for (;;) {
      unsigned tag = in.u8();
      if (!in.ok() || tag == End) break;
      bool ok = false;
      switch (tag) {
        case Normals: ok = get_block(in, m_normals, 3 * np); break;
        case VertexColors: ok = get_block(in, m_vertex_colors, 3 * np); break;
        case VertexFIndices: ok = get_block(in, m_vertex_findices, np); break;
        // The shell's remaining tags are errors in a mesh.
        default: break;
      }
      if (!ok) return tk.Error("bad mesh data block");
    }
    zsf::get_key(in, *this);
  });
}

TK_Status ZTK_Mesh::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Mesh::Reset() {
  TK_Keyed_Record::Reset();
  m_rows = m_columns = 0;
  for (auto* v : {&m_points, &m_normals, &m_vertex_colors, &m_vertex_findices}) std::vector<float>().swap(*v);
}

// ---- polyline and polygon ----

TK_Status ZTK_Polypoint::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.vec(m_points); o.u8(m_ink); o.u32(m_hidden); zsf::put_key(o, *this));
}
TK_Status ZTK_Polypoint::Read(BStreamFileToolkit& tk) {
  // The point count is not stored but taken from the array, so the two cannot disagree. m_hidden
  // is checked against it, and fail() marks the input bad in the same way as a read that ran
  // short.
  ZSF_READ("polyline or polygon", {
    if (!in.vec(m_points) || m_points.size() % 3 != 0) return tk.Error("bad point count");
    m_count = static_cast<int>(m_points.size() / 3);
    m_ink = static_cast<unsigned char>(in.u8());
    m_hidden = in.u32();
    if (m_hidden > static_cast<unsigned>(m_count)) in.fail();
    zsf::get_key(in, *this);
  });
}
TK_Status ZTK_Polypoint::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Polypoint::Reset() {
  TK_Keyed_Record::Reset();
  m_count = 0;
  std::vector<float>().swap(m_points);
  m_ink = 0;
  m_hidden = 0;
}

// ---- poly-polypoint: u32 count; per primitive u8 kind, u32 n, 3n floats ----

TK_Status ZTK_PolyPolypoint::Write(BStreamFileToolkit& tk) {
  // The arrays are checked before the first byte is produced, and only at stage 0: later calls
  // just go on with the finished frame. They may be longer than the primitive count asks for; the
  // surplus is not written.
  if (m_stage == 0) {
    std::size_t total = 0;
    bool ok = m_primitive_count >= 0 && m_kinds.size() >= static_cast<std::size_t>(m_primitive_count) &&
              m_lengths.size() >= static_cast<std::size_t>(m_primitive_count);
    for (int i = 0; ok && i < m_primitive_count; ++i) {
      // A negative length spoils total as well, but ok is then false, which ends the loop and
      // leads to the error.
      ok = m_lengths[static_cast<std::size_t>(i)] >= 0;
      total += 3 * static_cast<std::size_t>(m_lengths[static_cast<std::size_t>(i)]);
    }
    if (!ok || total > m_points.size()) return tk.Error("poly-polypoint sizes disagree");
  }
  ZSF_WRITE({
    o.u32(static_cast<std::uint32_t>(m_primitive_count));
    std::size_t at = 0;
    for (int i = 0; i < m_primitive_count; ++i) {
      // Points of all primitives lie end to end, and at counts floats. Lengths 2 and 3 start at 0
      // and 6 and end at 15.
      std::size_t n = static_cast<std::size_t>(m_lengths[static_cast<std::size_t>(i)]);
      o.u8(m_kinds[static_cast<std::size_t>(i)]);
      o.u32(static_cast<std::uint32_t>(n));
      o.floats(m_points.data() + at, 3 * n);
      at += 3 * n;
    }
  });
}

TK_Status ZTK_PolyPolypoint::Read(BStreamFileToolkit& tk) {
  // The minimum of 5 bytes per primitive is its kind and length, the 12 below is one point of
  // three floats. The arrays are appended to, so they must be empty when decoding starts.
  ZSF_READ("poly-polypoint", {
    std::uint32_t count = 0;
    if (!in.count(count, 5)) return tk.Error("bad primitive count");
    m_primitive_count = static_cast<int>(count);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
      unsigned kind = in.u8();
      std::uint32_t n = 0;
      // Polygon is the highest kind accepted, and a Line must have exactly its two ends.
      if (kind > Polygon || !in.count(n, 12) || (kind == Line && n != 2)) return tk.Error("bad primitive");
      m_kinds.push_back(static_cast<unsigned char>(kind));
      m_lengths.push_back(static_cast<int>(n));
      // The array grows first because the floats are read straight into its new tail.
      std::size_t at = m_points.size();
      m_points.resize(at + 3 * std::size_t(n));
      in.floats(m_points.data() + at, 3 * std::size_t(n));
    }
  });
}

TK_Status ZTK_PolyPolypoint::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_PolyPolypoint::Reset() {
  BBaseOpcodeHandler::Reset();
  m_primitive_count = 0;
  // The keys are never written to the record, but they belong to its primitives and go with them.
  m_keys.clear();
  m_kinds.clear();
  m_lengths.clear();
  m_points.clear();
}

// ---- line, point, circle, ellipse ----

TK_Status ZTK_Line::Write(BStreamFileToolkit& tk) { ZSF_WRITE(o.floats(m_points, 6); zsf::put_key(o, *this)); }
TK_Status ZTK_Line::Read(BStreamFileToolkit& tk) { ZSF_READ("line", in.floats(m_points, 6); zsf::get_key(in, *this)); }
TK_Status ZTK_Line::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Line::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_points, 0, sizeof m_points);
}

TK_Status ZTK_Point::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.floats(m_point, 3); o.str(m_options); zsf::put_key(o, *this));
}
TK_Status ZTK_Point::Read(BStreamFileToolkit& tk) {
  ZSF_READ("point", in.floats(m_point, 3); in.str(m_options); zsf::get_key(in, *this));
}
TK_Status ZTK_Point::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Point::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_point, 0, sizeof m_point);
  m_options.clear();
}

// Flags byte: 1 has a centre, 2 made by radius (radius and normal follow the centre).
TK_Status ZTK_Circle::Write(BStreamFileToolkit& tk) {
  // The centre is written even when the flag says there is none, so it always takes 12 bytes.
  // Ahead of the key that makes 36 + 1 + 12 = 49 bytes, or 65 with radius and normal.
  ZSF_WRITE({
    o.floats(m_points, 9);
    o.u8((m_has_center ? 1u : 0u) | (m_by_radius ? 2u : 0u));
    o.floats(m_center, 3);
    if (m_by_radius) {
      o.f32(m_radius);
      o.floats(m_normal, 3);
    }
    zsf::put_key(o, *this);
  });
}
TK_Status ZTK_Circle::Read(BStreamFileToolkit& tk) {
  // The flags are judged before the radius is read, as they decide whether it is there. Of the
  // values 0 to 3, 2 is refused for lacking a centre, and 3 is accepted under the TKE_Circle
  // opcode alone.
  ZSF_READ("circle", {
    in.floats(m_points, 9);
    unsigned flags = in.u8();
    m_has_center = static_cast<unsigned char>(flags & 1u);
    m_by_radius = static_cast<unsigned char>((flags >> 1) & 1u);
    in.floats(m_center, 3);
    // By radius only for full circles, and always with the centre it was made around.
    if (in.ok() && (flags > 3 || (m_by_radius && (!m_has_center || m_opcode != TKE_Circle))))
      return tk.Error("bad circle flags");
    if (m_by_radius) {
      m_radius = in.f32();
      in.floats(m_normal, 3);
    }
    zsf::get_key(in, *this);
  });
}
TK_Status ZTK_Circle::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Circle::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_points, 0, sizeof m_points);
  std::memset(m_center, 0, sizeof m_center);
  m_has_center = 0;
  m_by_radius = 0;
  m_radius = 0.0f;
  std::memset(m_normal, 0, sizeof m_normal);
}

TK_Status ZTK_Ellipse::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.floats(m_points, 9); o.floats(m_limits, 2); zsf::put_key(o, *this));
}
TK_Status ZTK_Ellipse::Read(BStreamFileToolkit& tk) {
  ZSF_READ("ellipse", in.floats(m_points, 9); in.floats(m_limits, 2); zsf::get_key(in, *this));
}
TK_Status ZTK_Ellipse::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Ellipse::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_points, 0, sizeof m_points);
  // The limits start as the range 0 to 1 instead of zeros, which would be a range without extent.
  m_limits[0] = 0.0f;
  m_limits[1] = 1.0f;
}

// ---- NURBS curve ----

TK_Status ZTK_NURBS_Curve::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.i32(m_degree); o.vec(m_points); o.vec(m_weights); o.vec(m_knots); o.f32(m_start); o.f32(m_end);
            zsf::put_key(o, *this));
}
TK_Status ZTK_NURBS_Curve::Read(BStreamFileToolkit& tk) {
  // All fields are read before the sizes are compared, since each depends on the others. The
  // degree must be below the number of control points. Weights are absent or one per point; knots
  // are absent or number points + degree + 1, so degree 3 with 4 points needs 8.
  ZSF_READ("NURBS curve", {
    m_degree = in.i32();
    in.vec(m_points);
    in.vec(m_weights);
    in.vec(m_knots);
    m_start = in.f32();
    m_end = in.f32();
    zsf::get_key(in, *this);
    std::size_t n = m_points.size() / 3;
    m_control_point_count = static_cast<int>(n);
    if (in.ok() && (m_points.size() % 3 != 0 || n < 2 || m_degree < 1 || m_degree > zsf::kMaxNurbsDegree ||
                    static_cast<std::size_t>(m_degree) >= n ||
                    (!m_weights.empty() && m_weights.size() != n) ||
                    (!m_knots.empty() && m_knots.size() != n + static_cast<std::size_t>(m_degree) + 1)))
      return tk.Error("bad NURBS curve sizes");
  });
}
TK_Status ZTK_NURBS_Curve::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_NURBS_Curve::Reset() {
  TK_Keyed_Record::Reset();
  // The parameter range set below goes back to 0 to 1, not to zeros.
  m_degree = m_control_point_count = 0;
  m_points.clear();
  m_weights.clear();
  m_knots.clear();
  m_start = 0.0f;
  m_end = 1.0f;
}

// ---- grid, image, text ----

TK_Status ZTK_Grid::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.str(m_type); o.floats(m_points, 9); o.i32(m_counts[0]); o.i32(m_counts[1]); zsf::put_key(o, *this));
}
TK_Status ZTK_Grid::Read(BStreamFileToolkit& tk) {
  // Cell counts are drawn one by one: a stream may not ask for more than a sane number.
  constexpr int kMaxCells = 100000;
  // Negative counts are let through down to the same limit as positive ones.
  ZSF_READ("grid", in.str(m_type); in.floats(m_points, 9); m_counts[0] = in.i32(); m_counts[1] = in.i32();
           zsf::get_key(in, *this);
           if (in.ok() && (m_counts[0] < -kMaxCells || m_counts[0] > kMaxCells || m_counts[1] < -kMaxCells ||
                           m_counts[1] > kMaxCells)) return tk.Error("grid cell count beyond the limit"));
}
TK_Status ZTK_Grid::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Grid::Reset() {
  TK_Keyed_Record::Reset();
  m_type.clear();
  std::memset(m_points, 0, sizeof m_points);
  m_counts[0] = m_counts[1] = 0;
}

TK_Status ZTK_Image::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.floats(m_position, 3); o.str(m_format); o.i32(m_width); o.i32(m_height); o.u8(m_coding);
            o.vec(m_bytes); zsf::put_key(o, *this));
}
TK_Status ZTK_Image::Read(BStreamFileToolkit& tk) {
  // Zero is the only coding accepted, so a record written with any other value will not read back.
  ZSF_READ("image", {
    in.floats(m_position, 3);
    in.str(m_format);
    m_width = in.i32();
    m_height = in.i32();
    m_coding = static_cast<unsigned char>(in.u8());
    in.vec(m_bytes);
    zsf::get_key(in, *this);
    if (in.ok() && (m_width < 0 || m_height < 0 || m_coding != 0)) return tk.Error("bad image size or coding");
  });
}
TK_Status ZTK_Image::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Image::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_position, 0, sizeof m_position);
  m_format.clear();
  m_width = m_height = 0;
  m_coding = 0;
  std::vector<unsigned char>().swap(m_bytes);
}

TK_Status ZTK_Text::Write(BStreamFileToolkit& tk) {
  // The encoding is in the record only under its own opcode. Read makes the same test, so the
  // opcode must be right before either runs, or the string is read from the wrong place.
  ZSF_WRITE({
    o.floats(m_position, 3);
    if (m_opcode == TKE_Text_With_Encoding) o.str(m_encoding);
    o.str(m_string);
    zsf::put_key(o, *this);
  });
}
TK_Status ZTK_Text::Read(BStreamFileToolkit& tk) {
  ZSF_READ("text", {
    in.floats(m_position, 3);
    if (m_opcode == TKE_Text_With_Encoding) in.str(m_encoding);
    in.str(m_string);
    zsf::get_key(in, *this);
  });
}
TK_Status ZTK_Text::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Text::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_position, 0, sizeof m_position);
  m_encoding.clear();
  m_string.clear();
}

// ---- cutting plane, lights ----

TK_Status ZTK_Cutting_Plane::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.u8(m_section); o.vec(m_planes); zsf::put_key(o, *this));
}
TK_Status ZTK_Cutting_Plane::Read(BStreamFileToolkit& tk) {
  // A plane is four floats. Without the section flag there must be exactly one; with it, from one
  // up to the limit. So 12 floats are three planes and pass only as a section. Any nonzero flag
  // byte is stored as 1.
  ZSF_READ("cutting plane", {
    m_section = static_cast<unsigned char>(in.u8() != 0);
    if (!in.vec(m_planes) || m_planes.empty() || m_planes.size() % 4 != 0 ||
        m_planes.size() / 4 > zsf::kMaxSectionPlanes || (!m_section && m_planes.size() != 4))
      return tk.Error("bad cutting plane count");
    zsf::get_key(in, *this);
  });
}
TK_Status ZTK_Cutting_Plane::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Cutting_Plane::Reset() {
  TK_Keyed_Record::Reset();
  m_section = 0;
  m_planes.clear();
}

TK_Status ZTK_Spot_Light::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.floats(m_position, 3); o.floats(m_target, 3); o.str(m_options); zsf::put_key(o, *this));
}
TK_Status ZTK_Spot_Light::Read(BStreamFileToolkit& tk) {
  ZSF_READ("spot light", in.floats(m_position, 3); in.floats(m_target, 3); in.str(m_options);
           zsf::get_key(in, *this));
}
TK_Status ZTK_Spot_Light::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Spot_Light::Reset() {
  TK_Keyed_Record::Reset();
  std::memset(m_position, 0, sizeof m_position);
  std::memset(m_target, 0, sizeof m_target);
  m_options.clear();
}

TK_Status ZTK_Area_Light::Write(BStreamFileToolkit& tk) {
  ZSF_WRITE(o.vec(m_points); o.str(m_options); zsf::put_key(o, *this));
}
TK_Status ZTK_Area_Light::Read(BStreamFileToolkit& tk) {
  // Nine floats are three points, the fewest that enclose an area. The count is again derived from
  // the array rather than read.
  ZSF_READ("area light", {
    if (!in.vec(m_points) || m_points.size() % 3 != 0 || m_points.size() < 9) return tk.Error("bad area light");
    m_count = static_cast<int>(m_points.size() / 3);
    in.str(m_options);
    zsf::get_key(in, *this);
  });
}
TK_Status ZTK_Area_Light::Clone(BStreamFileToolkit&, BBaseOpcodeHandler** h) const { return clone_of(*this, h); }
void ZTK_Area_Light::Reset() {
  TK_Keyed_Record::Reset();
  m_count = 0;
  m_points.clear();
  m_options.clear();
}
