// Face sets as a file may give them to the sparse shells: counts, indices and lengths straight from
// the input, inserted against one shared vertex array, queried and deleted again.
#include "utility/ZUtilitySparseShell.h"
#include "zelvar/zc.h"
#include "quiet_errors.h"
#include "FuzzSanitizerOptions.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::QuietErrors();
  if (size < 2 || size > 1 << 16) return 0;
  // The first byte sizes the vertex array, the rest are face lists of 32-bit integers, split in two
  // shells at the second byte.
  const int pointCount = data[0];
  std::vector<ZPoint> points(static_cast<size_t>(pointCount));
  for (int i = 0; i < pointCount; ++i) points[i].Set(float(i), float(i % 7), float(i % 3));
  std::vector<int> ints((size - 2) / 4);
  if (!ints.empty()) std::memcpy(ints.data(), data + 2, ints.size() * 4);
  const size_t split = std::min<size_t>(data[1], ints.size());

  ZC_Open_Segment("/fuzz");
  {
    ZUtilitySparseShell sparse(true, true);
    const long a = sparse.KInsertShell(pointCount, points.data(), int(split), ints.data());
    const long b = sparse.KInsertShell(pointCount, points.data(), int(ints.size() - split), ints.data() + split);
    for (int g = -1; g <= pointCount; ++g) {
      const int pairs = sparse.GetPairCount(g);
      std::vector<long> keys(static_cast<size_t>(pairs) + 1);
      std::vector<int> locals(static_cast<size_t>(pairs) + 1);
      sparse.GetPairs(g, keys.data(), locals.data());
      long key = 0;
      int local = 0, global = 0;
      sparse.GetPair(g, pairs, &key, &local);
      if (pairs > 0 && sparse.GetPair(g, 0, &key, &local)) sparse.GetIndex(key, local, &global);
    }
    if (a != -1) sparse.EditShellPoints(a, 0, 1, 0, nullptr);
    if (a != -1) sparse.DeleteByKey(a);
    if (b != -1) sparse.DeleteByKey(b);
  }
  ZC_Close_Segment();
  ZC_Delete_Segment("/fuzz");
  return 0;
}
