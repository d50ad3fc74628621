#pragma once
// ZIOUtilityStl: STL files, ASCII and binary. Reading welds the triangles into shells of the segment given by
// key (one shell per 40,000 triangles of a binary file, one for an ASCII file); writing puts every triangle
// of the visible faces below a segment, with modelling matrices applied and includes and references followed,
// into one file: ASCII when the options ask for it, binary otherwise.
#include <string>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

namespace zv_io {
class ZIOByteReader;
}  // namespace zv_io

class Z_API ZIOUtilityStl : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityStl();
  ~ZIOUtilityStl() override;

  const char* GetInputName() override { return "ZIOUtilityStl"; }
  const char* GetOutputName() override { return "ZIOUtilityStl"; }
  const char* GetInputTypesString() override { return "stl"; }
  const char* GetOutputTypesString() override { return "stl"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  // 1 read, 3 unreadable, not STL, without a usable facet, or a binary file holding fewer facets than
  // its header counts (its whole facets are kept), 5 null name. Every failure and every dropped facet
  // is told in the information text. The segment gets "no lighting interpolation" whatever the
  // result; a file that fails part-way leaves the shells of its complete batches. Points are welded
  // only where they are equal, so no triangle with area is lost.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;
  // 1 written, 3 key -1 or a failed write (the old file is kept), 5 null name, 6 no options.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

  // Triangles in one binary batch: each batch is welded and inserted as one shell.
  static const int kBatchTriangles = 40000;

 private:
  ZFileInputResult ReadStlFile(const std::string& path);
  ZFileInputResult ReadStlFileAscii(zv_io::ZIOByteReader& in, const std::string& path);
  ZFileInputResult ReadStlFileBinary(zv_io::ZIOByteReader& in, const std::string& path);
};
