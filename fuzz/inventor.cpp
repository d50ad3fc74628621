// Inventor bytes read into a fresh tree, in a private directory so that the texture files the bytes
// name resolve there: nodes, lists, images, definitions and every failure path.
#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityIV.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "iv");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityIV reader;
  reader.FileInputByKey(input.c_str(), target, nullptr);
  return 0;
}
