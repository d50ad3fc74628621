#pragma once
// ZBhvInterpolator and its thirteen interpolators: positions, trails, scales, axis and quaternion
// rotations, whole matrices, colours, attribute switches, segment switches, moves and instances, and
// vertex and colour morphs. An interpolator holds one keyframe per tick of its animation's timeline (keyframe i
// belongs to tick i), owns them, and writes the value for an interval and fraction into the
// animation's target: a segment's modelling matrix, kept as pivot · rotation-and-scale · -pivot ·
// position so that each interpolator replaces only its own part, or the camera of the active view's
// scene when the target names a camera part.
//
// Members of the base: keyframe list (Insert, Replace, Remove, Duplicate, Copy); playback (Interpolate,
// Evaluate, Reset); target-matrix helpers; XML.
#include <string>
#include <vector>

#include "../animation/ZQuat.h"
#include "../foundation/VArray.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseModel;
class ZBhvAnimation;
class ZKeyframe;
class ZUtilityXMLGenerator;
class ZUtilityXMLTag;

// The base of the interpolators: the keyframe list it owns, the animation it belongs to, and the
// helpers that compose its part of the target's modelling matrix.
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
  // Room for n keyframes: a reader that knows the count does not grow the list item by item.
  void Reserve(int n) { m_pArray.EnsureSize(n); }
  void Replace(ZKeyframe* keyframe, int index);
  void Remove(int index);
  void Duplicate(int index, bool replace, bool next);
  void Copy(int from, int to, bool replace);

  // The position of the target: its matrix applied to -pivot, plus the pivot.
  void GetTranslationFromMatrix(ZPoint& out);
  void GetRotationFromMatrix(ZQuat& out);

 protected:
  void SetTarget();
  // The target's local matrix, the identity when it has none or is gone.
  void TargetMatrix(float* m) const;
  // These compose with the target's matrix by key; no segment need be open.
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
  // Whether a keyframe path may be created, styled or shown: it lies below the model segment or the
  // active view's scene (strictly below for a segment to delete or move). Documents choose these
  // paths, so a refusal is reported once per interpolator and the effect skipped.
  bool PathAllowed(const char* path, bool strictly);
  // Sets "simple shadow = auto" on the target, once per target.
  void SetShadowOption();

  std::string m_Name;
  VArray<ZKeyframe*> m_pArray;
  ZBhvAnimation* m_pAnimation;
  ZBhvInterpolator* m_pInstancedInterpolator;
  long m_TargetKey;
  bool m_bRefusalReported = false;
  long m_ShadowKey = -1;
};

// Moves the target (or the camera part it names) along its keyframe points: straight, on a Hermite
// curve or in jumps, as each keyframe says.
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

// Scales the target (or the camera part it names) about its pivot by the keyframes' factors per axis.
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

// Turns the target (or the camera part it names) through its keyframe quaternions, by spherical linear
// or spherical quadrangle interpolation.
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

// Sets the target's modelling matrix to whole keyframe matrices, without blending: each interval
// shows its first keyframe.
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

// Moves the target segment in the segment tree, to the owner each keyframe's path names.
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

enum TrailInterpolatorType : int { Forward = 0, Backward = 1, Full = 2 };

