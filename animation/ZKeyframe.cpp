#include "animation/ZKeyframe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "foundation/ZUtilityXMLTag.h"
#include "foundation/detail/ZLocaleSwitch.h"

namespace {

// Items are written with "C"-locale numbers whatever the host set.
std::string pointItem(const char* prefix, const ZPoint& p) {
  char text[160];
  zv_detail::ZLocaleSwitch locale;
  snprintf(text, sizeof text, "[%s%f %f %f]", prefix, static_cast<double>(p.x), static_cast<double>(p.y),
           static_cast<double>(p.z));
  return text;
}

}  // namespace

ZKeyframe::~ZKeyframe() = default;

void ZKeyframeChannel::Interpolate(ZKeyframeChannel**, int, float, int, ZPoint&) {}

void ZKeyframeChannelLinear::Serialize(ZUtilityXMLTag* tag) {
  tag->AddListItem(pointItem(m_bEaseInOut ? "[ea]" : "", m_cp).c_str());
}

void ZKeyframeChannelLinear::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  if (i + 1 >= count) {
    result = keys[count - 1]->m_cp;
    return;
  }
  result = m_cp + (keys[i + 1]->m_cp - m_cp) * t;
}

void ZKeyframeChannelDiscrete::Serialize(ZUtilityXMLTag* tag) { tag->AddListItem(pointItem("d ", m_cp).c_str()); }

void ZKeyframeChannelDiscrete::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  result = (t < 1 || i + 1 >= count) ? m_cp : keys[i + 1]->m_cp;
}

void ZKeyframeChannelCurve::Serialize(ZUtilityXMLTag* tag) { tag->AddListItem(pointItem("b ", m_cp).c_str()); }

void ZKeyframeChannelCurve::Interpolate(ZKeyframeChannel** keys, int i, float t, int count, ZPoint& result) {
  if (i + 1 >= count) {
    result = keys[count - 1]->m_cp;
    return;
  }
  result = InterpolateHermiteSpline(t, m_cp, keys[i + 1]->m_cp);
}

void ZKeyframeChannelCurve::CalculateHermiteTangents(ZPoint p0, ZPoint p2, ZPoint p3, float) {
  m_tangent1 = (p2 - p0) * 0.5f * m_factor1;
  m_tangent2 = (p3 - m_cp) * 0.5f * m_factor2;
}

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
  const float h1 = 2 * t3 - 3 * t2 + 1, h2 = 3 * t2 - 2 * t3, h3 = t3 - 2 * t2 + t, h4 = t3 - t2;
  return p1 * h1 + p2 * h2 + m_tangent1 * h3 + m_tangent2 * h4;
}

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

void ZKeyframeQuatSquad::Serialize(ZUtilityXMLTag* tag) {
  char spins[32] = "";
  if (m_ExtraSpins != 0) snprintf(spins, sizeof spins, "[es %d]", m_ExtraSpins);
  char text[200];
  zv_detail::ZLocaleSwitch locale;
  snprintf(text, sizeof text, m_bLinear ? "[%s l %f %f %f %f]" : "[%s %f %f %f %f]", spins,
           static_cast<double>(m_quat.x), static_cast<double>(m_quat.y), static_cast<double>(m_quat.z),
           static_cast<double>(m_quat.w));
  tag->AddListItem(text);
}

ZKeyframeMatrix::ZKeyframeMatrix(const float* matrix) {
  m_rotationtype = ZRotationQuatSquad;
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m_matrix, matrix ? matrix : identity, sizeof m_matrix);
}

void ZKeyframeMatrix::Serialize(ZUtilityXMLTag* tag) {
  std::string item = "[";
  zv_detail::ZLocaleSwitch locale;
  for (int i = 0; i < 16; ++i) {
    char number[64];
    snprintf(number, sizeof number, i ? " %f" : "%f", static_cast<double>(m_matrix[i]));
    item += number;
  }
  item += "]";
  tag->AddListItem(item.c_str());
}

void ZKeyframeString::SetTarget(const char* text) {
  m_target.assign(text ? text : "");
  if (m_target.size() > kMaxTarget) m_target.resize(kMaxTarget);
}

void ZKeyframeString::Serialize(ZUtilityXMLTag* tag) {
  std::string target = ZBhvTargetObject::CreateTargetString("SPATH", m_target.c_str(), true);
  if (m_bDiscrete) target = "[ d " + target + "]";
  tag->AddListItem(target.c_str());
}
