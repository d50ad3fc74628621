#pragma once
// ZImCuttingGeometry: what the cutting planes make of a scene, captured as real geometry. The
// four-argument capture renders the source once offscreen, keeps every cut line instead of drawing
// it, joins each body's lines into polylines and closed rings and inserts them into the target as
// polylines and cap shells; the three-argument form copies the caps the graphics system makes while
// drawing. The working state is static: one capture at a time.
#include "../foundation/ZExport.h"
#include "zelvar/zic.h"

class Z_API ZImCuttingGeometry {
 public:
  ZImCuttingGeometry() {}
  ZImCuttingGeometry(const ZImCuttingGeometry&) {}
  ZImCuttingGeometry& operator=(const ZImCuttingGeometry&) { return *this; }
  // Frees whatever a capture left behind.
  virtual ~ZImCuttingGeometry();

  void SetSmallestFeature(float size) { m_smallest_feature = size; }
  float GetSmallestFeature() const { return m_smallest_feature; }
  // Fraction of the larger camera field side within which line ends join (compared with squared distances).
  void SetTolerance(float tolerance) { m_tolerance = tolerance; }
  float GetTolerance() const { return m_tolerance; }

  // cuttingType: 0 the line pieces only, 1 polylines, other odd values polylines and caps, other even
  // values caps only. mode 1: a segment carrying the user index 'body' collects its whole subtree as
  // one body; otherwise every shell is a body. False when a capture is already running.
  bool CreateCuttingGeometry(long source, long target, int cuttingType, int mode);
  // Copies the ownerless cap shells drawn for source into target, moved into world space when asked.
  bool CreateCuttingGeometry(long source, long target, bool honorMatrices);

  static void StoreCuttingPlaneLines(const zic_rendition_s* rendition, int count, const zic_dc_point* points);
  static void ShellBody(const zic_rendition_s* rendition, const ZIC_Geometry_s* geometry);
  static void SegmentBody(const zic_rendition_s* rendition, const ZIC_Segment_Info_s* info);
  static void GetCaps(const zic_rendition_s* rendition, const ZIC_Geometry_s* geometry);
  static void RegisterCallbacks();

  // The user index that marks a segment as one body: "body" packed first character highest.
  static const long BodyIndex = 1651467385;

 private:
  static void StopBody(const zic_rendition_s* rendition);
  static void FreeLists();

  static int m_cutting_type;
  static float m_smallest_feature;
  static float m_tolerance;
  static bool m_body_is_open;
  static bool m_honor_matrices;
  static long m_target_segment;
  static bool m_running;
};
