#pragma once
// ZLightsObject: lights a user places in the scene and moves or turns with the handle manipulator.
// Each light has a segment of its own, marked as scene object "light", holding the light and its
// bulb geometry at a constant screen size. One object per view (registered as "light") chooses the
// handles a light gets, as object-manipulation listener (priority 10).
#include "../core/ZEventListener.h"
#include "../core/ZObjectManager.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class ZBaseView;

class Z_API ZLightsObject : public ZObject, public ZObjectManipulationListener {
 public:
  explicit ZLightsObject(ZBaseView* view);
  ~ZLightsObject() override;
  // Copies listen nowhere.
  ZLightsObject(const ZLightsObject& other);
  ZLightsObject& operator=(const ZLightsObject& other);

  const char* GetName() override { return "light"; }

  // A new light segment below the open segment at position, with its bulb; the light segment's key.
  static long InsertDistantLight(ZBaseView* view, ZPoint position);
  static long InsertLocalLight(ZBaseView* view, ZPoint position);
  static long InsertSpotLight(ZBaseView* view, ZPoint position);
  static void SetupLightSegment(ZBaseView* view, ZPoint position, long& lightKey, long& geometryKey);
  // Registers the view's "light" object when it has none, then fills the light segment.
  static void SetupLightSegmentFromKey(ZBaseView* view, ZPoint position, long lightKey, long& geometryKey);
  // Shows or hides the bulbs of every light object below the view's model; other lights stay alone.
  static void TurnLightsOnOff(ZBaseView* view, bool on);

  // Handles for a light object: rotation for a distant light, moves for a local one, both for a
  // spot; 999 when the key is in a light object (with or without a light), else 0.
  int SetupHandlesEvent(ZBaseView* view, long key, bool complex) override;

  ZBaseView* GetView() const { return m_pView; }

 private:
  ZBaseView* m_pView;
  bool m_bRegistered;
};
