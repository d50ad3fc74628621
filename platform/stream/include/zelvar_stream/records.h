#ifndef ZELVAR_STREAM_RECORDS_H
#define ZELVAR_STREAM_RECORDS_H
// Opcode handlers: the base class and the toolkit's record classes.
//
//   BBaseOpcodeHandler     the handler interface (virtual slots in a fixed order) and staged framing
//   TK_Keyed_Record        records of objects that have a key, with its renumbering
//   stream records         TK_Header, TK_Terminator, TK_Comment, TK_XML, TK_Camera, TK_Material,
//                          TK_Skip_Record
//   segment records        ZTK_Open_Segment, TK_Close_Segment, ZTK_Referenced_Segment
//   geometry records       ZTK_Shell, ZTK_Mesh, ZTK_Polypoint, ZTK_PolyPolypoint, ZTK_Line, ZTK_Point,
//                          ZTK_Circle, ZTK_Ellipse, ZTK_NURBS_Curve, ZTK_Grid, ZTK_Image, ZTK_Text,
//                          ZTK_Cutting_Plane, ZTK_Spot_Light, ZTK_Area_Light, ZTK_NURBS_Surface,
//                          ZTK_PolyCylinder, ZTK_Sphere
//
// Fields are public so that subclasses can read what Read or Interpret filled. Read fills a handler from
// the stream; Execute creates the object in the toolkit's reading context and records its key;
// Interpret fills the handler from a graphics-system key for Write. Read and Write are staged: after
// TK_Pending they are called again for the same record and resume. Bad stream data makes Read answer
// the toolkit's Error status; nothing is created from a record that did not read whole.
#include "zelvar_stream/opcodes.h"
#include "zelvar_stream/toolkit.h"

#include <string>
#include <vector>

class ZTK_API BBaseOpcodeHandler : public BControlledMemoryObject {
 public:
  explicit BBaseOpcodeHandler(int opcode);
  BBaseOpcodeHandler(const BBaseOpcodeHandler& other);
  BBaseOpcodeHandler& operator=(const BBaseOpcodeHandler& other);

  virtual ~BBaseOpcodeHandler();
  virtual TK_Status Read(BStreamFileToolkit& tk);
  virtual TK_Status Write(BStreamFileToolkit& tk);
  virtual TK_Status Execute(BStreamFileToolkit& tk);
  virtual TK_Status Interpret(BStreamFileToolkit& tk, long key, const char* special);
  virtual TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0);
  virtual void Reset();
  virtual bool Match_Instance(const BStreamFileToolkit& tk, const BBaseOpcodeHandler* recorded);
  virtual TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const;
  virtual bool NeedsContext(BStreamFileToolkit& tk) const;

  int Opcode() const { return m_opcode; }
  // The share of a framed record sent so far while it is being written (0 to 1). A record that sends
  // large arrays from where they are counts them in m_frameLength.
  double WrittenShare() const {
    const std::size_t whole = m_frameLength > m_frame.size() ? m_frameLength : m_frame.size();
    return m_stage == 1 && whole ? static_cast<double>(m_progress) / static_cast<double>(whole) : 0.0;
  }

  // Writes the opcode byte (TK_Pending when the output has no room). A tag other than 0 marks a record
  // of an object; the walker gives such objects their stream index.
  TK_Status PutOpcode(BStreamFileToolkit& tk, int tag = 1);
  // Gives the written item's key its stream index.
  TK_Status Tag(BStreamFileToolkit& tk, long key);

 protected:
  // Framed records: WriteFrame sends m_frame (opcode, length, payload, built at stage 0) in pieces;
  // ReadFrame reads the length and the payload and hands out the payload whole.
  TK_Status WriteFrame(BStreamFileToolkit& tk);
  TK_Status ReadFrame(BStreamFileToolkit& tk, const char*& payload, std::size_t& size);

  unsigned char m_opcode;
  int m_stage = 0;
  int m_progress = 0;
  std::vector<char> m_frame;
  std::size_t m_frameLength = 0;
};

// The renumbered key of an object travels with its record and is applied again on reading.
class ZTK_API TK_Keyed_Record : public BBaseOpcodeHandler {
 public:
  explicit TK_Keyed_Record(int opcode) : BBaseOpcodeHandler(opcode) {}
  void Reset() override;

