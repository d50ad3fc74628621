// Bytes through the image-library handler's guard, the file type chosen by the first byte.
#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityMagick.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kExtensions[] = {"png", "jpg", "bmp", "gif", "tif", "tga"};
  if (size == 0) return 0;
  const std::string input = zvfuzz::InputFile(data + 1, size - 1, kExtensions[data[0] % 6]);
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityMagick magick;
  long key = -1;
  magick.FileInputToImageKey(input.c_str(), &key, target, nullptr);
  return 0;
}
