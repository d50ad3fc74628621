#pragma once
// Scene objects: segments marked with the user options "zobject = <name>" and
// "zobject_type = <type>". ZObjectManager marks segments, finds the object segment a key belongs
// to, counts the marked segments of a loaded model, and (per view) keeps object prototypes by name.
#include <map>
#include <string>

#include "../foundation/ZExport.h"

// An object prototype a host registers with a view's ZObjectManager under its name.
class Z_API ZObject {
 public:
  virtual ~ZObject() {}
  virtual const char* GetName() = 0;
};

// Marks segments as scene objects and finds the object segment a key lies in (static calls), and keeps
// a view's object prototypes by name (it owns them).
class Z_API ZObjectManager {
 public:
  // Size of the name and type buffers FindZObjectSegment fills when the caller gives no sizes.
  enum { ZObjectTextSize = 256 };

  ZObjectManager();
  // Deletes every registered object.
  virtual ~ZObjectManager();
  ZObjectManager(const ZObjectManager&) = delete;
  ZObjectManager& operator=(const ZObjectManager&) = delete;

  // Registers under the object's name; returns the object replaced (now the caller's) or null.
  ZObject* AddZObject(ZObject* object);
  ZObject* GetZObject(const char* name);
  ZObject* RemoveZObject(const char* name);

  // Marks the open segment "zobject = <name>".
  static void SetZObjectSegment(const char* name);
  // Marks the open segment's type, making it a "generic" object first when it is none.
  static void SetZObjectInfo(const char* type);
  // The key of the object segment at or above key, or -1 (also for -1 and below a "skip"); before
  // any object was ever marked, the key itself. Name and type (each may be null) receive at most
  // their size - 1 characters and a terminator.
  static long FindZObjectSegment(long key, char* name = nullptr, char* type = nullptr,
                                 int nameSize = ZObjectTextSize, int typeSize = ZObjectTextSize);
  // Counts the object segments reachable below key, through includes: one reached through two
  // includes counts twice, though each segment is walked once (the count saturates).
  static void FileLoadZObjectCheck(long key);

  static long object_segment_count;

 private:
  std::map<std::string, ZObject*> m_Objects;
};
