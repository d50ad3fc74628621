// MTL bytes read as a material library into the model segment.
#include <cwchar>

#include "FuzzReaderSupport.h"
#include "foundation/Z_UTF32.h"
#include "io/ZIOUtilityObj.h"
#include "FuzzSanitizerOptions.h"

// Puts the input in a file and reads it with a fresh tree's segment open, stopping early when no
// path comes back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "mtl");
  if (input.empty()) return 0;
  // Declared ahead of the reader, so it is destroyed after it.
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityObj obj;
  const Z_UTF32 wide(input.c_str());
  ZC_Open_Segment_By_Key(target);
  obj.ReadObjMaterialLibrary(reinterpret_cast<const wchar_t*>(wide.text()));
  ZC_Close_Segment();
  return 0;
}
