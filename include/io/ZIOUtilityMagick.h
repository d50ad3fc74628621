#pragma once
// ZIOUtilityMagick: raster images read into and written from image geometry through the image library, for
// jpeg, jpg, bmp, gif, tif, tiff, png and tga files. Files are opened by the library's own code and handed
// over as bytes with the coder of their extension; JPEG and TGA files keep their own bytes.
#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityMagick : public ZInputHandler, public ZOutputHandler {
 public:
  ZIOUtilityMagick();
  ~ZIOUtilityMagick() override;

  const char* GetInputName() override { return "ZIOUtilityMagick"; }
  const char* GetOutputName() override { return "ZIOUtilityMagick"; }
  const char* GetInputTypesString() override { return "jpeg;jpg;bmp;gif;tif;tiff;png;tga"; }
  const char* GetOutputTypesString() override { return "jpeg;jpg;bmp;gif;tif;tiff;png;tga"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleImage; }
  ZOutputHandlerStyle GetOutputStyle() override { return ZOutputHandlerStyleImage; }
  void RegisterInputHandlerTypes() override;
  void RegisterOutputHandlerTypes() override;

  // 1 read ("grayscale", "RGBA", "RGB", or "jpeg" / "tga" with the file's bytes, then ", name = "
  // and ", local" from the options); 3 a bad key, a file that is not a regular readable file of its
  // extension's type, or anything the library refuses; 5 null name.
  using ZInputHandler::FileInputToImageKey;
  ZFileInputResult FileInputToImageKey(const wchar_t* name, long* imageKey, long key,
                                       ZInputHandlerOptions* options) override;
  // 1 written; 3 an image key of 0, a format other than grayscale, rgb, rgba, jpeg or tga, an empty
  // image or a failed encode or write (an old file is kept); 5 null name.
  using ZOutputHandler::FileOutputFromImageKey;
  ZFileOutputResult FileOutputFromImageKey(const wchar_t* name, long imageKey,
                                           ZOutputHandlerOptions* options) override;
};
