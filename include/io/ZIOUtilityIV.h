#pragma once
// ZIOUtilityIV: reads Inventor ASCII scene files: separators, transforms, materials, textures, face and line
// sets, primitives and named definitions, translated in one pass into segments, attributes and shells.
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityIV : public ZInputHandler {
 public:
  ZIOUtilityIV();
  ~ZIOUtilityIV() override;

  const char* GetInputName() override { return "ZIOUtilityIV"; }
  const char* GetInputTypesString() override { return "iv"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;

  // 1 read; 3 key -1, a file that cannot be opened, data that ends inside a node, a NUL byte, a
  // token over 255 characters, or any value or index that does not fit (what was built before the
  // failure stays, and the information text says the file could not be loaded); 5 null name.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;
};
