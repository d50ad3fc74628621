// Point-cloud text read as a file; the first byte picks the kind (pts, ptx, xyz) and small shell
// sizes and batches, so that the trees split and several batches run on small inputs.
#include <cstdlib>

#include "FuzzReaderSupport.h"
#include "io/ZIOUtilityPointCloud.h"
#include "FuzzSanitizerOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kinds[] = {"pts", "ptx", "xyz"};
  const int pick = data[0];
  const std::string input = zvfuzz::InputFile(data + 1, size - 1, kinds[pick % 3]);
  if (input.empty()) return 0;
  const zvfuzz::ResetAfter reset;
  const long target = zvfuzz::FreshTree();
  ZIOUtilityPointCloud::SetBatchSize(1 + (pick >> 2) * 16);
  ZPointCloudOptions cloud;
  cloud.m_MaxShellSize = 8 + (pick & 0x30);
  cloud.m_MinShellSize = 2;
  cloud.m_IntensityLevels = (pick & 0x40) ? 0 : 16;
  ZInputHandlerOptions options;
  options.m_pPointCloudOptions = &cloud;
  ZIOUtilityPointCloud reader;
  reader.FileInputByKey(input.c_str(), target, &options);
  if (zvfuzz::StrayFiles() != 0) std::abort();
  return 0;
}
