/*
 * Turns changes in a model's segments between NewFrame calls into keyframed animations. NewFrame
 * walks the segments below the model and keeps one Record for each that has a modelling matrix,
 * holding its last matrix and path with their ticks. Later calls compare the segment with its
 * Record, add keyframes to a matrix or a move animation, and bring the Record up to date. The tick
 * rises by one per call, so calls must follow playback order.
 */
#include "animation/ZBhvKeyframeGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvBehaviorManager.h"
#include "animation/ZBhvUtility.h"
#include "core/ZBaseModel.h"
#include "foundation/vhash.h"
#include "foundation/vlist.h"
#include "zelvar/zc.h"

// The ticks tell when the stored matrix and path were last recorded, which is where a new
// animation gets its first keyframe. The animations are borrowed from the model.
struct ZBhvKeyframeGenerator::Record {
  long key;
  float matrix[16];
  ZBhvAnimation* matrixAnimation = nullptr;
  ZBhvAnimation* moveAnimation = nullptr;
  int matrixTick;
  int pathTick;
  std::string path;
};

namespace {

std::string pathOf(long key) {
  char path[4096] = "";
  ZC_Show_Segment(key, path);
  return path;
}

// "SPATH:MODEL" and the path below the model segment.
std::string modelTarget(const std::string& path, const std::string& modelPath) {
  const std::string rest = path.compare(0, modelPath.size(), modelPath) == 0 ? path.substr(modelPath.size()) : path;
  return "SPATH:MODEL" + rest;
}

}  // namespace

ZBhvKeyframeGenerator::ZBhvKeyframeGenerator(ZBaseModel* model)
    : m_pModel(model), m_Records(vlist_create(malloc, free)), m_RecordTable(vhash_create(10, malloc, free)),
      m_NextAnimation(0), m_CurrentTick(0), m_bFirstFrame(false) {}

// The list and the table point to the same records, so they are deleted through the list alone.
ZBhvKeyframeGenerator::~ZBhvKeyframeGenerator() {
  while (auto* r = static_cast<Record*>(vlist_remove_first(m_Records))) delete r;
  vlist_delete(m_Records);
  vhash_delete(m_RecordTable);
}

// Exact comparison without tolerance, so the smallest change counts as movement. Two null pointers
// are equal.
bool ZBhvKeyframeGenerator::CompareMatrices(const float* a, const float* b) {
  if (!a || !b) return a == b;
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void ZBhvKeyframeGenerator::NewFrame() {
  const long modelKey = m_pModel->GetModelKey();
  const std::string modelPath = pathOf(modelKey);
  std::vector<long> keys;
  ZC_Open_Segment_By_Key(modelKey);
  ZC_Begin_Contents_Search("...", "segments");
  char type[64];
  ZC_KEY found = -1;
  while (ZC_Find_Contents(type, &found)) keys.push_back(ZC_Show_Original_Key(found));
  ZC_End_Contents_Search();
  ZC_Close_Segment();

  // The keys were gathered first, so the search is closed before segments are opened and
  // animations added.
  for (long key : keys) {
    if (key == modelKey) continue;
    float matrix[16];
    std::string path;
    bool hasMatrix;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    bool bounded = false;
    ZC_Open_Segment_By_Key(key);
    hasMatrix = ZC_Show_Existence("modelling matrix") != 0 && ZC_Show_Modelling_Matrix(matrix);
    if (hasMatrix) bounded = ZC_Compute_Circumcuboid(".", min, max);
    ZC_Close_Segment();
    if (!hasMatrix) continue;
    path = pathOf(key);

    void* item = nullptr;
    if (!vhash_lookup_item(m_RecordTable, static_cast<vhash_key_t>(key), &item) || !item) {
      auto* r = new Record;
      r->key = key;
      std::memcpy(r->matrix, matrix, sizeof matrix);
      r->matrixTick = r->pathTick = m_CurrentTick;
      r->path = path;
      vhash_insert_item(m_RecordTable, static_cast<vhash_key_t>(key), r);
      vlist_add_last(m_Records, r);
      continue;
    }
    auto* r = static_cast<Record*>(item);
    // A document read into the model, or its host, may have deleted the animations made so far.
    vlist_s* live = m_pModel->GetBhvBehaviorManager()->GetAnimationList();
    // Only the addresses are compared, so a deleted animation is never dereferenced. Once cleared,
    // the next change starts a new one.
    if (r->moveAnimation && !vlist_item_exists(live, r->moveAnimation)) r->moveAnimation = nullptr;
    if (r->matrixAnimation && !vlist_item_exists(live, r->matrixAnimation)) r->matrixAnimation = nullptr;
    char name[32];
    if (path != r->path && r->matrixTick != 0) {
      if (!r->moveAnimation) {
        snprintf(name, sizeof name, "%d", m_NextAnimation++);
        r->moveAnimation =
            ZBhvUtility::AddAnimation(m_pModel, name, modelTarget(r->path, modelPath).c_str(), nullptr);
        // The first keyframe holds the old path at its own tick, giving the move a starting point.
        ZBhvUtility::AddSegmentMoveKeyframe(m_pModel, r->moveAnimation, r->pathTick, r->path.c_str());
      }
      ZBhvUtility::AddSegmentMoveKeyframe(m_pModel, r->moveAnimation, m_CurrentTick, path.c_str());
      r->pathTick = m_CurrentTick;
      r->path = path;
    }
    if (!CompareMatrices(r->matrix, matrix)) {
      if (!r->matrixAnimation) {
        snprintf(name, sizeof name, "%d", m_NextAnimation++);
        ZPoint pivot;
        // The pivot is the negated centre of the bounding box: min (0, 0, 0) and max (2, 4, 6)
        // give (-1, -2, -3).
        if (bounded) pivot.Set(-(min[0] + max[0]) / 2, -(min[1] + max[1]) / 2, -(min[2] + max[2]) / 2);
        r->matrixAnimation = ZBhvUtility::AddAnimation(m_pModel, name, modelTarget(path, modelPath).c_str(), &pivot);
        // A segment first seen at tick 3 that first changes at tick 7 gets the old matrix at 3 and
        // the new one at 7.
        ZBhvUtility::AddMatrixKeyframe(m_pModel, r->matrixAnimation, r->matrixTick, r->matrix);
      }
      ZBhvUtility::AddMatrixKeyframe(m_pModel, r->matrixAnimation, m_CurrentTick, matrix);
      std::memcpy(r->matrix, matrix, sizeof matrix);
      r->matrixTick = m_CurrentTick;
    }
  }
  ++m_CurrentTick;
  m_bFirstFrame = false;
}
