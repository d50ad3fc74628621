/*
 * Keeps the state shared by the views in static members: the current ZDB, the manager objects, a
 * mutex and two owned text buffers. Init fills in whatever is still missing, so running it again
 * replaces none of it. The Get methods build a manager on first use and the Set methods swap one
 * in. Destroying a ZDB tears this state down, but only when m_InstanceCount is zero.
 */
#include "core/ZDB.h"

#include <cstdio>
#include <cstring>

#include "core/ZErrorManager.h"
#include "core/ZTManager.h"
#include "core/detail/ZPlatform.h"
#include "io/ZIOManager.h"
#include "rendering/ZImManager.h"
#include "rendering/ZMaterialLibrary.h"
#include "zelvar/zc.h"

ZDB* ZDB::m_pZDB = nullptr;
void* ZDB::m_Mutex = nullptr;
int ZDB::m_InstanceCount = 0;
char* ZDB::m_pInstanceBase = nullptr;
char* ZDB::m_pDriverType = nullptr;
bool ZDB::m_bUsingErrorManager = false;
unsigned long ZDB::include_counter = 0;
unsigned long ZDB::next_cookie = 0;
ZImManager* ZDB::m_pZImManager = nullptr;
ZIOManager* ZDB::m_pZIOManager = nullptr;
ZTManager* ZDB::m_pZTManager = nullptr;
ZMaterialLibrary* ZDB::m_pZMaterialLibrary = nullptr;
bool ZDB::m_bCleanInclude = true;
bool ZDB::m_bOwnsSystem = true;
bool ZDB::m_bIsolatedDrivers = true;
int ZDB::m_nextUID = 1;

namespace {

char* copyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

zv_platform::RecursiveMutex* mutexOf(void* handle) { return static_cast<zv_platform::RecursiveMutex*>(handle); }

}  // namespace

// The first ZDB claims m_pZDB; later ones leave it alone until it has been cleared.
ZDB::ZDB() {
  if (!m_pZDB) m_pZDB = this;
}

ZDB::ZDB(const ZDB&) {}

ZDB& ZDB::operator=(const ZDB&) { return *this; }

ZDB::~ZDB() {
  if (m_InstanceCount != 0) {
    // Views still use the shared state; only forget this object so GetZDB never dangles.
    if (m_pZDB == this) m_pZDB = nullptr;
    return;
  }
  m_pZDB = nullptr;
  m_InstanceCount = 0;
  delete[] m_pInstanceBase;
  m_pInstanceBase = nullptr;
  delete[] m_pDriverType;
  m_pDriverType = nullptr;
  m_bCleanInclude = true;
  delete m_pZImManager;
  m_pZImManager = nullptr;
  delete m_pZIOManager;
  m_pZIOManager = nullptr;
  delete m_pZTManager;
  m_pZTManager = nullptr;
  delete m_pZMaterialLibrary;
  m_pZMaterialLibrary = nullptr;
  // Must come before ZC_Reset_System, because the cleanup itself calls into ZC to swap the error
  // handlers back.
  if (m_bUsingErrorManager) ZErrorManager::Cleanup();
  if (m_bOwnsSystem) ZC_Reset_System();
  delete mutexOf(m_Mutex);
  m_Mutex = nullptr;
}

void ZDB::Init() {
  GetZImManager();
  if (!m_Mutex) m_Mutex = new zv_platform::RecursiveMutex;
  // Text set earlier through SetDriverType or SetInstanceBase wins; only a missing one is read
  // from the ?Picture expansion.
  if (!m_pDriverType || !m_pInstanceBase) {
    char expansion[4096] = "";
    // The expansion is saved before the alias is removed below, so both texts can be parsed from
    // it: field -2 gives the driver type, field -1 the instance base.
    ZC_Show_Pathname_Expansion("?Picture", expansion);
    expansion[sizeof expansion - 1] = '\0';
    char field[4096] = "";
    if (!m_pDriverType) {
      ZC_Parse_String(expansion, "/", -2, field);
      field[sizeof field - 1] = '\0';
      SetDriverType(field);
      // Nothing to remove when the alias was never defined (or already removed by an earlier Init).
      if (expansion[0]) {
        ZC_Delete_Segment("?Picture");
        ZC_UnDefine_Alias("?Picture");
      }
    }
    if (!m_pInstanceBase) {
      // Emptied so that the driver type cannot pass for the instance base if parsing writes
      // nothing.
      field[0] = '\0';
      ZC_Parse_String(expansion, "/", -1, field);
      field[sizeof field - 1] = '\0';
      SetInstanceBase(field);
    }
  }
  ZC_QSet_Color_Map("/", "black, white, green, red, blue, cyan, magenta, green yellow, gray, light gray");
}

