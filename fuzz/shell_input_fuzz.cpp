// Shells, strips and compressed images from outside: any arrays must be refused cleanly or go through
// every shell computation without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quiet_errors.h"
#include "zelvar/zc.h"
#include "FuzzSanitizerOptions.h"

namespace {


// Cuts a typed array off the front of the input and moves data and size past it, so successive
// calls read successive parts. The count is cut to the whole elements left: with 10 bytes left, a
// request for 12 floats yields 2 and leaves 2 bytes.
template <class T>
std::vector<T> take(const uint8_t*& data, size_t& size, size_t count) {
  count = std::min(count, size / sizeof(T));
  std::vector<T> out(count);
  // memcpy, because the input bytes need not be aligned for T.
  if (count) std::memcpy(out.data(), data, count * sizeof(T));
  data += count * sizeof(T);
  size -= count * sizeof(T);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietErrors();
  if (size < 3) return 0;
  // The header asks for at most 31 points and 63 list entries. The bits of mode choose which
  // groups of calls run, and several can run for one input.
  const int pointCount = data[0] % 32;
  const int listLength = data[1] % 64;
  const int mode = data[2];
  data += 3;
  size -= 3;
  std::vector<float> points = take<float>(data, size, 3 * size_t(pointCount));
  std::vector<int> list = take<int>(data, size, listLength);
  // The counts follow what was read, not what the header asked for: 7 floats make 2 points.
  const int pc = static_cast<int>(points.size() / 3);
  const int fl = static_cast<int>(list.size());

  ZC_Open_Segment("/fuzz");
  if (mode & 1) {
    ZC_KEY key = ZC_Insert_Shell(pc, points.data(), fl, list.data());
    if (key != -1) {
      int spc = 0, len = 0, fic = 0;
      // The sizes reported here allocate the arrays that the next call fills.
      ZC_Show_Shell_By_Tristrips_Size(key, &spc, &len, &fic);
      std::vector<int> strips(len), faces(fic);
      std::vector<float> sp(3 * size_t(spc));
      ZC_Show_Shell_By_Tristrips(key, &spc, sp.data(), &len, strips.data(), &fic, faces.data());
      // These indices go in unchanged even when the shell has fewer than two points.
      const int chosen[] = {0, 1};
      std::vector<int> pmap(pc), fmap(fl);
      ZC_Compute_Subshell(key, 2, chosen, 0, nullptr, nullptr, pmap.data(), fmap.data());
      ZC_Delete_Specific_Shell_Points(key, 1, chosen);
      ZC_Edit_Shell_Points(key, 0, pc > 0 ? 1 : 0, 0, nullptr);
    }
  }
  if (mode & 2) {
    std::vector<float> np(points.size());
    std::vector<int> nf(list.size()), vm(pc), fm(fl);
    int npc = 0, nfl = 0;
    const char* options = (mode & 4) ? "tolerance = 1% fru, orphan elimination, fix handedness" : "lod = 50%";
    ZC_Compute_Optimized_Shell(pc, points.data(), nullptr, fl, list.data(), options, &npc, np.data(), &nfl,
                               nf.data(), vm.data(), fm.data());
    ZC_Compute_Minimized_Shell(pc, points.data(), nullptr, fl, list.data(), "", &npc, np.data(), &nfl, nf.data(),
                               nullptr, nullptr);
  }
  if (mode & 8) {
    char word[16];
    // The same shell serves as both operands, so the two surfaces coincide throughout.
    ZC_Compute_Shell_Enclosure(pc, points.data(), fl, list.data(), pc, points.data(), fl, list.data(), word);
    int lines = 0, lpts = 0, lengths[8];
    float lp[3 * 64];
    ZC_Compute_Intersect_Polyline(pc, points.data(), fl, list.data(), pc, points.data(), fl, list.data(), 8, &lines,
                                  lengths, 64, &lpts, lp);
    ZC_Compute_Boolean_Shell(pc, points.data(), nullptr, fl, list.data(), pc, points.data(), nullptr, fl,
                             list.data(), "boolean type = union");
  }
  if (mode & 16) ZC_Insert_Shell_By_Tristrips(pc, points.data(), fl, list.data(), 0, nullptr);
  // Both sizes, 1 to 4, reuse bits of mode that also choose groups above: mode 46 gives 3 and 4.
  if (mode & 32) {
    // The rest of the input as a compressed image of a small size.
    ZC_Insert_Compressed_Image(0, 0, 0, "tga", 1 + mode % 4, 1 + (mode >> 2) % 4, static_cast<int>(size), data);
  }
  // Empties the segment so that the geometry of this input does not pile up under the next one.
  ZC_Flush_Geometry(".");
  ZC_Close_Segment();
  return 0;
}
