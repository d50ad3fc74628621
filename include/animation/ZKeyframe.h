#pragma once
// ZKeyframe and its classes: the value an interpolator holds for one tick of its animation's timeline,
// and the item text each writes into its interpolator's XML element.
//
// Classes: ZKeyframe; channel keyframes (ZKeyframeChannel, ...Linear, ...Discrete, ...Curve: one point
// each); rotation keyframes (ZKeyframeRotation, ZKeyframeQuatSquad, ZKeyframeMatrix); ZKeyframeString.
#include <string>

#include "../animation/ZQuat.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBhvTimeline;
class ZUtilityXMLTag;

enum ZKeyframeType { ZKeyframeTypeChannel = 0, ZKeyframeTypeRotation = 1, ZKeyframeTypeString = 2, ZKeyframeType3String = 3 };
enum ZChannelType { ZChannelLinear = 0, ZChannelCurve = 1, ZChannelFollowPath = 3, ZChannelDiscrete = 4 };
enum ZRotationType { ZRotationAxis = 0, ZRotationQuatSlerp = 1, ZRotationQuatSquad = 2 };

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

class Z_API ZKeyframeChannel : public ZKeyframe {
 public:
  ZKeyframeChannel() : m_channeltype(ZChannelLinear) {}
  ZKeyframe* Clone() const override { return new ZKeyframeChannel(*this); }
  // The point between keyframes[index] and keyframes[index + 1] at the fraction; the base does nothing.
  virtual void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result);

  ZPoint m_cp;
  ZChannelType m_channeltype;
};

class Z_API ZKeyframeChannelLinear : public ZKeyframeChannel {
 public:
  ZKeyframeChannelLinear(float x = 0, float y = 0, float z = 0) { m_cp.Set(x, y, z); }
  ZKeyframe* Clone() const override { return new ZKeyframeChannelLinear(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;
  void Interpolate(ZKeyframeChannel** keyframes, int index, float fraction, int count, ZPoint& result) override;
};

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

  ZPoint m_tangent1, m_tangent2;
  float m_factor1 = 1, m_factor2 = 1;
  float m_curvelength = 0;
};

class Z_API ZKeyframeRotation : public ZKeyframe {
 public:
  ZKeyframeRotation() : m_rotationtype(ZRotationQuatSlerp), m_bLinear(false) { m_type = ZKeyframeTypeRotation; }
  ZKeyframe* Clone() const override { return new ZKeyframeRotation(*this); }

  ZRotationType m_rotationtype;
  bool m_bLinear;
};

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

class Z_API ZKeyframeMatrix : public ZKeyframeRotation {
 public:
  // Copies the 16 values when given; else the identity.
  explicit ZKeyframeMatrix(const float* matrix = nullptr);
  ZKeyframe* Clone() const override { return new ZKeyframeMatrix(*this); }
  void Serialize(ZUtilityXMLTag* tag) override;

  float m_matrix[16];
};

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
