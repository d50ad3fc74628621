/*
 * Holds the keyframe kinds that interpolators evaluate and writes each one as a text item of an
 * XML tag. A channel key computes the value between itself and its successor from the key array,
 * its index and a fraction from 0 to 1. Curve keys depend on earlier calls: the factors come from
 * the tick spacing, the tangents from the factors and neighbouring points, and only then is the
 * spline meaningful. The path-following key works out its own tangents and also leaves a matrix
 * that turns along the path.
 */
#include "animation/ZKeyframe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/detail/ZBhvXML.h"
#include "foundation/ZUtilityXMLTag.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Items are written with "C"-locale numbers whatever the host set.
void addPointItem(ZUtilityXMLTag* tag, const char* prefix, const ZPoint& p) {
  zv_anim::ItemText text;
  text.put("[").put(prefix).fixed(p.x).put(" ").fixed(p.y).put(" ").fixed(p.z).put("]");
  tag->AddListItem(text.c_str());
}

}  // namespace

ZKeyframe::~ZKeyframe() = default;

// The base channel leaves the result as the caller passed it.
void ZKeyframeChannel::Interpolate(ZKeyframeChannel**, int, float, int, ZPoint&) {}

void ZKeyframeChannelLinear::Serialize(ZUtilityXMLTag* tag) {
  addPointItem(tag, m_bEaseInOut ? "[ea]" : "", m_cp);
}

// The key must be keys[i] itself, as its own point is the start of the interval. From (0, 0, 0) to
// (10, 0, 0) a fraction of 0.25 gives 2.5 in x; with no following key the last point is used.
void ZKeyframeChannelLinear::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  if (i + 1 >= count) {
    result = keys[count - 1]->m_cp;
    return;
  }
  result = m_cp + (keys[i + 1]->m_cp - m_cp) * t;
}

void ZKeyframeChannelDiscrete::Serialize(ZUtilityXMLTag* tag) { addPointItem(tag, "d ", m_cp); }

void ZKeyframeChannelDiscrete::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  // Holds this key's point until the fraction reaches 1. The timeline reports a time exactly on a
  // tick as fraction 1 of the interval before it, so the next value appears right at its tick.
  result = (t < 1 || i + 1 >= count) ? m_cp : keys[i + 1]->m_cp;
}

void ZKeyframeChannelCurve::Serialize(ZUtilityXMLTag* tag) { addPointItem(tag, "b ", m_cp); }

// Uses the tangents stored in this key, so they have to be computed before the first call and
// again after a neighbouring point or tick changes.
void ZKeyframeChannelCurve::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  if (i + 1 >= count) {
    result = keys[count - 1]->m_cp;
    return;
  }
  result = InterpolateHermiteSpline(t, m_cp, keys[i + 1]->m_cp);
}

// The key's own point stands between p0 and p2. For evenly spaced points 0, 10, 20, 30 with
// factors of 1, both tangents are 10, the length of the segment, and the curve runs straight.
void ZKeyframeChannelCurve::CalculateHermiteTangents(ZPoint p0, ZPoint p2, ZPoint p3, float) {
  m_tangent1 = (p2 - p0) * 0.5f * m_factor1;
  m_tangent2 = (p3 - m_cp) * 0.5f * m_factor2;
}

// Scales the tangents for uneven ticks. With ticks 0, 10, 40, 50 and i of 1, the intervals are 10,
// 30 and 10, so both factors are 60 / 40 = 1.5. Even spacing gives 1, and an interval missing at
// either end counts as zero.
void ZKeyframeChannelCurve::CalculateCurveFactor(ZBhvTimeline* timeline, int i) {
  const int n = timeline->GetTimelineArrayLength();
  const int* t = timeline->GetTimelineArray();
  if (!t || i < 0 || i >= n) return;
  const float b = (i > 0) ? float(t[i]) - float(t[i - 1]) : 0;
  const float c = (i < n - 1) ? float(t[i + 1]) - float(t[i]) : 0;
  const float d = (i < n - 2) ? float(t[i + 2]) - float(t[i + 1]) : 0;
  // A key with no following interval is never evaluated; keep its factors finite.
  m_factor1 = (b + c) != 0 ? 2 * c / (b + c) : 1;
  m_factor2 = (c + d) != 0 ? 2 * c / (c + d) : 1;
}

