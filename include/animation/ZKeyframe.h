#pragma once
// ZKeyframe and its classes: the value an interpolator holds for one tick of its animation's timeline,
// and the item text each writes into its interpolator's XML element.
//
// Classes: ZKeyframe; channel keyframes (ZKeyframeChannel, ...Linear, ...Discrete, ...Curve: one point
// each; ...FollowPath also yields an orientation along its path); rotation keyframes (ZKeyframeRotation,
// ZKeyframeAxisRotation, ZKeyframeQuatSlerp, ZKeyframeQuatSquad, ZKeyframeMatrix); ZKeyframeString,
// ZKeyframe3String.
#include <string>

#include "../animation/ZQuat.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBhvTimeline;
class ZUtilityXMLTag;

enum ZKeyframeType { ZKeyframeTypeChannel = 0, ZKeyframeTypeRotation = 1, ZKeyframeTypeString = 2, ZKeyframeType3String = 3 };
enum ZChannelType { ZChannelLinear = 0, ZChannelCurve = 1, ZChannelFollowPath = 3, ZChannelDiscrete = 4 };
enum ZRotationType { ZRotationAxis = 0, ZRotationQuatSlerp = 1, ZRotationQuatSquad = 2 };

// The base keyframe: its kind and the flags every kind has (constant, relative, eased in and out).
class Z_API ZKeyframe {
 public:
  ZKeyframe() : m_type(ZKeyframeTypeChannel), m_bConstant(false), m_bRelative(false), m_bEaseInOut(false) {}
  ZKeyframe(const ZKeyframe&) = default;
  ZKeyframe& operator=(const ZKeyframe&) = default;
  virtual ~ZKeyframe();
  // A new keyframe of the same class with every field copied; the caller owns it.
  virtual ZKeyframe* Clone() const { return new ZKeyframe(*this); }
  // Adds this keyframe's item text to the tag; the base classes add nothing.
  virtual void Serialize(ZUtilityXMLTag*) {}
  virtual void SetConstant(bool on) { m_bConstant = on; }
  virtual void SetEaseInOut(bool on) { m_bEaseInOut = on; }
  virtual void SetRelative(bool on) { m_bRelative = on; }

  ZKeyframeType m_type;
  bool m_bConstant, m_bRelative, m_bEaseInOut;
};

// A keyframe of one point (a position or scale), interpolated to the next as its channel type says.
class Z_API ZKeyframeChannel : public ZKeyframe {
 public:
  ZKeyframeChannel() : m_channeltype(ZChannelLinear) {}
  ZKeyframe* Clone() const override { return new ZKeyframeChannel(*this); }
  // The point between keyframes[index] and keyframes[index + 1] at the fraction; the base does nothing.
  virtual void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result);

  ZPoint m_cp;
  ZChannelType m_channeltype;
};

// A point reached on the straight line from the keyframe before.
class Z_API ZKeyframeChannelLinear : public ZKeyframeChannel {
 public:
  ZKeyframeChannelLinear(float x = 0, float y = 0, float z = 0) { m_cp.Set(x, y, z); }
  ZKeyframe* Clone() const override { return new ZKeyframeChannelLinear(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;
  void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result) override;
};

// A point jumped to: it holds until the next keyframe.
class Z_API ZKeyframeChannelDiscrete : public ZKeyframeChannel {
 public:
  ZKeyframeChannelDiscrete(float x = 0, float y = 0, float z = 0) {
    m_cp.Set(x, y, z);
    m_channeltype = ZChannelDiscrete;
  }
  ZKeyframe* Clone() const override { return new ZKeyframeChannelDiscrete(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;
  void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result) override;
};

// A point on a Hermite curve through the keyframes, with tangents fitted to its neighbours and to the
// tick spacing.
class Z_API ZKeyframeChannelCurve : public ZKeyframeChannel {
 public:
  ZKeyframeChannelCurve(float x = 0, float y = 0, float z = 0) {
    m_cp.Set(x, y, z);
    m_channeltype = ZChannelCurve;
  }
  ZKeyframe* Clone() const override { return new ZKeyframeChannelCurve(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;
  void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result) override;

  // Tangents of the segment from this key (p1) to p2; p0 is the key before, p3 the one after p2.
  void CalculateHermiteTangents(ZPoint p0, ZPoint p2, ZPoint p3, float unused = 0.5f);
  // Tangent factors from the tick spacing around the key at index.
  void CalculateCurveFactor(ZBhvTimeline* timeline, int index);
  ZPoint InterpolateHermiteSpline(float t, ZPoint p1, ZPoint p2) const;
  void CalculateCurveLength(ZPoint p2);
  // Draws both tangents into the open segment; p is the next key's point.
  void DrawTangents(ZPoint p);

  ZPoint m_tangent1, m_tangent2;
  float m_factor1 = 1, m_factor2 = 1;
  float m_curvelength = 0;
};

// A key of a Hermite path that also turns its target along the path: Interpolate leaves the
// orientation (the path direction mapped onto y, rolled to keep x level) in m_matrix.
class Z_API ZKeyframeChannelFollowPath : public ZKeyframeChannelCurve {
 public:
  ZKeyframeChannelFollowPath(float x = 0, float y = 0, float z = 0, bool linear = false);
  ZKeyframe* Clone() const override { return new ZKeyframeChannelFollowPath(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;
  void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result) override;

  float m_matrix[16];
  float m_matrix2[16];
  // The position moves on the straight line between keys; the orientation still follows the curve.
  bool m_bLinear;
  // Set by Interpolate when the two keys of the segment coincide (no direction to follow).
  bool m_bEqualPoints;
};

// The base of the rotation keyframes: how the rotation is given and whether it is interpolated
// linearly.
class Z_API ZKeyframeRotation : public ZKeyframe {
 public:
  ZKeyframeRotation() : m_rotationtype(ZRotationQuatSlerp), m_bLinear(false) { m_type = ZKeyframeTypeRotation; }
  ZKeyframe* Clone() const override { return new ZKeyframeRotation(*this); }

