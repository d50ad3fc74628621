#pragma once
// ZImManager: the library's one entry to the graphics system's named draw-time callbacks. It
// registers every callback of the library when made, and library code attaches, removes and reads
// callbacks only through it.
#include "../foundation/ZExport.h"

class Z_API ZImManager {
 public:
  ZImManager() {}
  ZImManager(const ZImManager&) {}
  ZImManager& operator=(const ZImManager&) { return *this; }
  // Registrations stay with the graphics system.
  virtual ~ZImManager() {}

  static ZImManager* GetCurrentZImManager();

  virtual void RegisterCallbacks();
  virtual void RegisterOneCallback(const char* name, void* function);
  // The same for a function that takes the arguments of callback point `point`: a scene that attaches
  // it at a point of other arguments gets the point drawn as usual, never the function called wrongly.
  void RegisterOneCallback(const char* name, void* function, const char* point);
  // Forgets a name registered for one job (a print's image source); segments naming it draw as usual.
  virtual void UnRegisterOneCallback(const char* name);
  // Attaches "<point> = <name>" on the open segment, or on the segment key.
  virtual void SetCallback(const char* point, const char* name);
  virtual void SetCallback(long key, const char* point, const char* name);
  virtual void UnSetOneCallback(const char* point);
  virtual void UnSetOneCallback(long key, const char* point);
  // The name attached at point on the open segment, "" when none; out holds 4096 characters.
  virtual void ShowCallback(const char* point, char* out);
};
