#pragma once
// ZDB: the library's global object. Almost everything is class-wide: the one lock, the counters
// that make names unique, the count of live views, the driver type and instance base of view
// driver paths, switches for updates and shut-down, and the process-wide managers it owns.
//
// Members: lifetime and start-up; lock and error reporting; counters; names; switches; managers.
#include "../foundation/ZExport.h"

class ZImManager;
class ZIOManager;
class ZTManager;
class ZMaterialLibrary;

class Z_API ZDB {
 public:
  // The first ZDB made while there is none becomes the global object.
  ZDB();
  // A copy never becomes the global object.
  ZDB(const ZDB& other);
  ZDB& operator=(const ZDB& other);
  // While a view is alive nothing is released; otherwise the managers are deleted (draw-time
  // callbacks, I/O, timers, materials), the error manager is shut down when enabled, the graphics
  // system is reset when ZDB owns it, and the lock is freed.
  virtual ~ZDB();
  // Makes the draw-time callback manager, the lock, takes the driver type and instance base from
  // the "?Picture" alias where the host set none, and sets the root colour map.
  virtual void Init();

  static ZDB* GetZDB() { return m_pZDB; }

  // The recursive lock; both do nothing before Init or after the lock was freed.
  static void Lock();
  static void UnLock();

  // Hands a message to every installed error handler; category 0 becomes 104, specific 0 419.
  static void ReportError(const char* message, int severity = 1, int category = 0, int specific = 0);
  static void EnableErrorManager();
  static void DisableErrorManager();
  static bool GetUsingErrorManager() { return m_bUsingErrorManager; }

  static void IncrementInstanceCount() { ++m_InstanceCount; }
  static void DecrementInstanceCount() { --m_InstanceCount; }
  static int GetInstanceCount() { return m_InstanceCount; }
  static void SetInstanceCount(int count) { m_InstanceCount = count; }

  static const char* GetInstanceBase() { return m_pInstanceBase; }
  static const char* GetDriverType() { return m_pDriverType; }
  // Store a copy; null is ignored.
  static void SetInstanceBase(const char* base);
  static void SetDriverType(const char* type);

  // 1, 2, 3 ... from a fresh start.
  static int GetUniqueID() { return m_nextUID++; }
  // 0, 1, 2 ...
  static unsigned long GetNextCookie() { return next_cookie++; }
  // Creates "?Include Library/zdb_<n>" and returns its key.
  static long GetUniqueIncludeKey();

  static bool GetCleanInclude() { return m_bCleanInclude; }
  static void SetCleanInclude(bool clean) { m_bCleanInclude = clean; }
  static bool GetOwnsSystem() { return m_bOwnsSystem; }
  static void SetOwnsSystem(bool owns) { m_bOwnsSystem = owns; }
  static bool GetIsolatedDrivers() { return m_bIsolatedDrivers; }
  static void SetIsolatedDrivers(bool isolated) { m_bIsolatedDrivers = isolated; }

  // Made on first use; the setters return the previous manager, which the caller then owns.
  static ZImManager* GetZImManager();
  static ZImManager* SetZImManager(ZImManager* manager);
  static ZIOManager* GetZIOManager();
  static ZIOManager* SetZIOManager(ZIOManager* manager);
  static ZTManager* GetZTManager();
  static ZTManager* SetZTManager(ZTManager* manager);
  // The library handed over belongs to ZDB; the one replaced is neither deleted nor returned.
  static ZMaterialLibrary* GetMaterialLibrary() { return m_pZMaterialLibrary; }
  static void SetMaterialLibrary(ZMaterialLibrary* library) { m_pZMaterialLibrary = library; }

  static int m_nextUID;

 private:
  static ZDB* m_pZDB;
  static void* m_Mutex;
  static int m_InstanceCount;
  static char* m_pInstanceBase;
  static char* m_pDriverType;
  static bool m_bUsingErrorManager;
  static unsigned long include_counter;
  static unsigned long next_cookie;
  static ZImManager* m_pZImManager;
  static ZIOManager* m_pZIOManager;
  static ZTManager* m_pZTManager;
  static ZMaterialLibrary* m_pZMaterialLibrary;
  static bool m_bCleanInclude;
  static bool m_bOwnsSystem;
  static bool m_bIsolatedDrivers;
};

// Holds the library's lock for a scope.
class ZDBLockGuard {
 public:
  ZDBLockGuard() { ZDB::Lock(); }
  ~ZDBLockGuard() { ZDB::UnLock(); }
  ZDBLockGuard(const ZDBLockGuard&) = delete;
  ZDBLockGuard& operator=(const ZDBLockGuard&) = delete;
};
