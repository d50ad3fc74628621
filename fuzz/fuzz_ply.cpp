// PLY bytes read as a file; a model that loads is written back and read again.
#include <cstdlib>

#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityPly.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "ply");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityPly ply;
  if (ply.FileInputByKey(input.c_str(), target, nullptr) == InputOK) {
    const std::string output = zvfuzz::PrivateDirectory() + "/output.ply";
    ZOutputHandlerOptions options;
    if (ply.FileOutputByKey(output.c_str(), target, &options) == OutputOK)
      ply.FileInputByKey(output.c_str(), ZC_Create_Segment("/again"), nullptr);
    std::remove(output.c_str());
  }
  if (zvfuzz::StrayFiles() != 0) std::abort();
  return 0;
}
