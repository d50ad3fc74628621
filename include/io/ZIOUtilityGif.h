#pragma once
// ZIOUtilityGif: reads the first image of a GIF file as an image of a segment, through the library's own LZW
// decoder. Formats: "rgb" (colours expanded), "mapped 8" (indices, the colour table as the segment's colour
// map) and "mapped 8, packed" (only the colours used, renumbered in order); blanks and case ignored.
#include <cstddef>
#include <cstdint>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class Z_API ZIOUtilityGif : public ZInputHandler {
 public:
  ZIOUtilityGif();
  ~ZIOUtilityGif() override;

  const char* GetInputName() override { return "ZIOUtilityGif"; }
  const char* GetInputTypesString() override { return "gif"; }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleImage; }
  void RegisterInputHandlerTypes() override;

  // 1 read, 3 anything else (format, file, decoding), 5 null name.
  using ZInputHandler::FileInputToImageKey;
  ZFileInputResult FileInputToImageKey(const wchar_t* name, long* imageKey, long key,
                                       ZInputHandlerOptions* options) override;

  // LZW data in sub-blocks at [data, data + size) into out (count bytes). Pixels the data does not
  // reach (it ends at a 0 sub-block) are 0. False for a code size outside 2-8, a code beyond the next
  // free one, or data that ends without its 0 sub-block or end code.
  static bool DecodeLzw(const unsigned char* data, size_t size, int codeSize, unsigned char* out, size_t count,
                        size_t* used = nullptr);
};
