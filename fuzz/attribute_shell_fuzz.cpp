// The attribute-shell builder as the file readers call it: points, a face list with holes, normals,
// colours, colour indices and texture parameters with their own corner lists, all decoded from the
// input. Every array has exactly the size given with it, so a read outside one is a sanitizer finding;
// the inserted shell must index only its own points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quiet_errors.h"
#include "utility/ZUtilityGeometryCreation.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  uint8_t next() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  // Small signed values hit counts, holes and indices near the ends of the arrays.
  int small() { return int(int8_t(next())); }
  float real() {
    const uint8_t b = next();
    if (b == 0xff) return NAN;
    if (b == 0xfe) return INFINITY;
    return float(int(b % 16) - 8) * 0.5f;
  }
};

std::vector<float> reals(Bytes& in, size_t count) {
  std::vector<float> out(count);
  for (float& v : out) v = in.real();
  return out;
}

std::vector<int> list(Bytes& in, size_t count) {
  std::vector<int> out(count);
  for (int& v : out) v = in.small();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  Bytes in{data, size};
  const int pointCount = in.next() % 24;
  const int length = in.next() % 96;
  const uint8_t given = in.next();
  const int counts[4] = {in.next() % 8, in.next() % 8, in.next() % 8, in.next() % 8};
  const int width = int(in.next() % 5) - 1;  // -1 to 3
  const float crease = float(int(in.next()) - 32);
  const int cut = in.next();  // a shorter face-list length passed with the same arrays

  const std::vector<float> points = reals(in, 3 * size_t(pointCount));
  const std::vector<int> faces = list(in, size_t(length));
  const std::vector<float> normals = reals(in, 3 * size_t(counts[0]));
  const std::vector<float> colours = reals(in, 3 * size_t(counts[1]));
  const std::vector<float> indices = reals(in, size_t(counts[2]));
  const std::vector<float> parameters = reals(in, size_t(counts[3]) * size_t(width > 0 ? width : 0));
  std::vector<int> lists[4];
  for (int a = 0; a < 4; ++a)
    if (given & (1 << a)) lists[a] = list(in, size_t(length));
  auto listOf = [&](int a) { return lists[a].empty() ? nullptr : lists[a].data(); };
  auto arrayOf = [](const std::vector<float>& v) { return v.empty() ? nullptr : v.data(); };

  ZC_Open_Segment("/fuzz");
  for (int used : {length, length > 0 ? cut % (length + 1) : 0}) {
    const long key = ZUtilityGeometryCreation::CreateShellWithFaceSpecificVertexAttributes(
        pointCount, arrayOf(points), used, faces.empty() ? nullptr : faces.data(), counts[0], arrayOf(normals),
        listOf(0), counts[1], arrayOf(colours), listOf(1), counts[2], arrayOf(indices), listOf(2), counts[3],
        arrayOf(parameters), listOf(3), width, crease);
    if (key == -1) continue;
    int shellPoints = 0, shellLength = 0;
    ZC_Show_Shell_Size(key, &shellPoints, &shellLength);
    std::vector<float> shellXyz(3 * size_t(shellPoints) + 3);
    std::vector<int> shellFaces(size_t(shellLength) + 1);
    ZC_Show_Shell(key, &shellPoints, shellXyz.data(), &shellLength, shellFaces.data());
    if (shellLength > used) __builtin_trap();
    for (int at = 0; at < shellLength;) {
      const int n = std::abs(shellFaces[size_t(at)]);
      if (n == 0 || at + n >= shellLength) __builtin_trap();
      for (int c = 1; c <= n; ++c)
        if (shellFaces[size_t(at + c)] < 0 || shellFaces[size_t(at + c)] >= shellPoints) __builtin_trap();
      at += n + 1;
    }
  }
  ZC_Flush_Geometry(".");
  ZC_Close_Segment();
  return 0;
}
