#pragma once
// ZIOUtilityTiff: writes uncompressed RGB TIFF files from "rgb" and "rgba" images (alpha dropped), one row
// per strip; ZTiffInternal also reads uncompressed 8-bit gray and RGB files (kept private: the library reads
// TIFF through the image library, this reader checks the writer).
#include <cstdint>
#include <string>
#include <vector>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityTiff : public ZOutputHandler {
 public:
  ZIOUtilityTiff();
  ~ZIOUtilityTiff() override;

  const char* GetOutputName() override { return "ZIOUtilityTiff"; }
  const char* GetOutputTypesString() override { return "tif;tiff"; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleImage; }
  void RegisterOutputHandlerTypes() override;

  // 1 written; 3 an image key of 0, an image that is not "rgb" or "rgba", a width or height outside
  // 1-65535, or a failed write (no file is left then, an old one is kept); 5 null name.
  using ZOutputHandler::FileOutputFromImageKey;
  ZFileOutputResult FileOutputFromImageKey(const wchar_t* name, long imageKey, ZOutputHandlerOptions* options) override;
  ZFileOutputResult FileOutputFromImageKey(const unsigned short* name, long imageKey, ZOutputHandlerOptions* options);
};

// The TIFF writer's own calls, and a reader of what it writes, for checking the writer.
class Z_API ZTiffInternal {
 public:
  static bool ImageToTiff(long imageKey, const wchar_t* name);
  // Whether ImageToTiff takes the image: "rgb" or "rgba", 1-65535 pixels each way.
  static bool TakesImage(long imageKey);

 private:
  friend struct ZTiffInternalAccess;
  // 1 read, 0 the file cannot be opened or read, -2 not a file this reader takes.
  int ReadImage(const std::string& path, std::vector<unsigned char>* pixels, int* width, int* height,
                int* samples);
  bool m_bLittleEndian = true;
};
