#pragma once
// ZIOUtilityObj: Wavefront OBJ files with their MTL material libraries. Reading builds one shell per run of
// faces between material changes and group starts, in the model's child segment named after the material;
// each MTL material becomes colour and texture attributes of that same child. Writing puts every segment
// below a key into one OBJ group, each item with its own vertices (relative indices) in world space, every
// segment that sets a face or line colour into one MTL material, and texture images as TIFF files beside the
// OBJ, named after it ("model.obj" gives "model_tex0.tiff", ...).
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityObj : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityObj();
  ~ZIOUtilityObj() override;

  const char* GetInputName() override { return "ZIOUtilityObj"; }
  const char* GetOutputName() override { return "ZIOUtilityObj"; }
  const char* GetInputTypesString() override { return "obj"; }
  const char* GetOutputTypesString() override { return "obj"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  // 1 read (malformed lines are read as far as they parse; faces with bad corners are dropped and
  // their number reported as information), 3 key -1, a read error or a file without a face (an empty
  // file, or one that is no OBJ), 5 null name or a file that cannot be opened. A failure is told in
  // the information text with the line where the reader stopped.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;

  // 1 written, 3 key -1 or the OBJ file not written (an old file is kept), 5 null name. The MTL file
  // is the name with its last three characters replaced by "mtl"; a name ending in "mtl", shorter
  // than three characters or with a folder separator among its last three gets ".mtl" appended. When
  // the MTL file cannot be made the OBJ file is written without materials. A texture image that cannot
  // be written is left out of the MTL file and the rest is written: 3, with a note naming the image
  // and why. Every failure is told in the information text with its cause.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;
  // The write itself; false when the OBJ file could not be written.
  bool WriteObjFile(long key, ZOutputHandlerOptions* options, const wchar_t* name);

  // Reads one MTL file into the open segment (the model segment); a missing file changes nothing.
  void ReadObjMaterialLibrary(const wchar_t* path);

  // The child segment name of a material, quoted as one component, and the texture name derived from
  // it (the characters that would end an option text replaced). Both are the same wherever used.
  static std::string MaterialSegmentName(const std::string& material);
  static std::string MaterialTextureName(const std::string& material);
};