  long m_key = -1;             // interpreted on writing, created on reading
  long m_renumbered_key = -1;  // -1: not renumbered
  char m_renumber_scope = 0;   // 'l' local, 'g' global
};

// ---- stream records --------------------------------------------------------------------------------

class ZTK_API TK_Header : public BBaseOpcodeHandler {
 public:
  TK_Header() : BBaseOpcodeHandler(TKE_Header) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  void Reset() override;

  int m_version = 0;
  unsigned int m_flags = 0;
};

class ZTK_API TK_Terminator : public BBaseOpcodeHandler {
 public:
  TK_Terminator() : BBaseOpcodeHandler(TKE_Termination) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
};

class ZTK_API TK_Comment : public BBaseOpcodeHandler {
 public:
  TK_Comment() : BBaseOpcodeHandler(TKE_Comment) {}
  explicit TK_Comment(const char* text) : BBaseOpcodeHandler(TKE_Comment) { set_comment(text); }
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  void set_comment(const char* text) { m_comment = text ? text : ""; }
  const char* GetComment() const { return m_comment.c_str(); }

  std::string m_comment;
};

class ZTK_API TK_XML : public BBaseOpcodeHandler {
 public:
  TK_XML() : BBaseOpcodeHandler(TKE_XML) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  void SetXML(int size, const char* text);
  const char* GetXML() const { return m_xml.c_str(); }
  int GetSize() const { return static_cast<int>(m_xml.size()); }

  std::string m_xml;  // may hold zero bytes
};

// A named camera (0x7D). Projection byte: 0 orthographic, 1 perspective, 2 stretched, plus 0x0C for
// oblique projections with the two oblique angles. The default handler reads and drops it; the segment
// cameras of the tree travel in TKE_Segment_Camera records.
class ZTK_API TK_Camera : public BBaseOpcodeHandler {
 public:
  explicit TK_Camera(int opcode = TKE_Camera) : BBaseOpcodeHandler(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  void set_name(const char* name) { m_name = name ? name : ""; }
  const char* GetName() const { return m_name.c_str(); }

  float m_settings[11] = {};  // position, target, up vector, field width, field height
  float m_oblique[2] = {};
  unsigned char m_projection = 0;
  std::string m_name;
};

// Material data blocks (opcode 2). Write writes nothing when no block was pushed.
class ZTK_API TK_Material : public BBaseOpcodeHandler {
 public:
  TK_Material() : BBaseOpcodeHandler(TKE_Material) {}
  ~TK_Material() override;
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  // Adds a block; with copy false the caller's bytes are used in place and must outlive the write.
  TK_Status PushUserData(const char* data, int size, bool copy = true);
  // The next block: TK_Normal for every block but the last, TK_Complete with the last, TK_Error and
  // size 0 after it.
  TK_Status GetBlock(const char*& data, int& size);

  struct Block { const char* data; int size; std::vector<char> own; };
  std::vector<Block> m_blocks;
  std::size_t m_next = 0;
};

// The skip record (0xE0): u8 n, n name bytes, u32, u32, u8. Read and dropped.
class ZTK_API TK_Skip_Record : public BBaseOpcodeHandler {
 public:
  TK_Skip_Record() : BBaseOpcodeHandler(TKE_Skip_Record) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  void Reset() override;

  std::string m_name;
  unsigned int m_value1 = 0, m_value2 = 0;
  unsigned char m_value3 = 0;
};

// ---- segment records -------------------------------------------------------------------------------

// Opens (creating when absent) a segment of the reading context by name: "" makes a new anonymous
// segment, an absolute path names a segment outside the written tree. Names are single components.
class ZTK_API ZTK_Open_Segment : public TK_Keyed_Record {
 public:
  ZTK_Open_Segment() : TK_Keyed_Record(TKE_Open_Segment) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, const char* name) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  void SetSegment(const char* name) { m_name = name ? name : ""; }
  const char* GetSegment() const { return m_name.c_str(); }

  std::string m_name;
};

class ZTK_API TK_Close_Segment : public BBaseOpcodeHandler {
 public:
  TK_Close_Segment() : BBaseOpcodeHandler(TKE_Close_Segment) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
};

