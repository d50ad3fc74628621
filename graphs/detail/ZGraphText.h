#pragma once
// Small readers and writers the graph classes share: texts of the graphics system read whole,
// net attributes of one segment, and formatted option texts of any length.
#include <string>
#include <vector>

namespace zv_graphs {

// printf-style into a text of the length it needs.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text of a text item ("" for anything else), narrow (UTF-8) or 16-bit with a terminator.
std::string TextOf(long key, float* x = nullptr, float* y = nullptr, float* z = nullptr);
std::vector<unsigned short> UnicodeTextOf(long key);
void CopyOut(const std::string& text, char* out);
void CopyOut(const std::vector<unsigned short>& text, unsigned short* out);

// Net attributes of the segment key.
std::string NetColor(long key, const char* target);
std::string NetColorMap(long key);
int NetColorMapCount(long key);
std::string NetVisibility(long key, const char* name);
std::string NetTextFont(long key);
std::string NetOneTextFont(long key, const char* name);
std::string NetTextAlignment(long key);
std::string NetLinePattern(long key);
std::string NetMarkerSymbol(long key);
float NetLineWeight(long key);
float NetMarkerSize(long key);
// "on" in the second character, as the graphics system writes "on"/"off".
inline bool IsOn(const std::string& v) { return v.size() > 1 && v[1] == 'n'; }

// The number of a size text ("0.1 oru") in the "C" locale and whether its unit word is exactly "oru".
double SizeOf(const std::string& font, bool* oru = nullptr);

// Contents of the open segment of the given type ("markers", "shells", ...), in search order.
std::vector<long> ContentsOfOpen(const char* filter);

}  // namespace zv_graphs
