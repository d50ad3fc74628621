#include "animation/detail/ZBhvXML.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ZUtilityXMLParser.h"
#include "foundation/ZUtilityXMLProperty.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZCNumber.h"

namespace zv_anim {

StackItem* stackItem(ZUtilityXMLTag* tag) {
  ZUtilityXMLParser* parser = tag ? tag->GetXMLParser() : nullptr;
  return parser ? static_cast<StackItem*>(parser->GetStackData()) : nullptr;
}

ZBhvAnimation* stackAnimation(ZUtilityXMLTag* tag) {
  StackItem* item = stackItem(tag);
  return item && item->kind == StackItem::Animation ? static_cast<ZBhvAnimation*>(item->object) : nullptr;
}

ZBhvSensor* stackSensor(ZUtilityXMLTag* tag) {
  StackItem* item = stackItem(tag);
  return item && item->kind == StackItem::Sensor ? static_cast<ZBhvSensor*>(item->object) : nullptr;
}

std::string property(ZUtilityXMLTag* tag, const char* name, size_t limit) {
  ZUtilityXMLProperty* p = nullptr;
  if (!tag || !tag->GetProperty(name, &p) || !p || !p->GetValue()) return std::string();
  std::string value(p->GetValue());
  if (value.size() > limit) value.resize(limit);
  return value;
}

void copyBounded(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

int readNumbers(const char* text, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = 0;
  if (!text) return 0;
  const size_t size = std::strlen(text);
  size_t pos = (size && text[0] == '[') ? 1 : 0;
  int found = 0;
  std::string token;
  while (found < n) {
    while (pos < size && !((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '-')) ++pos;
    if (pos >= size) break;
    token.clear();
    while (pos < size && text[pos] != ' ' && text[pos] != ']') token.push_back(text[pos++]);
    out[found++] = static_cast<float>(zv_detail::c_atof(token.c_str()));
  }
  return found;
}

int toInt(const char* text) {
  if (!text) return 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace zv_anim
