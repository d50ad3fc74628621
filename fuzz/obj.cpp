// OBJ bytes read into a fresh tree: faces, groups, materials and any library the bytes name; what was
// read is written out again.
#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityObj.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "obj");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityObj obj;
  obj.FileInputByKey(input.c_str(), target, nullptr);
  ZIOUtilityObj writer;
  writer.FileOutputByKey((zvfuzz::PrivateDirectory() + "/input.out.obj").c_str(), target, nullptr);
  return 0;
}
