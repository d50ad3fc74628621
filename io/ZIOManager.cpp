/*
 * Finds the reader or writer for a file format by its lower-case extension, and keeps alive the
 * handlers, connectors and plug-in libraries behind those lookups. RegisterHandlers creates the
 * built-in handlers, asks each to enter its keys, then loads plug-ins found near the executable.
 * The key tables only borrow their handlers; separate lists record what the destructor must
 * release, in an order that keeps a library loaded until its handlers are gone. ZIOConnector pairs
 * keys with kernel entities in two multimaps holding the same pairs, and rewrites the keys after a
 * segment tree is optimised.
 */
#include "io/ZIOManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/ZDB.h"
#include "core/detail/ZPlatform.h"
#include "foundation/Z_UTF8.h"
#include "foundation/vlist.h"
#include "io/ZIOUtilityGif.h"
#include "io/ZIOUtilityMagick.h"
#include "io/ZIOUtilityObj.h"
#include "io/ZIOUtilityPly.h"
#include "io/ZIOUtilityTiff.h"
#include "io/ZIOUtilityVRML.h"
#include "io/ZIOUtilityPointCloud.h"
#include "io/ZIOUtilityStl.h"
#include "io/ZIOUtilityHTML.h"
#include "io/ZIOUtilityHardcopy.h"
#include "io/ZIOUtilityIV.h"
#include "io/ZIOUtilityPDF.h"
#include "io/ZIOUtilityZMF.h"
#include "io/ZIOUtilityZsf.h"
#include "zelvar/zc.h"

namespace {

typedef ZInputHandler* (*CreateInputFn)(ZIOManager*);
typedef ZOutputHandler* (*CreateOutputFn)(ZIOManager*);
typedef void (*FreeFn)(void*);

const char* const kPluginMark = "1904.zio";

// Names of a scene or a host are outside input: keys are bounded like the fixed buffers they
// replace.
const size_t kMaxKey = 4095;

}  // namespace

ZIOManager::ZIOManager() : m_pInputTypes(nullptr), m_pOutputTypes(nullptr) {}

// The key tables merely borrow pointers: one handler can sit under several keys, as the HTML
// writer does under html and htm, so deleting through them would free it twice. Built-in handlers
// are deleted through their owning lists, last added first.
ZIOManager::~ZIOManager() {
  m_Input.clear();
  m_Output.clear();
  for (auto it = m_BuiltInInput.rbegin(); it != m_BuiltInInput.rend(); ++it) delete *it;
  for (auto it = m_BuiltInOutput.rbegin(); it != m_BuiltInOutput.rend(); ++it) delete *it;
  m_Factories.clear();
  for (auto& c : m_Connectors)
    if (c.second) c.second(c.first);
  m_Connectors.clear();
  // Free is looked up in the library that made the handler, and must run before FreeLibrary takes
  // that code away. A library that made both an input and an output handler has a record in each
  // list, but stands only once in m_Libraries.
  auto release = [](const std::vector<PluginRecord>& records) {
    for (const PluginRecord& r : records) {
      FreeFn freeFn = reinterpret_cast<FreeFn>(zv_platform::FindSymbol(r.library, "Free"));
      if (freeFn && r.handler) freeFn(r.handler);
    }
  };
  release(m_PluginInput);
  release(m_PluginOutput);
  for (void* lib : m_Libraries) zv_platform::FreeLibrary(lib);
  delete m_pInputTypes;
  delete m_pOutputTypes;
}

ZIOManager* ZIOManager::GetCurrentZIOManager() { return ZDB::GetZIOManager(); }

void ZIOManager::GetFileOutputResultString(ZFileOutputResult result, char* buffer) {
  if (!buffer) return;
  static const char* const names[] = {"OK", "InputVersionMismatch", "InputFail", "InputNotHandled",
                                      "InputBadFileName", "InputBadOptions"};
  const int r = static_cast<int>(result);
  std::sprintf(buffer, "%s", r >= 1 && r <= 6 ? names[r - 1] : "Unknown error");
}