// Draws the path of a position animation as a polyline that grows with the clock, in a segment of its
// own under "trail" of the model segment; the target is not moved.
class Z_API ZBhvInterpolatorTrail : public ZBhvInterpolatorPosition {
 public:
  ZBhvInterpolatorTrail(ZBhvAnimation* animation = nullptr, const char* name = nullptr);
  // Deletes the trail segment.
  ~ZBhvInterpolatorTrail() override;
  const char* GetType() override { return "Trail"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  // Shows the polyline up to the timeline's current tick.
  void Interpolate(int index, float fraction) override;
  void Reset() override;
  // Builds the polyline through every whole tick of the timeline.
  void Init();

  void SetTrailType(TrailInterpolatorType type) { m_TrailType = type; }
  TrailInterpolatorType GetTrailType() const { return m_TrailType; }
  void SetTrailColor(const char* color) { m_TrailColor = color ? color : ""; }
  const char* GetTrailColor() const { return m_TrailColor.c_str(); }
  void SetTrailWeight(int weight) { m_TrailWeight = weight; }
  int GetTrailWeight() const { return m_TrailWeight; }
  void SetTrailStyle(const char* style) { m_TrailStyle = style ? style : ""; }
  const char* GetTrailStyle() const { return m_TrailStyle.c_str(); }
  long GetTrailSegmentKey() const { return m_TrailSegmentKey; }
  long GetTrailPolylineKey() const { return m_TrailPolylineKey; }
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 private:
  // The trail segment is made on first use when the constructor found no model segment.
  bool EnsureSegment();
  TrailInterpolatorType m_TrailType;
  std::string m_TrailColor;
  int m_TrailWeight;
  std::string m_TrailStyle;
  long m_TrailSegmentKey;
  long m_TrailPolylineKey;
  bool m_bInitialized;
};

// Turns the target about one axis (y unless set) by the keyframes' angles in degrees.
class Z_API ZBhvInterpolatorAxisRotate : public ZBhvInterpolator {
 public:
  ZBhvInterpolatorAxisRotate(ZBhvAnimation* animation = nullptr, const char* name = nullptr)
      : ZBhvInterpolator(animation, name), m_axis(0, 1, 0) {}
  const char* GetType() override { return "AxisRot"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  void Evaluate(int index, float fraction, bool& hasPos, ZPoint& pos, bool& hasRot, ZQuat& rot, bool& hasScale,
                ZPoint& scale) override;
  // The angle in degrees at the interval and fraction; false without keyframes.
  bool CalculateAngle(int index, float fraction, float& angle);

  void Insert(float angle, int index);
  void Replace(float angle, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  void SetAxis(float x, float y, float z) { m_axis.Set(x, y, z); }
  void GetAxis(ZPoint& out) const { out = m_axis; }
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 private:
  ZPoint m_axis;
};

// Sets an interpolated colour on chosen geometry types of the target segment.
class Z_API ZBhvInterpolatorColor : public ZBhvInterpolator {
 public:
  ZBhvInterpolatorColor(ZBhvAnimation* animation = nullptr, const char* name = nullptr)
      : ZBhvInterpolator(animation, name), m_ColorComponent("diffuse"), m_GeomType("everything") {}
  const char* GetType() override { return "Color"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;

  void Insert(const ZPoint& rgb, int index);
  void Replace(const ZPoint& rgb, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  // "all" sets every component.
  void SetColorComponent(const char* component) { m_ColorComponent = component ? component : ""; }
  const char* GetColorComponent() const { return m_ColorComponent.c_str(); }
  // Geometry-type words separated by commas or blanks.
  void SetGeomType(const char* types) { m_GeomType = types ? types : ""; }
  const char* GetGeomType() const { return m_GeomType.c_str(); }
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 private:
  std::string m_ColorComponent, m_GeomType;
};

// Styles the target segment with the keyframe's style segment.
class Z_API ZBhvInterpolatorAttSwitch : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "AttSwitch"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;

  void Insert(const char* path, int index);
  void Replace(const char* path, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
};

// Shows the keyframe's segment and hides the other keyframes' segments.
class Z_API ZBhvInterpolatorSegSwitch : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "SegSwitch"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  // Hides every keyframe segment.
  void Reset() override;

  void Insert(const char* path, int index);
  void Replace(const char* path, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
};

// Per keyframe, a segment that includes another segment in a colour; only the current one exists.
class Z_API ZBhvInterpolatorInstanceCreate : public ZBhvInterpolator {
 public:
  using ZBhvInterpolator::ZBhvInterpolator;
  const char* GetType() override { return "InstanceCreate"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  // Deletes every keyframe's segment.
  void Reset() override;

  void Insert(const char* path, const char* include, const char* color, int index);
  void Replace(const char* path, const char* include, const char* color, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  // Reads one "a$$b$$c" item; when it makes a keyframe, inserts it at index and raises index.
  static void DeciperString(ZBhvInterpolatorInstanceCreate* interpolator, const char* item, ZBaseModel* model,
                            int& index);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);
};

// Moves the vertices of the target's first shell through stored point arrays (morph arrays); a
// keyframe names the morph index it shows. The arrays are also kept as shells of the morph data
// segment "MorphData<name>" under the model segment, where a document's reader finds them again.
class Z_API ZBhvInterpolatorVertexMorph : public ZBhvInterpolator {
 public:
  // Morph indices are kept below this bound.
  static const int kMaxMorphIndex = 65536;
  ZBhvInterpolatorVertexMorph(ZBhvAnimation* animation = nullptr, const char* name = nullptr)
      : ZBhvInterpolator(animation, name), m_ShellKey(-1) {}
  ~ZBhvInterpolatorVertexMorph() override;
  const char* GetType() override { return "VertexMorph"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  // Stores n points as the morph array of the index, or appends them when the index is negative.
  virtual void AddMorphData(const float* points, int n, ZBaseModel* model, int index);

  void Insert(const char* text, int index);
  void Replace(const char* text, int index);
  void InsertDiscrete(const char* text, int index);
  using ZBhvInterpolator::Insert;
  using ZBhvInterpolator::Replace;
  int GetMorphDataLength() const { return static_cast<int>(m_Morph.size()); }
  // The points of morph index k and their count; null when not loaded.
  const float* GetMorphData(int k, int* count = nullptr) const;
  // Loads morph index k from the morph data segment when it has no array yet.
  void LoadMorphData(ZBaseModel* model, int k);
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  // The "MorphData<name>" segment under the model segment, opened (made when absent); -1 without model.
  long OpenMorphSegment(ZBaseModel* model);
  virtual bool ExcludeBounding() const { return false; }
  // The blended values for the interval into out (n points); false when an array is missing or short.
  bool Blend(int index, float fraction, int n, float* out);
  // The arrays the interval blends (to is null when it shows one array as it is); false as Blend.
  // tame: whether both arrays are tame (see Array).
  bool Sources(int index, int n, const float*& from, const float*& to, bool* tame = nullptr);
  // The shell's point count once it is found; 0 when there is none or nothing to morph.
  int ShellSize();
  // The shell found and the blend of the interval in m_Scratch; its point count, 0 when nothing is to
  // be written.
  int Prepare(int index, float fraction);
  bool FindShell();
  std::vector<float> m_Scratch;
  long m_ShellKey;

 private:
  struct Array {
    float* points = nullptr;
    int count = 0;
    // Every value finite and within ±1e38: a blend of two such arrays is finite too.
    bool tame = false;
  };
  std::vector<Array> m_Morph;
  const Array* ArrayOf(int keyframe) const;
  void Store(int k, const float* points, int n);
};

// Colours the vertices of the target's first shell from the morph arrays: r, g, b, or with use-findex a
// colour-map index from each point's x.
class Z_API ZBhvInterpolatorColorMorph : public ZBhvInterpolatorVertexMorph {
 public:
  ZBhvInterpolatorColorMorph(ZBhvAnimation* animation = nullptr, const char* name = nullptr)
      : ZBhvInterpolatorVertexMorph(animation, name), m_bUseFIndex(false) {}
  const char* GetType() override { return "ColorMorph"; }
  ZBhvInterpolator* CreateInstance(ZBhvAnimation* animation) override;
  void Serialize(ZUtilityXMLGenerator* generator) override;
  void Interpolate(int index, float fraction) override;
  virtual void SetUseFIndex(bool on) { m_bUseFIndex = on; }
  bool GetUseFIndex() const { return m_bUseFIndex; }
  static void* XMLCallback(ZUtilityXMLTag* tag, bool open, void* user);

 protected:
  bool ExcludeBounding() const override { return true; }

 private:
  bool m_bUseFIndex;
};
