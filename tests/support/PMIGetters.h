#pragma once
// Runs every PMI getter of every kind on one segment key, as a host reading a loaded scene would:
// the counts size the arrays handed to the list getters. Shared by the hostile-scene tests and the
// scene fuzz target; header-only because the support library does not link the library.
#include <cstring>
#include <vector>

#include "markup/pmi/PMIEntities.h"
#include "markup/pmi/PMIViewEntity.h"

namespace zvtest {

// What the getters found, for the tests that look at it.
struct PMIGetterResults {
  unsigned int leaders = 0, frameLines = 0, strings = 0, references = 0, includes = 0;
  bool camera = false;
  size_t longestProjection = 0, longestFontName = 0, longestPattern = 0;
};

inline void ExamineAttributes(const PMI::TextAttributes& a, PMIGetterResults& r) {
  char name[PMI::TextAttributes::FontNameSize];
  a.GetFontName(name);
  if (std::strlen(name) > r.longestFontName) r.longestFontName = std::strlen(name);
}

inline void ExamineLines(const std::vector<PMI::Polyline>& lines, PMIGetterResults& r) {
  for (const PMI::Polyline& l : lines) {
    char pattern[PMI::Polyline::LinePatternSize];
    l.GetLinePattern(pattern);
    if (std::strlen(pattern) > r.longestPattern) r.longestPattern = std::strlen(pattern);
    unsigned int n = 0;
    std::vector<float> xyz(3 * static_cast<size_t>(l.GetPointCount()));
    l.GetPoints(n, xyz.data());
  }
}

template <class Kind>
void RunStringGetters(const Kind& e, PMIGetterResults& r) {
  unsigned int count = e.GetStringCount();
  std::vector<PMI::String> s(count);
  std::vector<PMI::TextAttributes> a(count);
  e.GetStrings(count, s.data(), a.data());
  for (const PMI::String& t : s) {
    t.CStr();
    t.WStr();
  }
  for (const PMI::TextAttributes& t : a) ExamineAttributes(t, r);
  r.strings += count;
}

inline PMIGetterResults RunPMIGetters(long key) {
  PMIGetterResults r;
  // Plain handles: no kind mark is written, so the scene stays as loaded.
  PMI::Entity base(key);
  unsigned int count = base.GetLeaderLineCount();
  std::vector<PMI::Polyline> lines(count);
  base.GetLeaderLines(count, lines.data());
  ExamineLines(lines, r);
  r.leaders = count;
  PMI::Frame frame;
  base.GetFrame(frame);
  r.frameLines = frame.GetPolylineCount();
  lines.resize(r.frameLines);
  frame.GetPolylines(count, lines.data());
  ExamineLines(lines, r);

  // Typed handles bound by copying the plain one: copies write no kind mark.
  PMI::DatumEntity datum;
  static_cast<PMI::Entity&>(datum) = base;
  datum.GetDatumType();
  count = datum.GetLabelCount();
  std::vector<PMI::String> labels(count);
  std::vector<PMI::TextAttributes> attributes(count);
  datum.GetLabels(count, labels.data(), attributes.data());
  for (const PMI::TextAttributes& t : attributes) ExamineAttributes(t, r);

  PMI::DimensionEntity dimension;
  static_cast<PMI::Entity&>(dimension) = base;
  dimension.GetDimensionType();
  dimension.GetDimensionSubType();
  RunStringGetters(dimension, r);
  PMI::NoteEntity note;
  static_cast<PMI::Entity&>(note) = base;
  RunStringGetters(note, r);
  PMI::GenericEntity generic;
  static_cast<PMI::Entity&>(generic) = base;
  RunStringGetters(generic, r);

  PMI::RoughnessEntity roughness;
  static_cast<PMI::Entity&>(roughness) = base;
  roughness.GetObtentionType();
  roughness.GetApplicabilityType();
  roughness.GetModeType();
  count = roughness.GetFieldCount();
  std::vector<PMI::String> fields(count);
  roughness.GetFields(count, fields.data(), nullptr);

  PMI::FeatureControlFrameEntity fcf;
  static_cast<PMI::Entity&>(fcf) = base;
  PMI::TextAttributes a;
  PMI::String s;
  PMI::Tolerance::Type tolerance;
  fcf.GetToleranceType(tolerance, a);
  PMI::DiameterModifier::Type diameter;
  fcf.GetDiameterModifierType(diameter, a);
  fcf.GetZoneToleranceMagnitude(s, a);
  fcf.GetProjectedMagnitude(s, a);
  PMI::ZoneModifier::Type zone;
  fcf.GetFirstZoneModifierType(zone, a);
  fcf.GetSecondZoneModifierType(zone, a);
  count = fcf.GetDatumReferenceCount();
  std::vector<PMI::String> refLabels(count);
  std::vector<PMI::TextAttributes> refAttributes(count), modAttributes(count);
  std::vector<PMI::DatumModifier::Type> modifiers(count);
  fcf.GetDatumReferences(count, refLabels.data(), refAttributes.data(), modifiers.data(), modAttributes.data());
  r.references = count;

  // The view handle marks its segment; that is the only thing written.
  PMI::ViewEntity view(key);
  ZCamera camera;
  r.camera = view.GetCamera(camera);
  r.longestProjection = std::strlen(camera.projection);
  ZPoint p, t, u;
  float w, h;
  char projection[PMI::ViewEntity::ProjectionFieldSize];
  view.GetCamera(p, t, u, w, h, projection);
  if (std::strlen(projection) > r.longestProjection) r.longestProjection = std::strlen(projection);
  PMI::String name;
  view.GetName(name);
  name.WStr();
  count = view.GetAssociatedEntityCount();
  std::vector<PMI::Entity> included(count);
  view.GetAssociatedEntities(count, included.data());
  r.includes = count;
  view.GetFrame(frame);
  return r;
}

}  // namespace zvtest
