// STL bytes read as a file (the form told by the bytes themselves), then the result written back in
// both forms.
#include <cstdlib>

#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityStl.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "stl");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityStl stl;
  stl.FileInputByKey(input.c_str(), target, nullptr);
  const std::string output = zvfuzz::PrivateDirectory() + "/output.stl";
  for (bool ascii : {false, true}) {
    ZOutputHandlerOptions options;
    options.SetAscii(ascii);
    stl.FileOutputByKey(output.c_str(), target, &options);
  }
  std::remove(output.c_str());
  if (zvfuzz::StrayFiles() != 0) std::abort();
  return 0;
}
