/*
 * Finds cache entries by a path of keys, grouping them under the first key and comparing whole
 * paths within a group. FindOrAdd makes an entry when Find has none.
 */
#include "core/ZVHashPShowCache.h"

#include <algorithm>

// Lengths are compared first because std::equal reads path.size() keys.
bool PShowCacheEntry::Matches(const long* keys, int length) const {
  return length == static_cast<int>(path.size()) && (length == 0 || std::equal(path.begin(), path.end(), keys));
}

ZVHashPShowCache::ZVHashPShowCache() : m_Count(0) { m_Entries.reserve(16); }

ZVHashPShowCache::~ZVHashPShowCache() = default;

PShowCacheEntry* ZVHashPShowCache::Find(const long* keys, int length) {
  if (!keys || length <= 0) return nullptr;
  auto it = m_Entries.find(keys[0]);
  if (it == m_Entries.end()) return nullptr;
  for (const auto& entry : it->second)
    if (entry->Matches(keys, length)) return entry.get();
  return nullptr;
}

PShowCacheEntry* ZVHashPShowCache::FindOrAdd(const long* keys, int length) {
  if (!keys || length <= 0) return nullptr;
  if (PShowCacheEntry* found = Find(keys, length)) return found;
  auto entry = std::make_unique<PShowCacheEntry>();
  entry->path.assign(keys, keys + length);
  // The entry is heap-owned, so this pointer survives growth of its group, until Flush.
  PShowCacheEntry* made = entry.get();
  m_Entries[keys[0]].push_back(std::move(entry));
  ++m_Count;
  return made;
}

void ZVHashPShowCache::Flush() {
  m_Entries.clear();
  m_Count = 0;
}
