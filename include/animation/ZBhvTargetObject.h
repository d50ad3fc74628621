#pragma once
// ZBhvTargetObject: the resolved, shared form of a target string TYPE:PATH that animations name what
// they act on with. The behaviour manager owns every target object and hands out an existing one when
// an equal string is named again.
//
// Types: "SPATH" (a segment path, which may start with MODEL or SCENE and end in a camera part), "TID",
// "TOB", "ANIM", "SSR". Only "SPATH" targets get a key; a missing segment is created.
#include <string>

#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseModel;
class ZBhvBehaviorManager;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;

// Which part of the camera a target drives, from the last component of its path.
enum ZBhvCameraType {
  NoCamera = 0,            // "CAMERA" or none
  CameraTarget = 1,        // "TARGET"
  CameraPosition = 2,      // "POSITION"
  CameraTargetFree = 3,    // "TARGETFREE"
  CameraPositionFree = 4,  // "POSITIONFREE"
  CameraPositionTarget = 5 // "POSITIONTARGET"
};

class Z_API ZBhvTargetObject {
 public:
  static const size_t kMaxName = 255;
  static const size_t kMaxPath = 4095;

  // The target string must be given; a null pivot is (0, 0, 0).
  ZBhvTargetObject(ZBhvBehaviorManager* manager, const char* name, const char* target, const ZPoint* pivot = nullptr);

  const char* GetName() const { return m_name.c_str(); }
  const char* GetPath() const { return m_path.c_str(); }
  const char* GetResolvedPath() const { return m_resolvedPath.c_str(); }
  const char* GetType() const { return m_type.c_str(); }
  ZBhvCameraType GetCameraType() const { return m_cameraType; }
  void SetTargetKey(long key) { m_key = key; }
  // For a camera part, the active view's scene key, filled in on first use.
  long GetTargetKey();
  void SetPivot(const ZPoint& p) { m_pivot = p; }
  void SetPivot(float x, float y, float z) { m_pivot.Set(x, y, z); }
  void GetPivot(ZPoint& out) const { out = m_pivot; }
  ZPoint* GetPivot() { return &m_pivot; }
  void SetCollision(bool on) { m_bCollision = on; }
  bool GetCollision() const { return m_bCollision; }
  void FlagForCollision() { m_bHasMoved = true; }
  void ResetForCollision() { m_bHasMoved = false; }
  bool HasMoved() const { return m_bHasMoved; }
  void SetSerializeFromKey(bool on) { m_bSerializeFromKey = on; }
  ZBhvBehaviorManager* GetBehaviorManager() const { return m_pManager; }
  void SetBehaviorManager(ZBhvBehaviorManager* manager) { m_pManager = manager; }

  // Whether the string denotes this target.
  bool IsEqual(const char* target) const;

  // The "TargetObject" element.
  void Serialize(ZUtilityXMLGenerator* generator);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

  // Splits and expands a target string: the path after the colon with MODEL and SCENE expanded and a
  // camera part removed, the type word, and the camera part. model may be null.
  static void ResolveTarget(const char* target, std::string& resolved, std::string& type, ZBaseModel* model,
                            ZBhvCameraType& cameraType);
  // type ":" path, a "SPATH" path first abbreviated to MODEL or SCENE; optionally in double quotes.
  static std::string CreateTargetString(const char* type, const char* path, bool addQuotes);

 protected:
  static std::string CollapseTarget(const char* path);

 private:
  std::string m_name, m_path, m_resolvedPath, m_type;
  long m_key;
  ZBhvBehaviorManager* m_pManager;
  ZBhvCameraType m_cameraType;
  ZPoint m_pivot;
  bool m_bCollision, m_bHasMoved, m_bSerializeFromKey;
};
