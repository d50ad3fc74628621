/*
 * Checks that IsNote, given the key of a shell and not of a segment, answers from the user options
 * of the segment around it.
 */
#include "markup/ZUtilityAnnotation.h"

#include <gtest/gtest.h>

#include "core/ZObjectManager.h"
#include "zelvar/zc.h"

namespace {

long shellIn(const char* path, const char* options) {
  ZC_Open_Segment(path);
  if (*options) ZC_Set_User_Options(options);
  const float pts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // A face is a point count followed by that many indices, so these four integers make one
  // triangle.
  const int faces[] = {3, 0, 1, 2};
  const long key = ZC_Insert_Shell(3, pts, 4, faces);
  ZC_Close_Segment();
  return key;
}

TEST(ZUtilityAnnotation, IsNoteOnlyForAnnotationObjects) {
  ZC_Reset_System();
  ++ZObjectManager::object_segment_count;
  const long note = shellIn("/note", "zobject = Annotation, zobject_type = ZUtilityAnnotation");
  const long other = shellIn("/other", "zobject = Annotation, zobject_type = handle");
  const long plain = shellIn("/plain", "");
  EXPECT_TRUE(ZUtilityAnnotation::IsNote(note));
  EXPECT_FALSE(ZUtilityAnnotation::IsNote(other));
  EXPECT_FALSE(ZUtilityAnnotation::IsNote(plain));
  EXPECT_FALSE(ZUtilityAnnotation::IsNote(-1));
  --ZObjectManager::object_segment_count;
}

}  // namespace
