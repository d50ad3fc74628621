#pragma once
// ZBhvKeyframeGenerator: records changes made to a model's segments at run time as animations. Each
// NewFrame is one frame, one tick after the previous one; every segment whose modelling matrix or path
// changed since it was last recorded gets a matrix or segment-move keyframe in an animation of its own
// (made on the first change) in the model's behaviour manager.
#include "../foundation/ZExport.h"

class ZBaseModel;
struct vhash_s;
struct vlist_s;

class Z_API ZBhvKeyframeGenerator {
 public:
  explicit ZBhvKeyframeGenerator(ZBaseModel* model);
  ZBhvKeyframeGenerator(const ZBhvKeyframeGenerator&) = delete;
  ZBhvKeyframeGenerator& operator=(const ZBhvKeyframeGenerator&) = delete;
  virtual ~ZBhvKeyframeGenerator();

  void StartFrames() { m_bFirstFrame = true; }
  // Records one frame, then advances the tick.
  void NewFrame();
  int GetCurrentTick() const { return m_CurrentTick; }
  // True when all 16 values are exactly equal; false when exactly one is null.
  static bool CompareMatrices(const float* a, const float* b);

 private:
  struct Record;
  ZBaseModel* m_pModel;
  vlist_s* m_Records;
  vhash_s* m_RecordTable;
  int m_NextAnimation;
  int m_CurrentTick;
  bool m_bFirstFrame;
};