ZPoint ZKeyframeChannelCurve::InterpolateHermiteSpline(float t, ZPoint p1, ZPoint p2) const {
  const float t2 = t * t, t3 = t2 * t;
  // At t = 0 only h1 is nonzero, and at t = 1 only h2, so the curve passes through both points
  // whatever the tangents. At 0.5 the points weigh 0.5 each and the tangents 0.125 and -0.125.
  const float h1 = 2 * t3 - 3 * t2 + 1, h2 = 3 * t2 - 2 * t3, h3 = t3 - 2 * t2 + t, h4 = t3 - t2;
  return p1 * h1 + p2 * h2 + m_tangent1 * h3 + m_tangent2 * h4;
}

// Adds up the chords between samples 0.01 apart in t. The first chord is zero, as the curve starts
// at this key's point.
void ZKeyframeChannelCurve::CalculateCurveLength(ZPoint p2) {
  float length = 0;
  ZPoint previous = m_cp;
  for (int step = 0; step < 100; ++step) {
    const ZPoint p = InterpolateHermiteSpline(step * 0.01f, m_cp, p2);
    const ZPoint d = p - previous;
    length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    previous = p;
  }
  m_curvelength = length;
}

void ZKeyframeChannelCurve::DrawTangents(ZPoint p) {
  const ZPoint a = m_cp + m_tangent1;
  const float first[6] = {m_cp.x, m_cp.y, m_cp.z, a.x, a.y, a.z};
  ZC_Insert_Polyline(2, first);
  ZC_Insert_Marker(a.x, a.y, a.z);
  // The second tangent goes into a subsegment so that its colours and marker symbol do not affect
  // the first.
  ZC_Open_Segment("m2");
  ZC_Set_Color("lines = yellow, markers = blue");
  ZC_Set_Marker_Symbol("*");
  const ZPoint b = p + m_tangent2;
  const float second[6] = {p.x, p.y, p.z, b.x, b.y, b.z};
  ZC_Insert_Polyline(2, second);
  ZC_Insert_Marker(b.x, b.y, b.z);
  ZC_Close_Segment();
}

// ---- follow path --------------------------------------------------------------------------------------

namespace {

ZPoint transformed(const float* m, const ZPoint& p) {
  ZPoint out;
  ZC_Compute_Transformed_Points(1, &p.x, m, &out.x);
  return out;
}

ZPoint unit(const ZPoint& p) {
  const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  return l > 0 ? p / l : p;
}

}  // namespace

ZKeyframeChannelFollowPath::ZKeyframeChannelFollowPath(float x, float y, float z, bool linear)
    : ZKeyframeChannelCurve(x, y, z), m_bLinear(linear), m_bEqualPoints(false) {
  m_channeltype = ZChannelFollowPath;
  // Indices 0, 5, 10 and 15 are the diagonal, so both matrices start as the identity.
  for (int i = 0; i < 16; ++i) m_matrix[i] = m_matrix2[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void ZKeyframeChannelFollowPath::Serialize(ZUtilityXMLTag* tag) {
  addPointItem(tag, m_bLinear ? "fl " : "f ", m_cp);
}

void ZKeyframeChannelFollowPath::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  // With no following key the result is the last key's point and the matrix keeps its earlier
  // value.
  if (!keys || count < 2 || i < 0 || i + 1 >= count) {
    if (keys && count > 0) result = keys[count - 1]->m_cp;
    return;
  }
  auto P = [&](int k) { return keys[k]->m_cp; };
  // Tangents of segment k with factors 1, written into this key so the spline below uses them.
  auto tangentsFor = [&](int k) {
    m_factor1 = m_factor2 = 1;
    // At the ends of the path the missing neighbour is replaced by the segment's own end point.
    const ZPoint p0 = k >= 1 ? P(k - 1) : P(k), p3 = k < count - 2 ? P(k + 2) : P(k + 1);
    const ZPoint saved = m_cp;
    // The tangent calculation takes this key's point as the segment start, so the point of key k
    // is lent to it and put back afterwards.
    m_cp = P(k);
    CalculateHermiteTangents(p0, P(k + 1), p3);
    m_cp = saved;
  };
  m_bEqualPoints = P(i).Equal(P(i + 1), 1e-5f);
  const ZPoint straight = P(i) + (P(i + 1) - P(i)) * t;
  tangentsFor(i);
  result = InterpolateHermiteSpline(t, P(i), P(i + 1));

  // A point slightly further on gives the direction of travel. At t = 0.995 it lies at 0.005 in
  // the next segment, and after the last segment it wraps to the first.
  float ahead_t = t + 0.01f;
  int ahead_i = i;
  if (ahead_t > 1) {
    ahead_t -= 1;
    if (++ahead_i >= count - 1) ahead_i = 0;
  }
  tangentsFor(ahead_i);
  const ZPoint ahead = InterpolateHermiteSpline(ahead_t, P(ahead_i), P(ahead_i + 1));
  tangentsFor(i);  // leave this key's tangents those of its own segment

  float m[16];
  ZUtility::ComputeVectorToVectorRotationMatrix(m, unit(ahead - result), ZPoint(0, 1, 0));
  ZPoint v = transformed(m, ZPoint(0, 0, 1));
  // Dropping y leaves only the heading in the horizontal plane, which is then measured against +z.
  v.y = 0;
  v = unit(v);
  const ZPoint w(0, 0, 1);
  const ZPoint c(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
  const float angle =
      std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), v.x * w.x + v.y * w.y + v.z * w.z) * 57.295776f;
  const ZPoint axis = unit(ZPoint(m[4], m[5], m[6]));
  float r[16], minus[16], plus[16];
  ZC_Compute_Offaxis_Rotation(axis.x, axis.y, axis.z, -angle, r);
  ZC_Compute_Matrix_Product(m, r, minus);
  ZC_Compute_Offaxis_Rotation(axis.x, axis.y, axis.z, angle, r);
  ZC_Compute_Matrix_Product(m, r, plus);
  const ZPoint x1 = transformed(minus, ZPoint(1, 0, 0)), x2 = transformed(plus, ZPoint(1, 0, 0));
  // Keeps the turn whose transformed x axis has the smaller z component, that is, the one that
  // lies more nearly level with respect to z.
  std::memcpy(m_matrix, std::fabs(x1.z) <= std::fabs(x2.z) ? minus : plus, sizeof m_matrix);
  // Done last because the direction above is measured from the spline point. In linear mode the
  // position is on the straight line, while the matrix still follows the spline.
  if (m_bLinear) result = straight;
}

