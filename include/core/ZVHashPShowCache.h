#pragma once
// The net attributes of key paths, kept for a burst of reference highlights (an area selection):
// every path is asked of the graphics system at most once per attribute, and only for the
// attributes a highlight needs. Entries are found by the first key of the path, then by the whole
// path. A selection set holds at most one cache (ZSelectionSet::SetPShowCache).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../foundation/ZExport.h"

// The net attributes of one key path, each fetched on first need (filled tells which).
struct Z_API PShowCacheEntry {
  enum : unsigned {
    ModellingMatrix = 0x1,
    Visibility = 0x2,
    RenderingOptions = 0x4,
    Handedness = 0x8,
    Heuristics = 0x10,
    TextFont = 0x20,
    TextAlignment = 0x40,
    VariableMarkerSize = 0x200,
    MarkerSymbol = 0x400,
    VariableLineWeight = 0x800,
    LinePattern = 0x1000,
    Color = 0x2000,
    VariableEdgeWeight = 0x4000,
    EdgePattern = 0x8000,
    Camera = 0x10000
  };
  // Which attributes have been fetched.
  unsigned filled = 0;
  std::vector<long> path;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::string visibility, renderingOptions, handedness, heuristics, textFont, textAlignment;
  std::string markerSize, markerSymbol, lineWeight, linePattern, color, colorMap, edgeWeight, edgePattern;
  float position[3] = {0, 0, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 0};
  float width = 0, height = 0;
  std::string projection;

  bool Matches(const long* keys, int length) const;
};

// The cache of net attributes by key path, for a burst of reference highlights; owns its entries.
class Z_API ZVHashPShowCache {
 public:
  ZVHashPShowCache();
  ZVHashPShowCache(const ZVHashPShowCache&) = delete;
  ZVHashPShowCache& operator=(const ZVHashPShowCache&) = delete;
  ~ZVHashPShowCache();
  // The entry of the path, or null.
  PShowCacheEntry* Find(const long* keys, int length);
  // The entry of the path, made empty when missing (null for an empty path).
  PShowCacheEntry* FindOrAdd(const long* keys, int length);
  int GetEntryCount() const { return m_Count; }
  // Deletes every entry.
  void Flush();

 private:
  std::unordered_map<long, std::vector<std::unique_ptr<PShowCacheEntry>>> m_Entries;
  int m_Count;
};
