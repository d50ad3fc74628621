#pragma once
// ZBhvUtility: building animations in code (an animation with a target, matrix and segment-move
// keyframes), recording a view's camera as keyframes, the number readers of keyframe items, and the
// set-up of animation reading and writing in ZSF stream files.
#include "../animation/ZQuat.h"
#include "../foundation/ZExport.h"
#include "../foundation/ZPoint.h"

class BStreamFileToolkit;
class ZBaseModel;
class ZBaseView;
class ZBhvAnimation;
class ZUtilityTextParser;

class Z_API ZBhvUtility {
 public:
  // A new animation of the model's behaviour manager (which owns it) on the target, when given, with
  // the target's pivot set when one is given.
  static ZBhvAnimation* AddAnimation(ZBaseModel* model, const char* name, const char* target, const ZPoint* pivot);
  // Keyframes at a tick, made with their timeline and interpolator on first use. A tick that already
  // has a keyframe gets it replaced, so that keyframe i stays the value of tick i.
  static void AddMatrixKeyframe(ZBaseModel* model, ZBhvAnimation* animation, int tick, const float* matrix);
  static void AddSegmentMoveKeyframe(ZBaseModel* model, ZBhvAnimation* animation, int tick, const char* path);

  // Adds the view's camera as rotation, position (target in target mode) and field keyframes at the
  // manager's current tick to the camera animations of the view's scene (made when absent), then
  // advances the tick by the increment.
  static void MakeCameraKeyframe(ZBaseView* view, float tickIncrement, bool targetMode);

  // 4 (x, y, z, w) or 16 numbers in the "C" locale, with or without square brackets; missing numbers
  // read as 0. False when fewer were found.
  static bool GetQuatPoint(const char* text, ZQuat& out);
  static bool GetMatrix(const char* text, float* out);
  // The same from the parser's cursor on (the parser is left after the last number read).
  static bool GetQuatPoint(ZUtilityTextParser* parser, ZQuat& out);
  static bool GetMatrix(ZUtilityTextParser* parser, float* out);

  // Writing: the model's animations go after the scene, as the toolkit's post-walk record.
  static void SetupAnimationWriteFromZSF(BStreamFileToolkit* toolkit, ZBaseModel* model);
  // Reading: animation XML blocks of the stream are loaded into the model, through its XML dispatcher.
  static void SetupAnimationReadFromZSF(BStreamFileToolkit* toolkit, ZBaseModel* model);

 private:
  static void CameraToMatrix(ZPoint position, ZPoint target, ZPoint up, float* matrix);
};
