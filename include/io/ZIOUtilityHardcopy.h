#pragma once
// ZIOUtilityHardcopy: the printers' common part: the view printed in two passes through one of the
// graphics system's hardcopy drivers ("postscript", "hpgl2", "cgm3", "pdf"). Each printer registers its
// extension only when the graphics system has its driver ("/driver/<type>").
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityHardcopy : public ZOutputHandler {
 public:
  ~ZIOUtilityHardcopy() override;

  const char* GetOutputDefaultHSRA() override { return "painters"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleHardcopy; }
  void RegisterOutputHandlerTypes() override;

  // 1 printed; 3 key -1, no options or no view in them, a failed raster pass, or a print that left no
  // new file at the name (an existing file is kept; the information text names it); 5 null name or a
  // name that cannot be quoted into a driver path. The driver segment of the print is deleted.
  using ZOutputHandler::FileOutputByKey;
  ZFileOutputResult FileOutputByKey(const wchar_t* name, long key, ZOutputHandlerOptions* options) override;

 protected:
  // driverType: "postscript", "hpgl2", "cgm3"; extension: the registered key.
  ZIOUtilityHardcopy(const char* driverType, const char* extension);
  // Called before the print with the caller's options.
  virtual void AdjustOptions(ZOutputHandlerOptions* options) { (void)options; }
  // FileOutputByKey without the progress bracket, for handlers that print as one step of their own.
  ZFileOutputResult Print(const wchar_t* name, long key, ZOutputHandlerOptions* options);
  // A window size that is not positive becomes a letter page (8.5 by 11) in the options.
  static void UseLetterPageWhenUnset(ZOutputHandlerOptions* options);

 private:
  const char* m_DriverType;
  const char* m_Extension;
};

// Prints to PostScript (".ps"), on a letter page unless the options give a window size.
class Z_API ZIOUtilityPostscript : public ZIOUtilityHardcopy {
 public:
  ZIOUtilityPostscript() : ZIOUtilityHardcopy("postscript", "ps") {}
  const char* GetOutputName() override { return "ZIOUtilityPostscript"; }
  const char* GetInputName() { return "ZIOUtilityPostscript"; }
  const char* GetOutputTypesString() override { return "ps"; }

 protected:
  // A window size that is not positive becomes a letter page in the caller's options.
  void AdjustOptions(ZOutputHandlerOptions* options) override { UseLetterPageWhenUnset(options); }
};

// Prints to HP-GL/2 (".hp").
class Z_API ZIOUtilityHPGL2 : public ZIOUtilityHardcopy {
 public:
  ZIOUtilityHPGL2() : ZIOUtilityHardcopy("hpgl2", "hp") {}
  const char* GetOutputName() override { return "ZIOUtilityHPGL2"; }
  const char* GetOutputTypesString() override { return "hp"; }
};

// Prints to a CGM metafile (".cgm").
class Z_API ZIOUtilityCGM : public ZIOUtilityHardcopy {
 public:
  ZIOUtilityCGM() : ZIOUtilityHardcopy("cgm3", "cgm") {}
  const char* GetOutputName() override { return "ZIOUtilityCGM"; }
  const char* GetOutputTypesString() override { return "cgm"; }
};
