// Morph arrays: stored in memory and in the morph data segment, blended into a shell's points or vertex
// colours, read back from documents by index.
#include <string>
#include <vector>

#include "AnimationTest.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZKeyframe.h"
#include "foundation/vlist.h"

namespace {

using zvanim::AnimationTest;

class MorphTest : public AnimationTest {
 protected:
  // A shell of three points in segment "mesh" and an animation "m" on it.
  void SetUp() override {
    AnimationTest::SetUp();
    makeView();
    mesh = segment(model.get(), "mesh");
    ZC_Open_Segment_By_Key(mesh);
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int faces[4] = {3, 0, 1, 2};
    shell = ZC_Insert_Shell(3, points, 4, faces);
    ZC_Close_Segment();
    manager()->AddAnimation("m", "SPATH:MODEL/mesh", nullptr);
  }
  std::vector<float> points() {
    std::vector<float> p(9);
    int n = 0, f = 0;
    int faces[8];
    ZC_Show_Shell(shell, &n, p.data(), &f, faces);
    return p;
  }
  long mesh = -1, shell = -1;
  const float a[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
  const float b[9] = {2, 2, 2, 4, 2, 2, 2, 4, 2};
};

TEST_F(MorphTest, AddedArraysGetIndicesAndLocalShells) {
  auto* in = static_cast<ZBhvInterpolatorVertexMorph*>(manager()->AddVertexMorphInterpolator("m", 0, "0", false));
  manager()->AddVertexMorphDataToAnimation("m", a, 3, model.get(), -1);
  manager()->AddVertexMorphDataToAnimation("m", b, 3, model.get(), -1);
  EXPECT_EQ(in->GetMorphDataLength(), 2);
  ZC_Open_Segment_By_Key(model->GetModelKey());
  ZC_Open_Segment("MorphData");
  for (long k = 0; k < 2; ++k) {
    char status[32] = "", type[32] = "";
    ZC_Show_Key_Status(k, status);
    ZC_Show_Key_Type(k, type);
    EXPECT_STREQ(status, "local");
    EXPECT_STREQ(type, "shell");
  }
  ZC_Close_Segment();
  ZC_Close_Segment();
  // An index beyond the length lengthens the list to index + 1.
  in->AddMorphData(a, 3, model.get(), 4);
  EXPECT_EQ(in->GetMorphDataLength(), 5);
  EXPECT_EQ(in->GetMorphData(3), nullptr);
}

TEST_F(MorphTest, VertexMorphBlendsAndShortArraysChangeNothing) {
  manager()->AddVertexMorphInterpolator("m", 0, "0", false);
  auto* in = static_cast<ZBhvInterpolatorVertexMorph*>(manager()->AddVertexMorphInterpolator("m", 10, "1", false));
  in->AddMorphData(a, 3, model.get(), -1);
  in->AddMorphData(b, 3, model.get(), -1);
  in->Interpolate(0, 0.5f);
  const std::vector<float> half = points();
  for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(half[j], (a[j] + b[j]) / 2) << j;

  in->AddMorphData(b, 2, model.get(), 1);  // now shorter than the shell
  in->Interpolate(0, 0.25f);
  EXPECT_EQ(points(), half);
  in->Replace("7", 1);  // an index without an array
  in->Interpolate(0, 0.25f);
  EXPECT_EQ(points(), half);
}

TEST_F(MorphTest, LargeShellTakesTheWholeBlendOrNothing) {
  const int n = 20000;  // several of the slices the morph writes at a time
  std::vector<float> from(3 * n), to(3 * n);
  for (int j = 0; j < 3 * n; ++j) {
    from[j] = float(j);
    to[j] = float(j % 7);
  }
  ZC_Open_Segment_By_Key(mesh);
  const int faces[4] = {3, 0, 1, 2};
  const long big = ZC_Insert_Shell(n, from.data(), 4, faces);
  ZC_Delete_By_Key(shell);  // the morph takes the first shell
  ZC_Close_Segment();
  manager()->AddVertexMorphInterpolator("m", 0, "0", false);
  auto* in = static_cast<ZBhvInterpolatorVertexMorph*>(manager()->AddVertexMorphInterpolator("m", 10, "1", false));
  in->AddMorphData(from.data(), n, model.get(), -1);
  in->AddMorphData(to.data(), n, model.get(), -1);
  auto shown = [&] {
    std::vector<float> p(3 * n);
    int count = 0;
    ZC_Show_Shell(big, &count, p.data(), nullptr, nullptr);
    return p;
  };
  in->Interpolate(0, 0.25f);
  std::vector<float> blended = shown();
  for (int j = 0; j < 3 * n; ++j) ASSERT_EQ(blended[j], from[j] + 0.25f * (to[j] - from[j])) << j;
  // A blend that overflows in the last slice is refused whole: no slice before it changes.
  from[3 * n - 1] = -3e38f;
  to[3 * n - 1] = 3e38f;
  in->AddMorphData(from.data(), n, model.get(), 0);
  in->AddMorphData(to.data(), n, model.get(), 1);
  in->Interpolate(0, 0.75f);
  EXPECT_EQ(shown(), blended);
}

TEST_F(MorphTest, ColourMorphSetsValuesOrColourMapIndices) {
  auto* in = static_cast<ZBhvInterpolatorColorMorph*>(manager()->AddColorMorphInterpolator("m", 0, "0", true));
  in->AddMorphData(a, 3, model.get(), -1);
  in->Interpolate(0, 0.5f);
  float rgb[9] = {};
  ZC_MShow_Vertex_Colors_By_Value(shell, "face", 0, 3, rgb);
  EXPECT_FLOAT_EQ(rgb[3], 2);
  in->SetUseFIndex(true);
  in->Interpolate(0, 0.5f);
  float index[3] = {};
  ZC_MShow_Vertex_Colors_By_FInd(shell, "face", 0, 3, index);
  EXPECT_FLOAT_EQ(index[1], 2);
}

TEST_F(MorphTest, DocumentsNameMorphIndicesAndSkipBadOnes) {
  // The arrays a document names are found in the morph data segment of the model.
  {
    ZBhvInterpolatorVertexMorph store(nullptr, "w");
    store.AddMorphData(a, 3, model.get(), 0);
    store.AddMorphData(b, 3, model.get(), 2);
  }
  const char* doc =
      "<Animdef><Animation Name=\"x\" Target=\"SPATH:MODEL/mesh\"><Timeline>0 10 20 30</Timeline>"
      "<VertexMorphInterpolator Name=\"w\">\"SPATH:0\" \"SPATH:-5\" [ d \"SPATH:2\"] \"SPATH:2000000000\""
      "</VertexMorphInterpolator></Animation></Animdef>";
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), doc));
  ZBhvAnimation* x = manager()->FindAnimationByName("x");
  ASSERT_NE(x, nullptr);
  auto* in = static_cast<ZBhvInterpolatorVertexMorph*>(x->GetInterpolator());
  ASSERT_EQ(in->GetArrayLength(), 2);
  EXPECT_EQ(in->GetMorphDataLength(), 3);
  EXPECT_NE(in->GetMorphData(0), nullptr);
  EXPECT_EQ(in->GetMorphData(1), nullptr);
  EXPECT_NE(in->GetMorphData(2), nullptr);
  EXPECT_TRUE(static_cast<ZKeyframeString*>(in->GetAt(1))->GetDiscrete());
  in->Interpolate(1, 0.7f);  // discrete: keyframe 1's array unchanged
  const std::vector<float> p = points();
  for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(p[j], b[j]);
}

}  // namespace