void ZKeyframeAxisRotation::Serialize(ZUtilityXMLTag* tag) {
  zv_anim::ItemText text;
  tag->AddListItem(text.fixed(m_angle).c_str());
}

void ZKeyframeQuatSquad::Serialize(ZUtilityXMLTag* tag) {
  zv_anim::ItemText text;
  text.put("[");
  // Extra spins are written only when there are some, as in "[[es 2] l x y z w]"; the l marks a
  // linear key.
  if (m_ExtraSpins != 0) text.put("[es ").integer(m_ExtraSpins).put("]");
  text.put(m_bLinear ? " l " : " ");
  text.fixed(m_quat.x).put(" ").fixed(m_quat.y).put(" ").fixed(m_quat.z).put(" ").fixed(m_quat.w).put("]");
  tag->AddListItem(text.c_str());
}

// A null matrix stands for the identity.
ZKeyframeMatrix::ZKeyframeMatrix(const float* matrix) {
  m_rotationtype = ZRotationQuatSquad;
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m_matrix, matrix ? matrix : identity, sizeof m_matrix);
}

void ZKeyframeMatrix::Serialize(ZUtilityXMLTag* tag) {
  zv_anim::ItemText text;
  text.put("[");
  for (int i = 0; i < 16; ++i) {
    if (i) text.put(" ");
    text.fixed(m_matrix[i]);
  }
  tag->AddListItem(text.put("]").c_str());
}

// Null becomes an empty text, and anything beyond kMaxTarget characters is cut off.
void ZKeyframeString::SetTarget(const char* text) {
  m_target.assign(text ? text : "");
  if (m_target.size() > kMaxTarget) m_target.resize(kMaxTarget);
}

void ZKeyframeString::Serialize(ZUtilityXMLTag* tag) {
  std::string target = ZBhvTargetObject::CreateTargetString("SPATH", m_target.c_str(), true);
  if (m_bDiscrete) target = "[ d " + target + "]";
  tag->AddListItem(target.c_str());
}

void ZKeyframe3String::SetTarget(const char* a, const char* b, const char* c) {
  const char* texts[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    m_target[i].assign(texts[i] ? texts[i] : "");
    if (m_target[i].size() > ZKeyframeString::kMaxTarget) m_target[i].resize(ZKeyframeString::kMaxTarget);
  }
}

void ZKeyframe3String::Serialize(ZUtilityXMLTag* tag) {
  // The three texts form one quoted item separated by "$$". The first two are turned into target
  // strings, while the third is written as it stands.
  const std::string item = "\"" + ZBhvTargetObject::CreateTargetString("SPATH", m_target[0].c_str(), false) + "$$" +
                           ZBhvTargetObject::CreateTargetString("SPATH", m_target[1].c_str(), false) + "$$" +
                           m_target[2] + "\"";
  tag->AddListItem(item.c_str());
}
