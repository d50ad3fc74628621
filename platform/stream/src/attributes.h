#ifndef ZELVAR_STREAM_ATTRIBUTES_H
#define ZELVAR_STREAM_ATTRIBUTES_H
// The toolkit's own attribute and user-data records (not meant for subclassing).
#include "zelvar_stream/records.h"

#include "walker.h"

#include <memory>

namespace zsf {
class ItemScope;
class ContextScope;
}  // namespace zsf

// Opens what an attribute record applies to, for its Execute: the bracketed item, else the reading
// context's segment.
class AttributeTarget {
 public:
  explicit AttributeTarget(BStreamFileToolkit& tk);
  ~AttributeTarget();
  AttributeTarget(const AttributeTarget&) = delete;
  AttributeTarget& operator=(const AttributeTarget&) = delete;
  bool ok() const { return m_ok; }

 private:
  std::unique_ptr<zsf::ItemScope> m_item;
  std::unique_ptr<zsf::ContextScope> m_context;
  bool m_ok = false;
};

class TK_Attribute_Bracket : public BBaseOpcodeHandler {
 public:
  explicit TK_Attribute_Bracket(int opcode) : BBaseOpcodeHandler(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
};

class TK_Text_Attribute : public BBaseOpcodeHandler {
 public:
  TK_Text_Attribute() : BBaseOpcodeHandler(TKE_Text_Attribute) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  unsigned char m_class = 0;
  std::string m_text;
};

class TK_Number_Attribute : public BBaseOpcodeHandler {
 public:
  TK_Number_Attribute() : BBaseOpcodeHandler(TKE_Number_Attribute) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  unsigned char m_class = 0;
  std::vector<double> m_values;
  long long m_integer = 0;  // the user value
};

class TK_User_Data : public BBaseOpcodeHandler {
 public:
  TK_User_Data() : BBaseOpcodeHandler(TKE_User_Data) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  struct Entry {
    long index;
    std::vector<char> bytes;
  };
  std::vector<Entry> m_entries;
};

// Adds the attribute records of a segment (after its open record) or of an item (bracketed).
void zsf_plan_attributes(std::vector<ZTK_Walker::Step>& out, long key, bool item);



// A reference to an object written earlier in the stream, named by its stream index.
class TK_Reference : public TK_Keyed_Record {
 public:
  TK_Reference() : TK_Keyed_Record(TKE_Reference) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  int m_index = -1;
};

constexpr unsigned char TKE_Reopen_Segment = 0x2A;

// Opens again a segment read earlier, named by its stream index: the records up to its close record
// go into it. The writer puts a reference whose target comes later in the walk there, behind the target.
class TK_Reopen_Segment : public BBaseOpcodeHandler {
 public:
  TK_Reopen_Segment() : BBaseOpcodeHandler(TKE_Reopen_Segment) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  int m_index = -1;
};

// A style by name (resolved by the graphics system when it is used).
class TK_Named_Style : public TK_Keyed_Record {
 public:
  TK_Named_Style() : TK_Keyed_Record(TKE_Named_Style) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  std::string m_name;
};


// Opcodes of the toolkit's own item records that the public list leaves to the toolkit.
constexpr unsigned char TKE_Subitem_Data = 0x46;  // per-vertex, per-face, per-edge data of a shell or mesh
constexpr unsigned char TKE_Shell_LOD = 0x4F;     // one level of detail of a shell

// The user indices of a segment or item: (index, value) pairs. Values are numbers only: whatever a
// file holds is set as data and never used as an address.
class TK_User_Index : public BBaseOpcodeHandler {
 public:
  TK_User_Index() : BBaseOpcodeHandler(TKE_User_Index) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  std::vector<std::pair<long long, long long>> m_indices;
};

// What a shell or mesh carries besides what its own record holds: colours, visibilities, normals and
// regions per element, visible edges, and the attributes of single faces, vertices, edges and regions.
// Arrays are either absent or sized exactly to the element counts the record announces, which must be
// the item's own.
class TK_Subitem_Data : public BBaseOpcodeHandler {
 public:
  TK_Subitem_Data() : BBaseOpcodeHandler(TKE_Subitem_Data) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  struct Colors {  // types per element (0 none, 1 value, 2 index); values: 3 per value, 1 per index
    std::vector<char> types;
    std::vector<float> values;
  };
  struct Sub {
    char kind;  // 'f', 'v', 'e', 'r'
    int a, b;
    std::string color, visibility;
  };
  struct Edge {
    int a, b;
    char on;
  };
  std::uint32_t m_points = 0, m_faces = 0;
  Colors m_vertex_colors[3];  // faces, edges, markers
  Colors m_face_colors;
  std::vector<char> m_vertex_visibility, m_face_visibility;  // -1 unset, 0 off, 1 on
  std::vector<float> m_face_normals;                         // 0, 0, 0 unset
  std::vector<float> m_vertex_normals;                       // meshes (shells carry theirs)
  int m_parameter_width = 0;                                 // meshes
  std::vector<float> m_parameters;
  std::vector<int> m_face_regions;
  std::vector<Edge> m_edges;
  std::vector<Sub> m_subs;

  // Fills the record from the graphics system; false when key is no shell or mesh.
  bool Collect(long key);
  bool Empty() const;
};

// One level of detail of a shell: the level and the shells it holds.
class TK_Shell_LOD : public BBaseOpcodeHandler {
 public:
  TK_Shell_LOD() : BBaseOpcodeHandler(TKE_Shell_LOD) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  struct Shell {
    std::vector<float> points;
    std::vector<int> faces;
  };
  int m_level = 0;
  std::vector<Shell> m_shells;
};

// Definitions of one type (the opcode: texture, shader, named style, glyph, line style) in one scope:
// global (interpreted with key -1) or local to a segment (read back into the reading context).
class TK_Definitions : public BBaseOpcodeHandler {
 public:
  explicit TK_Definitions(unsigned char opcode) : BBaseOpcodeHandler(opcode) {}
  TK_Status Read(BStreamFileToolkit& tk) override;
  TK_Status Write(BStreamFileToolkit& tk) override;
  TK_Status Execute(BStreamFileToolkit& tk) override;
  TK_Status Interpret(BStreamFileToolkit& tk, long key, int variant = 0) override;
  using BBaseOpcodeHandler::Interpret;
  void Reset() override;

  struct Image {  // a texture's source image from outside the written tree, with the segment it lies in
    std::string segment, format;
    int width = 0, height = 0;
    std::vector<char> pixels;
  };
  struct Entry {
    std::string name, text, extra;  // extra: a shader's source
    std::vector<char> bytes;        // a glyph
    bool hasImage = false;
    Image image;
  };
  unsigned char m_local = 0;
  std::vector<Entry> m_entries;
};

// Sets the vertex normals that are set (not 0, 0, 0) of count vertices.
void zsf_set_vertex_normals(long key, int count, const float* normals);
// Records of a shell's or mesh's own data, added inside its attribute brackets; true when any.
bool zsf_plan_item_data(std::vector<ZTK_Walker::Step>& out, long key);
// Local definitions of a segment, added after its open record.
void zsf_plan_local_definitions(std::vector<ZTK_Walker::Step>& out, long key);
// Global definitions, for the definitions block.
void zsf_plan_definitions(ZTK_Walker& walker);
void zsf_install_definition_handlers(BStreamFileToolkit& tk);

#endif
