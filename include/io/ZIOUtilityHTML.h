#pragma once
// ZIOUtilityHTML: writes an HTML page that shows a model, saved beside it as a ZSF file by the view, in a web
// viewer control. The control's class id and download location are the host's settings; there are no built-in
// values.
#include <string>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityHTML : public ZOutputHandler {
 public:
  ZIOUtilityHTML();
  ~ZIOUtilityHTML() override;

  const char* GetOutputName() override { return "ZIOUtilityHTML"; }
  const char* GetOutputTypesString() override { return "html;htm"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleHTML; }
  void RegisterOutputHandlerTypes() override;

  // 1 written, 3 the page could not be written (an existing file is kept), 5 null name. Of the options
  // only WindowWidth and WindowHeight are read (percentages of the browser window, 1 to 100, 50 when
  // 0 or without options); the key is not read.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

  static void SetControlClassId(const char* classId);
  static void SetControlDownloadLocation(const char* location);

  // The page for a model name and sizes in percent.
  static std::string Page(const std::string& modelName, int widthPercent, int heightPercent);
  // The model name of a page's file name: after the last "/" (else "\"), cut before the last ".".
  static std::string ModelName(const std::string& path);
};
