#pragma once
// ZIOUtilityZsf: ZSF stream files; reads and writes the library's native format through the stream toolkit.
// The I/O manager makes one instance per direction and registers it for "zsf".
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityZsf : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityZsf();
  ~ZIOUtilityZsf() override;

  const char* GetInputName() override { return "ZIOUtilityZsf"; }
  const char* GetOutputName() override { return "ZIOUtilityZsf"; }
  const char* GetInputTypesString() override { return "zsf"; }
  const char* GetOutputTypesString() override { return "zsf"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleModel; }
  const char* GetOutputDefaultHSRA() override { return nullptr; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  using ZInputHandler::FileInputByKey;
  ZFileInputResult FileInputByKey(const wchar_t* name, long key, ZInputHandlerOptions* options) override;
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

 private:
  ZFileOutputResult FileOutputCommon(const wchar_t* name, long key, ZOutputHandlerOptions* options);
};