// Has no effect until Init has created the mutex. The mutex is recursive, so one thread may nest
// calls, with one UnLock for each Lock.
void ZDB::Lock() {
  if (m_Mutex) mutexOf(m_Mutex)->lock();
}

void ZDB::UnLock() {
  if (m_Mutex) mutexOf(m_Mutex)->unlock();
}

// Offers the error to each handler ZC finds, not just the first. Zero codes are replaced one by
// one: category 0, specific 7 goes out as 104/7, and 0/0 as 104/419.
void ZDB::ReportError(const char* message, int severity, int category, int specific) {
  if (category == 0) category = 104;
  if (specific == 0) specific = 419;
  const char* messages[1] = {message ? message : ""};
  const char* routines[1] = {"Quen ZDB::ReportError"};
  ZC_Begin_Error_Handler_Search();
  ZC_Error_Handler handler = nullptr;
  while (ZC_Find_Error_Handler(&handler))
    if (handler) handler(category, specific, severity, 1, messages, 1, routines);
  ZC_End_Error_Handler_Search();
}

void ZDB::EnableErrorManager() {
  m_bUsingErrorManager = true;
  ZErrorManager::Init();
}

void ZDB::DisableErrorManager() {
  if (!m_bUsingErrorManager) return;
  ZErrorManager::Cleanup();
  m_bUsingErrorManager = false;
}

void ZDB::SetInstanceBase(const char* base) {
  if (!base) return;
  // Copied before the old buffer is freed, so passing the current m_pInstanceBase back in works.
  char* copy = copyText(base);
  delete[] m_pInstanceBase;
  m_pInstanceBase = copy;
}

void ZDB::SetDriverType(const char* type) {
  if (!type) return;
  char* copy = copyText(type);
  delete[] m_pDriverType;
  m_pDriverType = copy;
}

// The counter makes each path new: the first call opens zdb_0, the next zdb_1. The segment is
// closed again at once, as only its key is wanted.
long ZDB::GetUniqueIncludeKey() {
  char path[128];
  std::snprintf(path, sizeof path, "?Include Library/zdb_%lu", include_counter++);
  const long key = ZC_Open_Segment(path);
  ZC_Close_Segment();
  return key;
}

ZImManager* ZDB::GetZImManager() {
  if (!m_pZImManager) {
    m_pZImManager = new ZImManager;
    m_pZImManager->RegisterCallbacks();
  }
  return m_pZImManager;
}

// The caller takes over the returned manager, while the new one is deleted by ~ZDB. Passing null
// makes the next GetZImManager build a fresh one.
ZImManager* ZDB::SetZImManager(ZImManager* manager) {
  ZImManager* previous = m_pZImManager;
  m_pZImManager = manager;
  return previous;
}

ZIOManager* ZDB::GetZIOManager() {
  if (!m_pZIOManager) {
    m_pZIOManager = new ZIOManager;
    m_pZIOManager->RegisterHandlers();
  }
  return m_pZIOManager;
}

ZIOManager* ZDB::SetZIOManager(ZIOManager* manager) {
  ZIOManager* previous = m_pZIOManager;
  m_pZIOManager = manager;
  return previous;
}

ZTManager* ZDB::GetZTManager() {
  if (!m_pZTManager) m_pZTManager = new ZTManager(100);
  return m_pZTManager;
}

ZTManager* ZDB::SetZTManager(ZTManager* manager) {
  ZTManager* previous = m_pZTManager;
  m_pZTManager = manager;
  return previous;
}
