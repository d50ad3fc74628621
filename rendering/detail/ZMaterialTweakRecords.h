#pragma once
// Tweak records of a material's segment: a 32-bit count, then per record a tweakable index, a value
// count n (1 to 4) and n floats, in ascending index order. They may come from a file: every count is
// checked against the data size, and malformed records count as absent.
#include <cstdint>
#include <vector>

namespace zv_material {

struct TweakRecord {
  std::int32_t index = 0;
  std::vector<float> values;
};

bool ParseTweakRecords(const std::vector<char>& data, std::vector<TweakRecord>& out);
std::vector<char> WriteTweakRecords(const std::vector<TweakRecord>& records);
// The open segment's records; false (and none) when absent or malformed.
bool ReadTweakRecords(std::vector<TweakRecord>& out);

}  // namespace zv_material
