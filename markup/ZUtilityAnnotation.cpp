#include "markup/ZUtilityAnnotation.h"

#include <cstring>

#include "core/ZObjectManager.h"

bool ZUtilityAnnotation::IsNote(long key) {
  if (key == -1) return false;
  char name[ZObjectManager::ZObjectTextSize];
  char type[ZObjectManager::ZObjectTextSize];
  if (ZObjectManager::FindZObjectSegment(key, name, type) == -1) return false;
  return std::strcmp(name, "Annotation") == 0 && std::strcmp(type, "ZUtilityAnnotation") == 0;
}
