#pragma once
// ZIOUtilityVRML: reads VRML97 worlds into the segment given by key: transforms, shapes with materials and
// textures, text, primitives, indexed face and line sets, DEF and USE, Switch, LOD and Inline files. Each
// node is applied as soon as its closing brace is read; no scene graph is kept. DEF segments live under
// "?Include Library/VRML/Def/", textures under "/Include Library/VRML/Textures".
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityVRML : public ZInputHandler {
 public:
  ZIOUtilityVRML();
  ~ZIOUtilityVRML() override;

  const char* GetInputName() override { return "ZIOUtilityVRML"; }
  const char* GetInputTypesString() override { return "wrl"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;

  // 1 read; 3 key -1, a file that is not a readable regular file, or any malformed node (what was
  // built before it stays); 5 null name. Inline files are read into the same segment: a file already
  // being read, or one nested deeper than kMaxInlineDepth, is refused with an information text.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;

  static const int kMaxInlineDepth = 16;
};
