#include "animation/ZBhvBehaviorManager.h"

#include <cstdlib>
#include <cstring>

namespace {
char* copyText(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  std::memcpy(c, s, n);
  return c;
}
}  // namespace

ZBhvBehaviorManager::ZBhvBehaviorManager(ZBaseModel* model, int ticksPerSecond, int delay, const char* name,
                                         const char* version, const char* vendor)
    : m_pModel(model), m_pActiveView(nullptr), m_TicksPerSecond(ticksPerSecond), m_Delay(delay),
      m_pName(copyText(name)), m_pVersion(copyText(version)), m_pVendor(copyText(vendor)) {}

ZBhvBehaviorManager::~ZBhvBehaviorManager() {
  std::free(m_pName);
  std::free(m_pVersion);
  std::free(m_pVendor);
}
