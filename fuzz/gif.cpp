// GIF bytes read as an image in each of the three pixel forms.
#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityGif.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "gif");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityGif gif;
  for (const char* format : {"rgb", "mapped 8", "mapped 8, packed"}) {
    ZInputHandlerOptions options;
    options.m_pImageFormat = format;
    long key = -1;
    gif.FileInputToImageKey(input.c_str(), &key, target, &options);
  }
  return 0;
}
