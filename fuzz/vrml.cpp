// VRML97 bytes read into a fresh tree from a private empty directory, so that Inline and texture
// urls resolve there (the input's own name among them). Memory and time per input are bounded.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityVRML.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Appended last, so they win over the run's general limits.
  static std::vector<char*> args(*argv, *argv + *argc);
  static char memory[] = "-malloc_limit_mb=256";
  static char timeout[] = "-timeout=10";
  args.push_back(memory);
  args.push_back(timeout);
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
  zvfuzz::PrivateDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = zvfuzz::InputFile(data, size, "wrl");
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityVRML vrml;
  vrml.FileInputByKey(input.c_str(), target, nullptr);
  return 0;
}
