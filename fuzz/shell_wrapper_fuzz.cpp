// Distinct-normal faces as a reader builds them from a file: source vertex, normal and texture indices
// and face lengths straight from the input, then the wrapper written back as a shell.
#include "utility/ZShellWrapper.h"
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
  if (size < 4 || size > 1 << 16) return 0;
  // Header: source vertex count, the count told to BeginAddFaces, normal and texture counts. The
  // reader checks normal and texture indices against its arrays, as the header asks.
  const int sources = data[0] + 1, told = std::min(sources, data[1] - 8), normalCount = data[2] % 8 + 1, textureCount = data[3] % 8 + 1;
  std::vector<ZPoint> points(static_cast<size_t>(sources)), normals(static_cast<size_t>(normalCount)),
      colors(512);
  for (int i = 0; i < sources; ++i) points[i].Set(float(i % 13), float(i % 5), float(i));
  for (int i = 0; i < normalCount; ++i) normals[i].Set(0, 0, 1);
  std::vector<float> textures(3 * static_cast<size_t>(textureCount), 0.5f);
  std::vector<int> ints((size - 4) / 4);
  if (!ints.empty()) std::memcpy(ints.data(), data + 4, ints.size() * 4);

  ZC_Open_Segment("/fuzz");
  {
    ZShellWrapper w;
    w.BeginAddFaces(told);
    std::vector<int> v, n, t;
    for (size_t at = 0; at < ints.size();) {
      const int count = ints[at] % 400;  // corners, negative too
      ++at;
      v.clear();
      n.clear();
      t.clear();
      for (int i = 0; i < count && at < ints.size(); ++i, ++at) {
        const unsigned bits = static_cast<unsigned>(ints[at]);
        v.push_back(static_cast<int>(bits % 1024) - 8);
        n.push_back(static_cast<int>(bits >> 10) % normalCount - ((bits >> 20) & 1));
        t.push_back(static_cast<int>(bits >> 12) % textureCount);
      }
      const int corners = count < 0 ? count : int(v.size());
      switch (count & 3) {
        case 0: w.AddNextFaceWithDistinctNormals(points.data(), normals.data(), v.data(), n.data(), corners); break;
        case 1:
          w.AddNextFaceWithDistinctNormalsAndTexture(points.data(), normals.data(), textures.data(), v.data(),
                                                     n.data(), t.data(), corners);
          break;
        default:
          w.AddNextFaceWithDistinctNormalsAndColor(points.data(), normals.data(), v.data(), n.data(), colors.data(),
                                                   corners);
      }
    }
    w.EndAddFaces();
    w.Regenerate(-1, false, false);
    w.Regenerate(-1, false, true);
  }
  ZC_Close_Segment();
  ZC_Delete_Segment("/fuzz");
  return 0;
}
