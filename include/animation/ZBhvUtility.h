#pragma once
// ZBhvUtility: building animations in code (an animation with a target, matrix and segment-move
// keyframes), recording a view's camera as keyframes, the number readers of keyframe items, and the
// set-up of animation reading and writing in ZSF stream files.
#include <string>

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
  // Keyframes by animation name, into the animation's first interpolator of the kind (made, with a
  // timeline when the animation has none, when absent). A missing animation does nothing; a tick that
  // already has a keyframe gets it replaced.
  static void AddPosKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint position, bool linear);
  static void AddRotKeyframe(ZBaseModel* model, const char* name, int tick, ZQuat rotation, bool linear);
  static void AddPosRotKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint position, bool linearPosition,
                                ZQuat rotation, bool linearRotation);
  // The matrix as a rotation about the pivot plus a translation, both linear.
  static void AddPosRotKeyframe(ZBaseModel* model, const char* name, int tick, ZPoint pivot, const float* matrix);
  // Segment path, include path and colour text of an instance keyframe.
  static void AddInstanceCreateKeyframe(ZBaseModel* model, const char* name, int tick, const char* text1,
                                        const char* text2, const char* text3);
  // The open segment's modelling matrix, the identity when it has none.
  static void ShowModellingMatrix(float* out);

  // Numbered scene files: name.ext stands for name1.ext, name2.ext, ... read through the model. 52
  // frames become hidden sibling segments "frame  1" ... "frame 52" below "ao" of the model segment,
  // switched on one per tick by a new segment-switch animation.
  static void ConvertZSFtoSegSwitch(const char* name, ZBaseModel* model);
  // Reads 10 frames and gathers each shell's points across them (matched by search order); the model
  // holds the last frame afterwards.
  static void ConvertZSFtoMorph(const char* name, ZBaseModel* model);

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

 public:
  // One shell of the first frame: its points in every frame read so far.
  struct Z_API ShellMorphInfo {
    ShellMorphInfo();
    ~ShellMorphInfo();
    ShellMorphInfo(const ShellMorphInfo&) = delete;
    ShellMorphInfo& operator=(const ShellMorphInfo&) = delete;
    struct vlist_s* pointArrays;  // of ZPoint arrays (new[]), owned
    long firstKey;
    long currentKey;
  };
  // The file of frame n: the name split at its last "." with n in between ("walk.zsf", 7: "walk7.zsf").
  static std::string MakeNumberedFileName(const char* name, int number);
  static bool KeyExists(long key, struct vlist_s* list);
  static void ResetMorphData(struct vlist_s* list);
  static void AddShellToMorphList(long shell, struct vlist_s* list);
  static void CollectShellMorphData(long key, struct vlist_s* list);
  static void ClearSegmentAttributes(long key);
  static void ClearAllAttributes(long key);
  static void Move_Segments_To_Segment(long from, long to);
  // Shells matched in the frame being read.
  static int searchcounter;
};
