#pragma once
// ZBhvInterpolator and the interpolators of positions, scales, quaternion rotations, whole matrices and
// segment moves. An interpolator holds one keyframe per tick of its animation's timeline (keyframe i
// belongs to tick i), owns them, and writes the value for an interval and fraction into the
// animation's target: a segment's modelling matrix, kept as pivot · rotation-and-scale · -pivot ·
// position so that each interpolator replaces only its own part, or the camera of the active view's
// scene when the target names a camera part.
//
// Members of the base: keyframe list (Insert, Replace, Remove, Duplicate, Copy); playback (Interpolate,
// Evaluate, Reset); target-matrix helpers; XML.
#include <string>

#include "../animation/ZQuat.h"
#include "../foundation/VArray.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBhvAnimation;
class ZKeyframe;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;

class Z_API ZBhvInterpolator {
 public:
  ZBhvInterpolator(ZBhvAnimation* animation = nullptr, const char* name = nullptr);
  ZBhvInterpolator(const ZBhvInterpolator&) = delete;
  ZBhvInterpolator& operator=(const ZBhvInterpolator&) = delete;
  // Deletes every keyframe.
  virtual ~ZBhvInterpolator();
  virtual const char* GetType() = 0;
  // A new, empty interpolator of the same class for the animation.
  virtual ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) = 0;
  virtual ZKeyframe* GetAt(int index) { return (index >= 0 && index < m_pArray.Count()) ? m_pArray[index] : nullptr; }
  virtual int GetArrayLength() { return m_pArray.Count(); }
  virtual void Serialize(ZUtilityXMLGenerator*) {}
  // Writes the value of interval index at the fraction into the target.
  virtual void Interpolate(int, float) {}
  // Reports the value without writing a segment.
  virtual void Evaluate(int, float, bool&, ZPoint&, bool&, ZQuat&, bool&, ZPoint&) {}
  virtual void Reset() {}

  const char* GetName() const { return m_Name.c_str(); }
  ZBhvAnimation* GetAnimation() const { return m_pAnimation; }
  void SetAnimation(ZBhvAnimation* animation) { m_pAnimation = animation; }
  void SetInstancedInterpolator(ZBhvInterpolator* interpolator) { m_pInstancedInterpolator = interpolator; }
  ZKeyframe** GetArray() { return m_pArray; }

  // The list owns what it is given. Indices outside 0..count are ignored (the keyframe is deleted).
  void Insert(ZKeyframe* keyframe, int index);
  void Append(ZKeyframe* keyframe) { Insert(keyframe, m_pArray.Count()); }
  void Replace(ZKeyframe* keyframe, int index);
  void Remove(int index);
  void Duplicate(int index, bool replace, bool next);
  void Copy(int from, int to, bool replace);

  // The position of the target: its matrix applied to -pivot, plus the pivot.
  void GetTranslationFromMatrix(ZPoint& out);
  void GetRotationFromMatrix(ZQuat& out);

 protected:
  void SetTarget();
  void AddPositionToMatrix(const ZPoint& position);
  void AddRotationToMatrix(const float* rotation);
  void AddScaleToMatrix(const ZPoint& scale);
  // The common element: tag GetType() + "Interpolator", "Name", the keyframe items; extra adds the
  // class's own properties.
  void SerializeElement(ZUtilityXMLGenerator* generator, void (*extra)(ZBhvInterpolator*, ZUtilityXMLTag*) = nullptr);
  // Tells the active view and the manager that an animation moved the camera.
  void CameraNotification(bool noUpdate);
  ZPoint Pivot() const;
  int CameraPart() const;

  std::string m_Name;
  VArray<ZKeyframe*> m_pArray;
  ZBhvAnimation* m_pAnimation;
  ZBhvInterpolator* m_pInstancedInterpolator;
  long m_TargetKey;
};

class Z_API ZBhvInterpolatorPosition : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "Pos"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  void Evaluate(int index, float fraction, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale,
                ZPoint& scale) override;
  void Reset() override { CalculateAllTangents(); }
  virtual void CalculatePos(int index, float fraction, ZPoint& out);
  virtual void CalculateAllTangents();

  void InsertLinear(const ZPoint& p, int index);
  void ReplaceLinear(const ZPoint& p, int index);
  void InsertCurve(const ZPoint& p, int index);
  void ReplaceCurve(const ZPoint& p, int index);
  void InsertDiscrete(const ZPoint& p, int index);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  virtual void InterpolateCamera(const ZPoint& p, bool noUpdate);
  virtual void InterpolateCamera2(const ZPoint& p, bool noUpdate);
};

class Z_API ZBhvInterpolatorScale : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "Scale"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  void Evaluate(int index, float fraction, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale,
                ZPoint& scale) override;
  void Reset() override { CalculateAllTangents(); }
  virtual void CalculatePos(int index, float fraction, ZPoint& out);
  virtual void CalculateAllTangents();

  void Insert(const ZPoint& p, int index);
  void Replace(const ZPoint& p, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  virtual void InterpolateCamera(const ZPoint& s, bool noUpdate);
  virtual void InterpolateCamera2(const ZPoint& s, bool noUpdate);
};

class Z_API ZBhvInterpolatorQuatSquad : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "QuatRot"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  virtual void CalculateQuat(int index, float fraction, ZQuat& out);
  void Interpolate(int index, float fraction) override;
  void Evaluate(int index, float fraction, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale,
                ZPoint& scale) override;
  // Puts successive keyframe quaternions in the same hemisphere.
  void AdjustQuaternions();

  void Insert(const ZQuat& q, int index);
  void Replace(const ZQuat& q, int index);
  void InsertLinear(const ZQuat& q, int index);
  void ReplaceLinear(const ZQuat& q, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  virtual void InterpolateCamera(const ZQuat& q, bool noUpdate);
  virtual void InterpolateCamera2(const ZQuat& q, bool noUpdate);
};

class Z_API ZBhvInterpolatorMatrix : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "Matrix"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  // Each interval shows its first keyframe's matrix; the end shows the last.
  void Interpolate(int index, float fraction) override;

  void Insert(const float* matrix, int index);
  void Replace(const float* matrix, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
};

class Z_API ZBhvInterpolatorSegMove : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "SegMove"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  // Moves the target segment below the owner of the keyframe's path.
  void Interpolate(int index, float fraction) override;

  void Insert(const char* path, int index);
  void Replace(const char* path, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
};