// Include (0x3C) or style (0x7B) of a segment named by a path relative to the reading context (created
// on first mention) or absolute; a style may carry a condition.
class ZTK_API ZTK_Referenced_Segment : public TK_Keyed_Record {
 public:
  explicit ZTK_Referenced_Segment(int opcode = TKE_Include_Segment) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  void SetSegment(const char* path) { m_path = path ? path : ""; }
  const char* GetSegment() const { return m_path.c_str(); }

  std::string m_path;
  std::string m_condition;
};

// ---- geometry records ------------------------------------------------------------------------------

// Shell: points and face list (negative counts are holes of the preceding face) with optional per-vertex
// and per-face data; an array is absent when empty.
class ZTK_API ZTK_Shell : public TK_Keyed_Record {
 public:
  ZTK_Shell() : TK_Keyed_Record(TKE_Shell) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  // Kept for subclasses; the stream holds explicit edges only through m_edge_visibility.
  int EnumerateEdges() const;
  void LabelFakeEdges() {}

  int m_point_count = 0;
  std::vector<float> m_points;
  std::vector<int> m_faces;
  std::vector<float> m_normals;          // 3 per point
  std::vector<float> m_vertex_colors;    // rgb per point
  std::vector<float> m_vertex_findices;  // colour-map index per point
  int m_parameter_width = 0;
  std::vector<float> m_parameters;        // width per point
  std::vector<char> m_vertex_visibility;  // per point
  std::vector<float> m_face_colors;       // rgb per face
  std::vector<float> m_face_findices;     // per face
  std::vector<float> m_face_normals;      // 3 per face
  std::vector<char> m_face_visibility;    // per face
  std::vector<int> m_face_regions;        // per face
};

class ZTK_API ZTK_Mesh : public TK_Keyed_Record {
 public:
  ZTK_Mesh() : TK_Keyed_Record(TKE_Mesh) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int EnumerateEdges() const;
  void LabelFakeEdges() {}

  int m_rows = 0, m_columns = 0;
  std::vector<float> m_points;
  std::vector<float> m_normals;
  std::vector<float> m_vertex_colors;
  std::vector<float> m_vertex_findices;
};

// Polyline (0x4C; with its ink state) or polygon (0x47).
class ZTK_API ZTK_Polypoint : public TK_Keyed_Record {
 public:
  explicit ZTK_Polypoint(int opcode = TKE_Polyline) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int m_count = 0;
  std::vector<float> m_points;
  unsigned char m_ink = 0;        // the segment's current ink polyline
  unsigned int m_hidden = 0;      // trailing points hidden by an ink rollback
};

// Several polylines, lines and polygons in one record; read only. Each primitive is created and recorded.
class ZTK_API ZTK_PolyPolypoint : public BBaseOpcodeHandler {
 public:
  enum { Polyline = 0, Line = 1, Polygon = 2 };
  ZTK_PolyPolypoint() : BBaseOpcodeHandler(TKE_PolyPolypoint) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int m_primitive_count = 0;
  std::vector<long> m_keys;
  std::vector<unsigned char> m_kinds;
  std::vector<int> m_lengths;
  std::vector<float> m_points;
};

class ZTK_API ZTK_Line : public TK_Keyed_Record {
 public:
  ZTK_Line() : TK_Keyed_Record(TKE_Line) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_points[6] = {};
};

// Marker (0x58), distant light (0x64) or local light (0x2E): a point or direction.
class ZTK_API ZTK_Point : public TK_Keyed_Record {
 public:
  explicit ZTK_Point(int opcode = TKE_Marker) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_point[3] = {};
  std::string m_options;
};

// Circle (0x43), circular arc (0x63), chord (0x5C) or wedge (0x77): three points and an optional centre.
class ZTK_API ZTK_Circle : public TK_Keyed_Record {
 public:
  explicit ZTK_Circle(int opcode = TKE_Circle) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_points[9] = {};  // start, middle, end
  unsigned char m_has_center = 0;
  float m_center[3] = {};
  // A circle made from centre, radius and normal (needs m_has_center): made again from them.
  unsigned char m_by_radius = 0;
  float m_radius = 0.0f;
  float m_normal[3] = {};
};

