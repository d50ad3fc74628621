#pragma once
// ZIOUtilityZMF: ZMF metafiles, the graphics system's own text form of a segment tree, read and written
// through its metafile calls. The I/O manager makes one instance per direction and registers it for "zmf".
#include <string>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityZMF : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityZMF();
  ~ZIOUtilityZMF() override;

  const char* GetInputName() override { return "ZIOUtilityZMF"; }
  const char* GetOutputName() override { return "ZIOUtilityZMF"; }
  const char* GetInputTypesString() override { return "zmf"; }
  const char* GetOutputTypesString() override { return "zmf"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  // 1 read, 3 key -1 or a file that is missing, unreadable or no metafile (the segment is left as it
  // was, and the information text names the file), 5 null name, a name ending in a separator, or a
  // directory that cannot be quoted. The options are not read.
  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;
  // 1 written, 3 key -1 or a failed write (an existing file is kept), 5 as for reading.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

  // The metafile call's options text for a path and the file name part; false when the name has no
  // file name part or its directory cannot be quoted.
  static bool MetafileOptions(const std::string& path, bool reading, std::string& options, std::string& file);
};
