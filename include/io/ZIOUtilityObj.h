#pragma once
// Wavefront OBJ files with their MTL material libraries. Reading builds one shell per run of faces
// between material changes and group starts, in the model's child segment named after the material;
// each MTL material becomes colour and texture attributes of that same child.
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityObj : public ZInputHandler {
 public:
  ZIOUtilityObj();
  ~ZIOUtilityObj() override;

  const char* GetInputName() override { return "ZIOUtilityObj"; }
  const char* GetInputTypesString() override { return "obj"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;

  // 1 read (malformed lines are read as far as they parse; faces with bad corners are dropped and
  // their number reported as information), 2 key -1, 5 null name or a file that cannot be opened.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;

  // Reads one MTL file into the open segment (the model segment); a missing file changes nothing.
  void ReadObjMaterialLibrary(const wchar_t* path);

  // The child segment name of a material, quoted as one component, and the texture name derived from
  // it (the characters that would end an option text replaced). Both are the same wherever used.
  static std::string MaterialSegmentName(const std::string& material);
  static std::string MaterialTextureName(const std::string& material);
};
