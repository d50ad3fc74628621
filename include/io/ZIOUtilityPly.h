#pragma once
// ZIOUtilityPly: PLY polygon files. Reading (ASCII, binary little- and big-endian) makes one shell in the
// segment given by key, with vertex colours, vertex normals or face colours when the file has them; nothing
// is inserted unless the whole file reads. Writing takes every visible face below a segment (shells, and
// cylinders, spheres, polygons, meshes, NURBS surfaces and the like as the graphics system tessellates them),
// with modelling matrices applied, splits the faces into triangles whose edges are at most 1/64 of the
// model's bounding diagonal and writes one binary big-endian file.
//
// The format flags persist between calls: a file without a "format" line is read in the format of
// the last file read or written by this handler (a new handler reads ASCII).
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

namespace zv_io {
class ZIOByteReader;
struct PlyLayout;
}  // namespace zv_io

class Z_API ZIOUtilityPly : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityPly();
  ~ZIOUtilityPly() override;

  const char* GetInputName() override { return "ZIOUtilityPly"; }
  const char* GetOutputName() override { return "ZIOUtilityPly"; }
  const char* GetInputTypesString() override { return "ply"; }
  const char* GetOutputTypesString() override { return "ply"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  // 1 read; 3 no vertex element, no vertices, a property that cannot be read, a count beyond the
  // data, a bad face index, or a file that ends early (nothing inserted); 5 null name or a file that
  // cannot be opened. Every failure is told in the information text with the byte where the reader
  // stopped. Vertices without faces (no face element, a count of 0, or faces behind another element,
  // which cannot be stepped over) are kept as a shell of points shown as vertex markers.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;
  // 1 written; 3 key -1, a key that names no segment or nothing visible to write (the old file is kept);
  // 5 null name or a file that cannot be created. Every failure is told in the information text with
  // its cause.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

 private:
  bool read_ply_header(zv_io::ZIOByteReader& in, long long* vertices, long long* faces, zv_io::PlyLayout* layout);

  bool m_Binary = false;
  bool m_BigEndian = false;
  bool m_VertexColors = false, m_VertexNormals = false, m_FaceColors = false;
};
