// A plug-in library for the I/O manager's tests. It registers one input handler under the part of
// its own file name before "1904.zio", so a test can tell which copy of it was loaded.
#include <dlfcn.h>

#include <string>

#include "io/ZIOManager.h"

namespace {

std::string ownKey() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&ownKey), &info) || !info.dli_fname) return "testplug";
  std::string name = info.dli_fname;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t mark = name.find("1904.zio");
  return mark == std::string::npos ? name : name.substr(0, mark);
}

class PluginInput : public ZInputHandler {
 public:
  explicit PluginInput(ZIOManager* manager) : m_manager(manager), m_key(ownKey()) {}
  const char* GetInputName() override { return "PluginInput"; }
  void RegisterInputHandlerTypes() override { m_manager->RegisterInputHandler(m_key.c_str(), this); }
  ZInputHandlerStyle GetInputStyle() override { return ZInputHandlerStyleModel; }
  const char* GetInputTypesString() override { return m_key.c_str(); }
  ZFileInputResult FileInputByKey(const wchar_t*, long, ZInputHandlerOptions*) override { return InputOK; }

 private:
  ZIOManager* m_manager;
  std::string m_key;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ZInputHandler* CreateInput(ZIOManager* manager) {
  PluginInput* handler = new PluginInput(manager);
  handler->RegisterInputHandlerTypes();
  return handler;
}

extern "C" __attribute__((visibility("default"))) ZOutputHandler* CreateOutput(ZIOManager*) { return nullptr; }

extern "C" __attribute__((visibility("default"))) void Free(void* handler) {
  delete static_cast<ZInputHandler*>(handler);
}