// Ellipse (0x45) or elliptical arc (0x65).
class ZTK_API ZTK_Ellipse : public TK_Keyed_Record {
 public:
  explicit ZTK_Ellipse(int opcode = TKE_Ellipse) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_points[9] = {};  // centre, major point, minor point
  float m_limits[2] = {0.0f, 1.0f};
};

class ZTK_API ZTK_NURBS_Curve : public TK_Keyed_Record {
 public:
  ZTK_NURBS_Curve() : TK_Keyed_Record(TKE_NURBS_Curve) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int m_degree = 0;
  int m_control_point_count = 0;
  std::vector<float> m_points;
  std::vector<float> m_weights;  // empty: all 1
  std::vector<float> m_knots;    // empty: uniform clamped
  float m_start = 0.0f, m_end = 1.0f;
};

class ZTK_API ZTK_Grid : public TK_Keyed_Record {
 public:
  ZTK_Grid() : TK_Keyed_Record(TKE_Grid) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  std::string m_type;
  float m_points[9] = {};  // origin, reference 1, reference 2
  int m_counts[2] = {};
};

// Image: position, format text, size and pixels (coding 0: raw bytes as the format lays them out).
class ZTK_API ZTK_Image : public TK_Keyed_Record {
 public:
  ZTK_Image() : TK_Keyed_Record(TKE_Image) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_position[3] = {};
  std::string m_format;
  int m_width = 0, m_height = 0;
  unsigned char m_coding = 0;
  std::vector<unsigned char> m_bytes;
};

// Text (0x54, UTF-8) or text with encoding (0x78, e.g. 16-bit units).
class ZTK_API ZTK_Text : public TK_Keyed_Record {
 public:
  explicit ZTK_Text(int opcode = TKE_Text) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_position[3] = {};
  std::string m_encoding;  // empty for 0x54
  std::string m_string;    // bytes in that encoding
};

// Cutting plane (one plane) or cutting section (m_section 1, several planes).
class ZTK_API ZTK_Cutting_Plane : public TK_Keyed_Record {
 public:
  ZTK_Cutting_Plane() : TK_Keyed_Record(TKE_Cutting_Plane) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  unsigned char m_section = 0;
  std::vector<float> m_planes;  // 4 per plane
};

class ZTK_API ZTK_Spot_Light : public TK_Keyed_Record {
 public:
  ZTK_Spot_Light() : TK_Keyed_Record(TKE_Spot_Light) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_position[3] = {};
  float m_target[3] = {};
  std::string m_options;
};

class ZTK_API ZTK_Area_Light : public TK_Keyed_Record {
 public:
  ZTK_Area_Light() : TK_Keyed_Record(TKE_Area_Light) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int m_count = 0;
  std::vector<float> m_points;
  std::string m_options;
};

// NURBS surface: degrees, counts, control points (u fastest), weights and knot vectors (each empty
// when the surface was made without them).
class ZTK_API ZTK_NURBS_Surface : public TK_Keyed_Record {
 public:
  ZTK_NURBS_Surface() : TK_Keyed_Record(TKE_NURBS_Surface) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  int m_degrees[2] = {};  // u, v
  int m_counts[2] = {};   // u, v
  std::vector<float> m_points;
  std::vector<float> m_weights;
  std::vector<float> m_u_knots, m_v_knots;
};

// Cylinder (0x59: two points, one radius) or polycylinder (0x71: points, one radius up to one per
// point), with its caps text.
class ZTK_API ZTK_PolyCylinder : public TK_Keyed_Record {
 public:
  explicit ZTK_PolyCylinder(int opcode = TKE_PolyCylinder) : TK_Keyed_Record(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  std::vector<float> m_points;
  std::vector<float> m_radii;
  std::string m_caps;
};

class ZTK_API ZTK_Sphere : public TK_Keyed_Record {
 public:
  ZTK_Sphere() : TK_Keyed_Record(TKE_Sphere) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  TK_Status Clone(BStreamFileToolkit& tk, BBaseOpcodeHandler** handler) const override;
  void Reset() override;

  float m_center[3] = {};
  float m_radius = 0.0f;
  float m_axis[3] = {};
  float m_ortho[3] = {};
};

#endif
