#pragma once
// ZIOManager: the registry through which the library finds a reader or writer for a file, by the
// lower-cased extension of a name (or the whole name when it has none). The last registration of a
// key wins. RegisterHandlers adds the built-in handlers, then plug-in libraries: files whose names
// contain "1904.zio" in the executable's own directory and in its "zio_plugins" tree, each
// exporting "CreateInput", "CreateOutput" (taking this manager) and "Free".
#include <map>
#include <string>
#include <vector>

#include "../foundation/ZExport.h"
#include "../io/ZIOHandler.h"

class ZIOConnector;
struct vlist_s;

class Z_API ZIOManager {
 public:
  ZIOManager();
  // Deletes the built-in handlers, frees live connectors, hands plug-in handlers to their
  // library's "Free" and unloads the libraries. Handlers a host registered itself are left alone.
  virtual ~ZIOManager();
  ZIOManager(const ZIOManager&) = delete;
  ZIOManager& operator=(const ZIOManager&) = delete;

  static ZIOManager* GetCurrentZIOManager();
  // The name of a result value into buffer ("Unknown error" outside 1-6).
  static void GetFileOutputResultString(ZFileOutputResult result, char* buffer);

  // Return the handler the key had (not deleted), or null; a null text changes nothing.
  virtual ZInputHandler* RegisterInputHandler(const char* extension, ZInputHandler* handler);
  virtual ZOutputHandler* RegisterOutputHandler(const char* extension, ZOutputHandler* handler);
  virtual ZIOConnector* RegisterConnector(const char* name, void* (*create)(void*), void (*free)(void*));
  virtual ZInputHandler* GetInputHandler(const char* extension);
  virtual ZOutputHandler* GetOutputHandler(const wchar_t* extension);
  virtual ZOutputHandler* GetOutputHandler(const char* extension);
  virtual void RegisterHandlers();
  // ";" followed by every registered key and ";".
  virtual const char* GetInputHandlerTypes();
  virtual const char* GetOutputHandlerTypes();
  virtual ZIOConnector* CreateConnector(const char* name);
  virtual void FreeConnector(ZIOConnector* connector);

  ZInputHandler* GetInputHandler(const wchar_t* extension);
  ZInputHandler* GetInputHandler(const unsigned short* extension);

 protected:
  // Keeps a built-in handler (deleted with the manager) and lets it register its keys.
  void AddBuiltInInputHandler(ZInputHandler* handler);
  void AddBuiltInOutputHandler(ZOutputHandler* handler);
  // Loads every plug-in library found in these directories, in order.
  void LoadPlugins(const std::vector<std::string>& directories);

 private:
  struct PluginRecord {
    void* library;
    void* handler;
  };
  struct Factory {
    void* (*create)(void*);
    void (*free)(void*);
  };
  static std::string keyOf(const char* text);
  void loadPlugin(const std::string& directory, const std::string& file);

  std::map<std::string, ZInputHandler*> m_Input;
  std::map<std::string, ZOutputHandler*> m_Output;
  std::map<std::string, Factory> m_Factories;
  std::vector<ZInputHandler*> m_BuiltInInput;
  std::vector<ZOutputHandler*> m_BuiltInOutput;
  std::vector<PluginRecord> m_PluginInput;
  std::vector<PluginRecord> m_PluginOutput;
  // One entry per load that gave a handler, so each load is undone once.
  std::vector<void*> m_Libraries;
  std::map<ZIOConnector*, void (*)(void*)> m_Connectors;
  std::string* m_pInputTypes;
  std::string* m_pOutputTypes;
};

// A two-way map between graphics keys and entities of an outside modelling kernel.
class Z_API ZIOConnector {
 public:
  ZIOConnector() {}
  virtual ~ZIOConnector() {}
  // The first key stored for the entity, 0 when none.
  virtual long GetZelvarEntity(void* entity);
  virtual void* GetKernelEntity(long key);
  // Append every key of the entity (every entity of the key) to the list; false for a null list.
  virtual bool GetZelvarEntities(void* entity, vlist_s* list);
  virtual bool GetKernelEntities(long key, vlist_s* list);
  virtual void AddConnection(long key, void* entity);
  // Optimises the segment tree at `segment` and carries every stored key over to the item it became.
  virtual void OptimizeTree(const char* segment, const char* options);

 private:
  std::multimap<long, void*> m_ByKey;
  std::multimap<void*, long> m_ByEntity;
};