  ZRotationType m_rotationtype;
  bool m_bLinear;
};

// An angle about the interpolator's axis, in degrees.
class Z_API ZKeyframeAxisRotation : public ZKeyframeRotation {
 public:
  explicit ZKeyframeAxisRotation(float angle = 0) : m_angle(angle) { m_rotationtype = ZRotationAxis; }
  ZKeyframe* Clone() const override { return new ZKeyframeAxisRotation(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;

  float m_angle;  // degrees
};

// A quaternion reached by spherical linear interpolation.
class Z_API ZKeyframeQuatSlerp : public ZKeyframeRotation {
 public:
  ZKeyframeQuatSlerp(float x = 0, float y = 0, float z = 0, float w = 0) : m_quat(x, y, z, w) {
    m_rotationtype = ZRotationQuatSlerp;
  }
  ZKeyframe* Clone() const override { return new ZKeyframeQuatSlerp(*this); }

  ZQuat m_quat;
};

// A quaternion reached by spherical quadrangle interpolation, with extra whole turns on the way.
class Z_API ZKeyframeQuatSquad : public ZKeyframeRotation {
 public:
  ZKeyframeQuatSquad(float x = 0, float y = 0, float z = 0, float w = 0) : m_quat(x, y, z, w), m_ExtraSpins(0) {
    m_rotationtype = ZRotationQuatSquad;
  }
  ZKeyframe* Clone() const override { return new ZKeyframeQuatSquad(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;

  ZQuat m_quat;
  int m_ExtraSpins;
};

// A whole 4 x 4 matrix, shown as it is.
class Z_API ZKeyframeMatrix : public ZKeyframeRotation {
 public:
  // Copies the 16 values when given; else the identity.
  explicit ZKeyframeMatrix(const float* matrix = nullptr);
  ZKeyframe* Clone() const override { return new ZKeyframeMatrix(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;

  float m_matrix[16];
};

// A text, a segment path or a style, that a switching or moving interpolator applies; discrete or not.
class Z_API ZKeyframeString : public ZKeyframe {
 public:
  static const size_t kMaxTarget = 4095;
  ZKeyframeString() : m_bDiscrete(false) { m_type = ZKeyframeTypeString; }
  ZKeyframe* Clone() const override { return new ZKeyframeString(*this); }
  // Writes the text as a quoted "SPATH" target, wrapped "[ d ...]" when discrete.
  void Serialize(ZUtilityXMLTag* tag) override;
  const char* GetTarget() const { return m_target.c_str(); }
  // Texts beyond 4095 characters are cut.
  void SetTarget(const char* text);
  void SetDiscrete(bool on) { m_bDiscrete = on; }
  bool GetDiscrete() const { return m_bDiscrete; }

 private:
  std::string m_target;
  bool m_bDiscrete;
};

// Three texts: the path of a segment to create, the path of the segment it includes, a colour text.
class Z_API ZKeyframe3String : public ZKeyframe {
 public:
  ZKeyframe3String() { m_type = ZKeyframeType3String; }
  ZKeyframe* Clone() const override { return new ZKeyframe3String(*this); }
  // A double-quoted "a$$b$$c": the two paths as "SPATH" targets without quotes, the colour as stored.
  void Serialize(ZUtilityXMLTag* tag) override;
  const char* GetTarget1() const { return m_target[0].c_str(); }
  const char* GetTarget2() const { return m_target[1].c_str(); }
  const char* GetTarget3() const { return m_target[2].c_str(); }
  // Texts beyond 4095 characters are cut; a null text is empty.
  void SetTarget(const char* text1, const char* text2, const char* text3);

 private:
  std::string m_target[3];
};