// Accepts a bare extension, one with a dot or a whole file name: gif, .GIF and part.v2.Gif all
// give gif. Text without a dot is used whole, and text ending in a dot gives the empty key.
// Registration and lookup must both pass through here to agree.
std::string ZIOManager::keyOf(const char* text) {
  std::string s(text, strnlen(text, kMaxKey));
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s = s.substr(dot + 1);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

ZInputHandler* ZIOManager::RegisterInputHandler(const char* extension, ZInputHandler* handler) {
  if (!extension) return nullptr;
  // A new key starts as a null slot, so the caller gets nullptr when nothing was replaced. A
  // replaced handler is handed back, not deleted. Registering nullptr makes later lookups of the
  // key return nullptr.
  ZInputHandler*& slot = m_Input[keyOf(extension)];
  ZInputHandler* previous = slot;
  slot = handler;
  // The cached type list no longer matches the table. Dropping it makes the next
  // GetInputHandlerTypes build a new one, and invalidates the text returned earlier.
  delete m_pInputTypes;
  m_pInputTypes = nullptr;
  return previous;
}

ZOutputHandler* ZIOManager::RegisterOutputHandler(const char* extension, ZOutputHandler* handler) {
  if (!extension) return nullptr;
  ZOutputHandler*& slot = m_Output[keyOf(extension)];
  ZOutputHandler* previous = slot;
  slot = handler;
  delete m_pOutputTypes;
  m_pOutputTypes = nullptr;
  return previous;
}

ZIOConnector* ZIOManager::RegisterConnector(const char* name, void* (*create)(void*), void (*free)(void*)) {
  if (!name) return nullptr;
  // Names are matched exactly, without keyOf, so case and dots count. Registering a name again
  // affects later connectors only; existing ones keep the free function stored when they were
  // created.
  m_Factories[name] = Factory{create, free};
  return nullptr;
}

ZInputHandler* ZIOManager::GetInputHandler(const char* extension) {
  if (!extension) return nullptr;
  auto it = m_Input.find(keyOf(extension));
  return it == m_Input.end() ? nullptr : it->second;
}

ZInputHandler* ZIOManager::GetInputHandler(const wchar_t* extension) {
  if (!extension) return nullptr;
  Z_UTF8 utf8(extension);
  return GetInputHandler(utf8.text() ? utf8.text() : "");
}

ZInputHandler* ZIOManager::GetInputHandler(const unsigned short* extension) {
  if (!extension) return nullptr;
  Z_UTF8 utf8(extension);
  return GetInputHandler(utf8.text() ? utf8.text() : "");
}

ZOutputHandler* ZIOManager::GetOutputHandler(const char* extension) {
  if (!extension) return nullptr;
  auto it = m_Output.find(keyOf(extension));
  return it == m_Output.end() ? nullptr : it->second;
}

ZOutputHandler* ZIOManager::GetOutputHandler(const wchar_t* extension) {
  if (!extension) return nullptr;
  Z_UTF8 utf8(extension);
  return GetOutputHandler(utf8.text() ? utf8.text() : "");
}

namespace {

template <class Map>
const char* typesText(const Map& table, std::string*& cache) {
  // Built on first use in the form ;gif;obj; with a separator at both ends, so a search for ;obj;
  // cannot match part of a longer key. The pointer stays valid until a handler of the same
  // direction is registered or the manager is destroyed.
  if (!cache) {
    cache = new std::string(";");
    for (const auto& entry : table) *cache += entry.first + ";";
  }
  return cache->c_str();
}

}  // namespace

const char* ZIOManager::GetInputHandlerTypes() { return typesText(m_Input, m_pInputTypes); }
const char* ZIOManager::GetOutputHandlerTypes() { return typesText(m_Output, m_pOutputTypes); }

ZIOConnector* ZIOManager::CreateConnector(const char* name) {
  if (!name) return nullptr;
  auto it = m_Factories.find(name);
  if (it == m_Factories.end() || !it->second.create) return nullptr;
  ZIOConnector* connector = static_cast<ZIOConnector*>(it->second.create(nullptr));
  if (connector) m_Connectors[connector] = it->second.free;
  return connector;
}

void ZIOManager::FreeConnector(ZIOConnector* connector) {
  auto it = m_Connectors.find(connector);
  if (!connector || it == m_Connectors.end()) return;
  void (*freeFn)(void*) = it->second;
  // The entry goes before the free function runs, so a repeated call with this pointer, even from
  // inside that function, finds nothing and returns.
  m_Connectors.erase(it);
  if (freeFn) freeFn(connector);
}

void ZIOManager::AddBuiltInInputHandler(ZInputHandler* handler) {
  if (!handler) return;
  // The owning list takes the handler before it enters its keys. The GIF and HTML handlers
  // register through ZDB::GetZIOManager, not through this object, so ZDB must already return this
  // manager when RegisterHandlers runs.
  m_BuiltInInput.push_back(handler);
  handler->RegisterInputHandlerTypes();
}

void ZIOManager::AddBuiltInOutputHandler(ZOutputHandler* handler) {
  if (!handler) return;
  m_BuiltInOutput.push_back(handler);
  handler->RegisterOutputHandlerTypes();
}

void ZIOManager::RegisterHandlers() {
  // Built-in handlers register here as each format joins the library.
  // In the library's fixed order, so that the last registration of a shared key stays the same.
  AddBuiltInInputHandler(new ZIOUtilityZMF());
  AddBuiltInInputHandler(new ZIOUtilityGif());
  AddBuiltInInputHandler(new ZIOUtilityObj());
  AddBuiltInInputHandler(new ZIOUtilityStl());
  AddBuiltInInputHandler(new ZIOUtilityZsf());
  AddBuiltInInputHandler(new ZIOUtilityPly());
  AddBuiltInInputHandler(new ZIOUtilityPointCloud());
  AddBuiltInInputHandler(new ZIOUtilityIV());
  AddBuiltInOutputHandler(new ZIOUtilityZMF());
  AddBuiltInOutputHandler(new ZIOUtilityPostscript());
  AddBuiltInOutputHandler(new ZIOUtilityHPGL2());
  AddBuiltInOutputHandler(new ZIOUtilityCGM());
  AddBuiltInOutputHandler(new ZIOUtilityTiff());
  AddBuiltInOutputHandler(new ZIOUtilityZsf());
  AddBuiltInOutputHandler(new ZIOUtilityPDF());
  AddBuiltInInputHandler(new ZIOUtilityVRML());
  AddBuiltInOutputHandler(new ZIOUtilityHTML());
  AddBuiltInOutputHandler(new ZIOUtilityPly());
  AddBuiltInOutputHandler(new ZIOUtilityObj());
  AddBuiltInOutputHandler(new ZIOUtilityStl());
  AddBuiltInInputHandler(new ZIOUtilityMagick());
  AddBuiltInOutputHandler(new ZIOUtilityMagick());

  // Plug-ins: only the executable's own directory and its "zio_plugins" tree. The PATH entries,
  // the current directory and the system directories are left out: a library planted there would
  // run inside the host.
  const std::string exeDir = zv_platform::ExecutableDirectory();
  if (exeDir.empty()) return;
  std::vector<std::string> directories{exeDir};
  std::vector<std::string> pending{zv_platform::JoinPath(exeDir, "zio_plugins")};
  // Depth first, each directory before what lies below it; bounded against link loops.
  for (size_t guard = 0; !pending.empty() && guard < 4096; ++guard) {
    // The front of pending serves as the top of a stack. With a and b below zio_plugins and c
    // below a, the order is zio_plugins, a, c, b, because subdirectories are put in front of the
    // siblings still waiting.
    const std::string dir = pending.front();
    pending.erase(pending.begin());
    const std::vector<zv_platform::DirEntry> entries = zv_platform::ListDirectory(dir);
    directories.push_back(dir);
    std::vector<std::string> below;
    for (const zv_platform::DirEntry& e : entries)
      if (e.directory) below.push_back(zv_platform::JoinPath(dir, e.name));
    pending.insert(pending.begin(), below.begin(), below.end());
  }
  LoadPlugins(directories);
}

void ZIOManager::LoadPlugins(const std::vector<std::string>& directories) {
  for (const std::string& dir : directories)
    for (const zv_platform::DirEntry& e : zv_platform::ListDirectory(dir))
      if (!e.directory && e.name.find(kPluginMark) != std::string::npos) loadPlugin(dir, e.name);
}

void ZIOManager::loadPlugin(const std::string& directory, const std::string& file) {
  void* library = zv_platform::LoadLibrary(zv_platform::JoinPath(directory, file));
  if (!library) return;
  CreateInputFn createInput = reinterpret_cast<CreateInputFn>(zv_platform::FindSymbol(library, "CreateInput"));
  CreateOutputFn createOutput = reinterpret_cast<CreateOutputFn>(zv_platform::FindSymbol(library, "CreateOutput"));
  ZInputHandler* input = createInput ? createInput(this) : nullptr;
  if (input) {
    input->SetModuleDirectory(directory.c_str());
    // Inserted at the front so that the destructor releases the handler loaded last first.
    m_PluginInput.insert(m_PluginInput.begin(), PluginRecord{library, input});
  }
  ZOutputHandler* output = createOutput ? createOutput(this) : nullptr;
  if (output) {
    output->SetModuleDirectory(directory.c_str());
    m_PluginOutput.insert(m_PluginOutput.begin(), PluginRecord{library, output});
  }
  // Without a handler no record refers to the library, so it is unloaded at once; otherwise it
  // must stay loaded while its handlers live.
  if (!input && !output)
    zv_platform::FreeLibrary(library);
  else
    m_Libraries.push_back(library);
}

long ZIOConnector::GetZelvarEntity(void* entity) {
  auto it = m_ByEntity.find(entity);
  return it == m_ByEntity.end() ? 0 : it->second;
}

void* ZIOConnector::GetKernelEntity(long key) {
  auto it = m_ByKey.find(key);
  return it == m_ByKey.end() ? nullptr : it->second;
}

void ZIOConnector::AddConnection(long key, void* entity) {
  // Both maps must receive the pair, since OptimizeTree rebuilds the two from m_ByKey alone.
  // Repeated pairs are kept, not merged.
  m_ByKey.emplace(key, entity);
  m_ByEntity.emplace(entity, key);
}

bool ZIOConnector::GetZelvarEntities(void* entity, vlist_s* list) {
  if (!list) return false;
  // Matches are appended to what the list already holds, and an entity without keys still gives
  // true. Keys travel as integers in pointer form: cast them back, never dereference them.
  auto range = m_ByEntity.equal_range(entity);
  for (auto it = range.first; it != range.second; ++it)
    vlist_add_last(list, reinterpret_cast<void*>(static_cast<intptr_t>(it->second)));
  return true;
}

bool ZIOConnector::GetKernelEntities(long key, vlist_s* list) {
  if (!list) return false;
  auto range = m_ByKey.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) vlist_add_last(list, it->second);
  return true;
}

void ZIOConnector::OptimizeTree(const char* segment, const char* options) {
  if (!segment) return;
  ZC_Optimize_Segment_Tree(segment, options ? options : "");
  // Keys the optimisation removed without a successor (none today) keep their old value.
  auto translate = [](long key) {
    ZC_KEY owner = -1, mapped = -1;
    int region = 0;
    ZC_Show_Optimized_Mapping(".", "forward", -1, key, 0, &owner, &mapped, &region);
    return mapped == -1 ? key : static_cast<long>(mapped);
  };
  // Map keys cannot be changed in place, so both maps are filled anew from m_ByKey, which keeps
  // them in step. If keys 7 and 9 both become 12, their two entities both stay, under 12.
  std::multimap<long, void*> byKey;
  std::multimap<void*, long> byEntity;
  for (const auto& [key, entity] : m_ByKey) {
    const long mapped = translate(key);
    byKey.emplace(mapped, entity);
    byEntity.emplace(entity, mapped);
  }
  m_ByKey.swap(byKey);
  m_ByEntity.swap(byEntity);
}
