#include "core/ZObjectManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Z_FORMAT_TEXT.h"
#include "utility/ZUserOptions.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

long ZObjectManager::object_segment_count = 0;

namespace {

void copyBounded(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The segment itself, or the owner of a geometry key.
long segmentOf(long key) {
  char type[4096] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  if (std::strcmp(type, "segment") == 0) return key;
  long owner = -1;
  ZC_Show_Owner_By_Key(key, &owner);
  return owner;
}

// Scenes are trees, but includes can make loops; a chain deeper than this is treated as one.
const int kMaxDepth = 256;

}  // namespace

ZObjectManager::ZObjectManager() {}

ZObjectManager::~ZObjectManager() {
  for (auto& o : m_Objects) delete o.second;
}

ZObject* ZObjectManager::AddZObject(ZObject* object) {
  if (!object || !object->GetName()) return nullptr;
  ZObject*& slot = m_Objects[object->GetName()];
  ZObject* previous = slot == object ? nullptr : slot;
  slot = object;
  return previous;
}

ZObject* ZObjectManager::GetZObject(const char* name) {
  if (!name) return nullptr;
  auto it = m_Objects.find(name);
  return it == m_Objects.end() ? nullptr : it->second;
}

ZObject* ZObjectManager::RemoveZObject(const char* name) {
  if (!name) return nullptr;
  auto it = m_Objects.find(name);
  if (it == m_Objects.end()) return nullptr;
  ZObject* object = it->second;
  m_Objects.erase(it);
  return object;
}

void ZObjectManager::SetZObjectSegment(const char* name) {
  Z_FORMAT_TEXT option("zobject = %s", name ? name : "");
  ZC_Set_User_Options(option.text());
  ++object_segment_count;
}

void ZObjectManager::SetZObjectInfo(const char* type) {
  ZUserOptions own;
  own.Show_One_User_Option("zobject");
  if (!own.IsValid()) SetZObjectSegment("generic");
  Z_FORMAT_TEXT option("zobject_type = %s", type ? type : "");
  ZC_Set_User_Options(option.text());
}

long ZObjectManager::FindZObjectSegment(long key, char* name, char* type, int nameSize, int typeSize) {
  if (key == -1) return -1;
  copyBounded(name, nameSize, "");
  copyBounded(type, typeSize, "");
  if (object_segment_count == 0) return key;

  long segment = segmentOf(key);
  if (segment == -1) return -1;
  long remembered = key;
  bool lastTypeSkip = false;
  for (int depth = 0; depth < kMaxDepth && segment != -1; ++depth) {
    ZC_Open_Segment_By_Key(segment);
    ZUserOptions net;
    net.Show_One_Net_User_Option("zobject");
    if (!net.IsValid()) {
      ZC_Close_Segment();
      return lastTypeSkip ? -1 : remembered;
    }
    if (std::strcmp(net.Show_One_Net_User_Option("zobject"), "skip") == 0) {
      ZC_Close_Segment();
      return -1;
    }
    if (ZC_Show_Existence("user options = zobject")) {
      ZUserOptions ownName, ownType;
      const char* n = ownName.Show_One_User_Option("zobject");
      const char* t = ownType.Show_One_User_Option("zobject_type");
      lastTypeSkip = std::strcmp(t, "skip") == 0;
      if (!lastTypeSkip) {
        copyBounded(name, nameSize, n);
        copyBounded(type, typeSize, t);
        ZC_Close_Segment();
        return segment;
      }
    }
    ZC_Close_Segment();
    remembered = segment;
    long owner = -1;
    ZC_Show_Owner_By_Key(segment, &owner);
    segment = owner;
  }
  return lastTypeSkip ? -1 : remembered;
}

namespace {

long addSaturated(long a, long b) { return a > LONG_MAX - b ? LONG_MAX : a + b; }

// The object segments at or below each segment walked. A segment included many times is walked once
// and its count added again for each further include: shared includes nest, and walking each use
// would cost 2^depth.
using FoundBelow = std::unordered_map<long, long>;

long countBelow(long segment, int depth, FoundBelow& found) {
  if (depth > kMaxDepth) return 0;
  const auto known = found.find(segment);
  if (known != found.end()) return known->second;
  ZC_Open_Segment_By_Key(segment);
  if (ZC_Show_Existence("user options = zobject")) {
    ZC_Close_Segment();
    return found[segment] = 1;
  }
  // Gather first: the walk below opens other segments and starts searches of its own.
  std::vector<long> children;
  ZC_Begin_Contents_Search(".", "segments, includes");
  char type[4096];
  long child = -1;
  while (ZC_Find_Contents(type, &child)) {
    type[sizeof type - 1] = '\0';
    if (std::strcmp(type, "include") == 0) {
      char path[4096] = "";
      ZC_Show_Include_Segment(child, path);
      path[sizeof path - 1] = '\0';
      children.push_back(path[0] ? ZC_Create_Segment(path) : -1);
    } else if (std::strcmp(type, "segment") == 0) {
      children.push_back(child);
    }
  }
  ZC_End_Contents_Search();
  ZC_Close_Segment();
  long count = 0;
  for (long c : children)
    if (c != -1) count = addSaturated(count, countBelow(c, depth + 1, found));
  return found[segment] = count;
}

}  // namespace

void ZObjectManager::FileLoadZObjectCheck(long key) {
  if (key == -1) return;
  char type[4096] = "";
  ZC_Show_Key_Type(key, type);
  type[sizeof type - 1] = '\0';
  if (std::strcmp(type, "segment") != 0) return;
  FoundBelow found;
  object_segment_count = addSaturated(object_segment_count, countBelow(key, 0, found));
  // A conditional style that can never apply is said here, once, rather than left to look like a
  // condition that is not set.
  ZCX_Note_Conditions_That_Never_Hold(key);
}
