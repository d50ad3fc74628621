// Settings files in the registry-hive layout: any bytes give the options read so far, never a crash.
#include "utility/ZRQXOptions.h"

#include <cstddef>
#include <cstdint>
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  ZRQXOptions options(data, size);
  for (const auto& option : options.GetOptions()) (void)options.getOption(option.first.c_str());
  return 0;
}
