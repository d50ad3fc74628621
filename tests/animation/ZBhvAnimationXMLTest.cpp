// The animation document: written into ZSF and read back, its element readers, and bad input.
#include <string>

#include "AnimationTest.h"
#include "animation/TK_Bhv_XML.h"
#include "animation/ZBhvAnimation.h"
#include "animation/ZBhvInterpolator.h"
#include "animation/ZBhvTargetObject.h"
#include "animation/ZBhvTimeline.h"
#include "animation/ZBhvSensor.h"
#include "animation/ZBhvUtility.h"
#include "animation/ZKeyframe.h"
#include "foundation/vlist.h"
#include "io/TK_Dispatch_XML.h"
#include "support/DecimalCommaLocale.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar_stream/toolkit.h"

namespace {

using zvanim::AnimationTest;

// Writes a fixed XML block after the scene, as a damaged or foreign file would hold it.
class FixedXML : public TK_XML {
 public:
  explicit FixedXML(std::string text) : m_text(std::move(text)) {}
  using TK_XML::Interpret;
  // Hands the whole text over on each call, with its length counted without the terminating zero.
  // The using declaration above keeps the base class's other Interpret overloads visible, which
  // this override would otherwise hide.
  TK_Status Interpret(BStreamFileToolkit&, long, int) override {
    SetXML(static_cast<int>(m_text.size()), m_text.c_str());
    return TK_Normal;
  }

 private:
  std::string m_text;
};

class AnimationXMLTest : public AnimationTest {
 protected:
  // The model's scene and animations in a ZSF file.
  void write(ZBaseModel* m, const std::string& file, BBaseOpcodeHandler* postwalk = nullptr) {
    // Without a postwalk handler the model's own animations are set up for writing. A given
    // handler takes their place, so the file then holds the scene and that handler's block but no
    // animations of the model.
    auto* tk = new ZStreamFileToolkit();
    if (postwalk)
      tk->SetPostwalkHandler(postwalk);
    else
      ZBhvUtility::SetupAnimationWriteFromZSF(tk, m);
    ZC_Open_Segment_By_Key(m->GetModelKey());
    ASSERT_EQ(ZTK_Write_Stream_File(file.c_str(), tk), TK_Complete);
    ZC_Close_Segment();
    delete tk;
  }
  // Reads a ZSF file into the model the way the file handler does.
  TK_Status read(ZBaseModel* m, const std::string& file) {
    // The dispatcher is copied after the setup call, so a reader that the setup registers on the
    // model's dispatcher is in the copy the toolkit uses. Returns the raw status, because some
    // callers expect the read to go wrong and look at the recorded errors instead.
    auto* tk = new ZStreamFileToolkit();
    ZBhvUtility::SetupAnimationReadFromZSF(tk, m);
    tk->SetOpcodeHandler(TKE_XML, m->GetDispatchXML()->MakeCopy());
    ZC_Open_Segment_By_Key(m->GetModelKey());
    const TK_Status status = ZTK_Read_Stream_File(file.c_str(), 0, tk);
    ZC_Close_Segment();
    delete tk;
    return status;
  }
  // Matrix and camera animations, as snapshots and camera recording make them.
  void animate(ZBaseModel* m) {
    // The wheel is moved from (0, 0, 0) to (1, 2, 3) between the two snapshots, so the matrix
    // animation has a real change to store. The two camera keyframes need the view, so makeView
    // must have run before this.
    const long wheel = segment(m, "wheel");
    translate(wheel, 0, 0, 0);
    m->MakeAnimationSnapshot(0);
    translate(wheel, 1, 2, 3);
    m->MakeAnimationSnapshot(0);
    ZBhvUtility::MakeCameraKeyframe(view.get(), 25, false);
    ZBhvUtility::MakeCameraKeyframe(view.get(), 25, false);
    // A sensor, so that every reading path below meets sensors, conditions and actions too.
    ZBhvBehaviorManager* bm = m->GetBhvBehaviorManager();
    // The sensor goes to the manager first and then gets its condition and action, both of which
    // are created with the sensor as their parent.
    auto* sensor = new ZBhvSensor("bell", true, bm);
    bm->AddSensor(sensor);
    auto* heard = ZBhvCondition::Create("ONSENSORACTION", "SPATH:MODEL/wheel", true, sensor);
    heard->SetValue("ring");
    sensor->AddCondition(heard);
    sensor->AddAction(new ZBhvAction("SSR:bell", "DEACTIVATE", "", sensor));
  }
  zvtest::TempDir dir;
};

// Compares documents as text, so a lost or altered attribute, keyframe, sensor or camera animation
// shows up as a difference. The second model gets a view of its own because the read is expected
// to leave that view as the manager's active one.
TEST_F(AnimationXMLTest, AnimationsWrittenToZsfReadBackTheSame) {
  makeView();
  animate(model.get());
  const std::string written = document(model.get());
  const std::string file = dir.file("anim.zsf");
  write(model.get(), file);

  ZBaseModel other;
  other.Init();
  ZBaseView otherView(&other, nullptr, "image", "other");
  otherView.Init();
  EXPECT_NE(read(&other, file), TK_Error);
  EXPECT_EQ(document(&other), written);
  EXPECT_EQ(vlist_count(other.GetBhvBehaviorManager()->GetAnimationList()), 4);
  EXPECT_EQ(other.GetBhvBehaviorManager()->GetActiveView(), &otherView);
  // A second read brings the same animations and no second reader.
  EXPECT_NE(read(&other, file), TK_Error);
  // Had the second read added to the first instead of replacing it, each animation would stand in
  // the document twice and the text would differ.
  EXPECT_EQ(document(&other), written);
  EXPECT_EQ(other.GetDispatchXML()->GetHandlerCount(), 1);
}

// Each text breaks in another way: a timeline cut off in the middle, an attribute whose quote is
// never closed, and a keyframe bracket and root element left open. The first two carry root
// attributes and the model already has animations, so a reader that applied values while still
// parsing would be caught by the comparison with the earlier document.
TEST_F(AnimationXMLTest, MalformedAnimationXmlInAFileIsAnErrorAndKeepsTheAnimations) {
  makeView();
  animate(model.get());
  const std::string before = document(model.get());
  const char* broken[] = {
      "<Animdef TicksPerSecond=\"5\"><Animation Name=\"x\"><Timeline>0 10",
      "<Animdef Name=\"a><Animation Name=\"x\"/></Animdef>",
      "<Animdef><Animation Name=\"x\"><MatrixInterpolator>[1 2 3</MatrixInterpolator>",
  };
  for (const char* text : broken) {
    ZBaseModel source;
    source.Init();
    const std::string file = dir.file("broken.zsf");
    write(&source, file, new FixedXML(text));
    // Created after the file is written, so only errors raised by the read are recorded and the
    // check below can't be met by an error from writing.
    zvtest::RecordingErrorHandler errors;
    read(model.get(), file);
    EXPECT_FALSE(errors.empty()) << text;
    EXPECT_EQ(document(model.get()), before) << text;
  }
}

// Cuts the document at successive lengths, from the empty string up to the full text less its last
// two characters. A prefix counts as whole once it contains the closing root tag, since what
// follows that tag isn't needed; such a prefix must be accepted and a shorter one refused.
TEST_F(AnimationXMLTest, EveryPrefixOfADocumentIsRefusedWithoutChange) {
  makeView();
  animate(model.get());
  const std::string full = document(model.get());
  ZBaseModel other;
  other.Init();
  // Gives the second model something to lose, so a refused prefix that had already cleared the
  // manager would be noticed.
  ZBhvUtility::AddAnimation(&other, "kept", "SPATH:MODEL/kept", nullptr);
  const std::string kept = document(&other);
  for (size_t n = 0; n + 1 < full.size(); ++n) {
    const std::string prefix = full.substr(0, n);
    const bool whole = prefix.find("</Animdef>") != std::string::npos;
    ASSERT_EQ(ZBhvBehaviorManager::ProcessXMLData(&other, prefix.c_str()), whole) << n;
    // An accepted prefix replaces the kept animation, so the comparison makes sense only for the
    // refused ones. As the prefixes grow, the refused ones all come before the first accepted one.
    if (!whole) {
      ASSERT_EQ(document(&other), kept) << n;
    }
  }
}

// A block with another root element may belong to some other reader, so it must neither raise an
// error nor touch the animations already there.
TEST_F(AnimationXMLTest, BlocksThatAreNoAnimationDocumentAreLeftAlone) {
  ZBaseModel source;
  source.Init();
  const std::string file = dir.file("other.zsf");
  write(&source, file, new FixedXML("<Markup><Layer Name=\"a\"/></Markup>"));
  ZBhvUtility::AddAnimation(model.get(), "kept", nullptr, nullptr);
  zvtest::RecordingErrorHandler errors;
  read(model.get(), file);
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(manager()->FindAnimationByName("kept"), nullptr);
}

// Covers the defaults and marks of the element readers with one document. The timeline is given
// out of order and with a repeat, and the nested and instance animations check which attributes
// count where.
TEST_F(AnimationXMLTest, ElementReadersFollowTheDocumentRules) {
  const char* text =
      "<Animdef>"
      "<Animation Name=\"a\" Target=\"SPATH:MODEL/a\" Active=\"0\" Loop=\"1\">"
      "<Timeline>10 0 10 5 </Timeline>"
      "<PosInterpolator Name=\"p\">[1.000000 2.000000 3.000000] [b 4.000000 5.000000 6.000000] "
      "[d 0.000000 0.000000 1.000000] </PosInterpolator>"
      "<QuatRotInterpolator>[[es 2] l 0.000000 0.000000 0.000000 1.000000] </QuatRotInterpolator>"
      "<ScaleInterpolator>[d 0.5 0.5 0.5] </ScaleInterpolator>"
      "<Animation Name=\"child\" Target=\"SPATH:MODEL/c\" Active=\"0\"/>"
      "</Animation>"
      "<Animation Name=\"inst\" InstanceOf=\"a\"/>"
      "</Animdef>";
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), text));
  ZBhvBehaviorManager* m = manager();
  // The root has no attributes, so these are the values that hold when the document states none.
  EXPECT_EQ(m->GetTicksPerSecond(), 10);
  EXPECT_EQ(m->GetDelay(), 10);
  // Only "a" is in the top list: "child" belongs to its parent's list, and the InstanceOf element
  // adds no entry here.
  ASSERT_EQ(vlist_count(m->GetAnimationList()), 1);
  ZBhvAnimation* a = m->FindAnimationByName("a");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->GetDefaultActive());
  EXPECT_EQ(a->GetLoop(), 1);
  // The timeline text 10 0 10 5 is sorted and its repeated 10 dropped, which leaves 0, 5, 10:
  // three ticks, the last of them 10, with 5 at index 1.
  ASSERT_EQ(a->GetTimeline()->GetTimelineArrayLength(), 3);
  EXPECT_EQ(a->GetTimeline()->GetLastTick(), 10);
  EXPECT_EQ(a->GetTimeline()->GetTimelineArray()[1], 5);

  vlist_s* ins = a->GetInterpolatorList();
  ASSERT_EQ(vlist_count(ins), 3);
  auto* pos = static_cast<ZBhvInterpolator*>(vlist_nth_item(ins, 0));
  EXPECT_STREQ(pos->GetName(), "p");
  // No mark gives a linear keyframe, b a curve and d a discrete one.
  EXPECT_NE(dynamic_cast<ZKeyframeChannelLinear*>(pos->GetAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelCurve*>(pos->GetAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelDiscrete*>(pos->GetAt(2)), nullptr);
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeChannel*>(pos->GetAt(1))->m_cp.y, 5);
  auto* quat = dynamic_cast<ZKeyframeQuatSquad*>(static_cast<ZBhvInterpolator*>(vlist_nth_item(ins, 1))->GetAt(0));
  ASSERT_NE(quat, nullptr);
  // The inner bracket [es 2] gives two extra spins and the l outside it sets the linear flag. The
  // relative flag is on although no mark asks for it.
  EXPECT_EQ(quat->m_ExtraSpins, 2);
  EXPECT_TRUE(quat->m_bLinear);
  EXPECT_TRUE(quat->m_bRelative);
  EXPECT_FLOAT_EQ(quat->m_quat.w, 1);
  // The d mark doesn't make a scale keyframe discrete: it still comes out as a linear one, with
  // its values read as usual.
  auto* scale = dynamic_cast<ZKeyframeChannelLinear*>(static_cast<ZBhvInterpolator*>(vlist_nth_item(ins, 2))->GetAt(0));
  ASSERT_NE(scale, nullptr);
  EXPECT_FLOAT_EQ(scale->m_cp.z, 0.5f);

  ASSERT_EQ(vlist_count(a->GetChildAnimationList()), 1);
  auto* child = static_cast<ZBhvAnimation*>(vlist_peek_first(a->GetChildAnimationList()));
  // The nested element states a target and Active="0", yet the child ends up with no target and
  // active by default, so neither attribute is taken over for a child.
  EXPECT_EQ(child->GetTarget(), nullptr);
  EXPECT_TRUE(child->GetDefaultActive());
}

// A trail item whose marks stand alone in its brackets ("[f]") once kept the reader turning for ever.
TEST_F(AnimationXMLTest, TrailItemsOfMarksAloneAreRead) {
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(
      model.get(),
      "<Animdef><Animation Name=\"t\" Target=\"SPATH:MODEL/a\"><Timeline>0 5 10</Timeline>"
      "<TrailInterpolator>[f] [b] [[x]] </TrailInterpolator></Animation></Animdef>"));
  ZBhvAnimation* a = manager()->FindAnimationByName("t");
  ASSERT_NE(a, nullptr);
  auto* trail = static_cast<ZBhvInterpolator*>(vlist_peek_first(a->GetInterpolatorList()));
  ASSERT_NE(trail, nullptr);
  // The f mark makes a path-following keyframe and b a curve. The unknown mark x in doubled
  // brackets falls back to a linear one, so each of the three items still fills its index.
  EXPECT_NE(dynamic_cast<ZKeyframeChannelFollowPath*>(trail->GetAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelCurve*>(trail->GetAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelLinear*>(trail->GetAt(2)), nullptr);
}

// The inner root arrives while "a" is still open and throws away what was read so far. The
// timeline and child that follow it then have no living parent, and the reader must get past them
// and still read "b".
TEST_F(AnimationXMLTest, ALaterRootReplacesAnEarlierOneEvenInsideAnAnimation) {
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(
      model.get(),
      "<Animdef><Animation Name=\"a\"><Animdef TicksPerSecond=\"7\"/><Timeline>0 1</Timeline>"
      "<Animation Name=\"child\"/></Animation><Animation Name=\"b\"/></Animdef>"));
  EXPECT_EQ(manager()->GetTicksPerSecond(), 7);
  EXPECT_EQ(manager()->FindAnimationByName("a"), nullptr);
  EXPECT_NE(manager()->FindAnimationByName("b"), nullptr);
}

TEST_F(AnimationXMLTest, ReadingWithMergeKeepsWhatTheManagerHad) {
  ZBhvUtility::AddAnimation(model.get(), "old", "SPATH:MODEL/x", nullptr);
  manager()->SetMerge(true);
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(
      model.get(), "<Animdef TicksPerSecond=\"30\"><Animation Name=\"new\" Target=\"SPATH:MODEL/x\"/></Animdef>"));
  // The merged document asks for 30 ticks per second, but the manager keeps the 10 it had.
  EXPECT_EQ(manager()->GetTicksPerSecond(), 10);
  ZBhvAnimation* a = manager()->FindAnimationByName("new");
  ASSERT_NE(a, nullptr);
  // Both animations name the same path, so they must share one target object; the pointers are
  // compared, not the names.
  EXPECT_EQ(a->GetTarget(), manager()->FindAnimationByName("old")->GetTarget());
  EXPECT_EQ(a->GetBehaviorManager(), manager());
}

// Every element of the document, read under a decimal-comma locale, makes the stated keyframes, and
// what is written reads back to the same document.
TEST_F(AnimationXMLTest, EveryInterpolatorElementReadsBackTheSame) {
  // In such a locale a locale-bound conversion would stop at the point and read 1.500000 as 1, and
  // would write 1,500000 back. The values below and the round trip at the end would both show it.
  zvtest::DecimalCommaLocale comma;
  const char* doc =
      "<Animdef TicksPerSecond=\"10\"><Animation Name=\"all\" Target=\"SPATH:MODEL/box\">"
      "<Timeline>0 10 20</Timeline>"
      "<PosInterpolator Name=\"p\">[f 1.500000 0 0] [fl 2.5 0 0] [b 0 1 0]</PosInterpolator>"
      "<TrailInterpolator Type=\"full\" Weight=\"3\">[l 0 0 0] [f 1 0 0] [d 2 0 0]</TrailInterpolator>"
      "<AxisRotInterpolator Modifiers=\"[v 1.000000 0.000000 0.000000]\">0.000000 45.500000 90</AxisRotInterpolator>"
      "<ColorInterpolator Type=\"all\" GeomType=\"faces\">[0.25 0.5 1] [d 1 1 1] [0 0 0]</ColorInterpolator>"
      "<AttSwitchInterpolator>\"SPATH:MODEL/s1\" \"SPATH:MODEL/s2\" \"SPATH:MODEL/s1\"</AttSwitchInterpolator>"
      "<SegSwitchInterpolator>\"SPATH:MODEL/a\" \"SPATH:MODEL/b\" \"SPATH:MODEL/c\"</SegSwitchInterpolator>"
      "<InstanceCreateInterpolator>\"SPATH:MODEL/i$$SPATH:MODEL/a$$faces = red\" x "
      "\"SPATH:MODEL/j$$SPATH:MODEL/b$$\"</InstanceCreateInterpolator>"
      "<ColorMorphInterpolator UseFIndex=\"2\"></ColorMorphInterpolator>"
      "</Animation></Animdef>";
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), doc));
  ZBhvAnimation* a = manager()->FindAnimationByName("all");
  ASSERT_NE(a, nullptr);
  // Eight elements give eight interpolators in document order, the empty ColorMorph element
  // included, so the indices used below follow the text.
  ASSERT_EQ(vlist_count(a->GetInterpolatorList()), 8);
  auto at = [&](int n) { return static_cast<ZBhvInterpolator*>(vlist_nth_item(a->GetInterpolatorList(), n)); };

  auto* pos = at(0);
  auto* path = dynamic_cast<ZKeyframeChannelFollowPath*>(pos->GetAt(0));
  ASSERT_NE(path, nullptr);
  // The mark f alone follows a curved path, while fl sets the linear flag as well.
  EXPECT_FALSE(path->m_bLinear);
  EXPECT_FLOAT_EQ(path->m_cp.x, 1.5f);
  auto* straight = dynamic_cast<ZKeyframeChannelFollowPath*>(pos->GetAt(1));
  ASSERT_NE(straight, nullptr);
  EXPECT_TRUE(straight->m_bLinear);

  auto* trail = dynamic_cast<ZBhvInterpolatorTrail*>(at(1));
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->GetTrailType(), Full);
  EXPECT_EQ(trail->GetTrailWeight(), 3);
  // The element names no color, so this is the default.
  EXPECT_STREQ(trail->GetTrailColor(), "lines = white");
  EXPECT_NE(dynamic_cast<ZKeyframeChannelLinear*>(trail->GetAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelFollowPath*>(trail->GetAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<ZKeyframeChannelDiscrete*>(trail->GetAt(2)), nullptr);

  auto* axis = dynamic_cast<ZBhvInterpolatorAxisRotate*>(at(2));
  ASSERT_NE(axis, nullptr);
  ZPoint v;
  axis->GetAxis(v);
  EXPECT_FLOAT_EQ(v.x, 1);
  // Axis rotations are written as bare angles without brackets, and the axis itself comes from the
  // Modifiers attribute.
  EXPECT_FLOAT_EQ(static_cast<ZKeyframeAxisRotation*>(axis->GetAt(1))->m_angle, 45.5f);

  auto* color = dynamic_cast<ZBhvInterpolatorColor*>(at(3));
  ASSERT_NE(color, nullptr);
  EXPECT_STREQ(color->GetColorComponent(), "all");
  // As with scale, the d mark on a color item still leaves a linear keyframe.
  EXPECT_NE(dynamic_cast<ZKeyframeChannelLinear*>(color->GetAt(1)), nullptr);

  auto* instances = dynamic_cast<ZBhvInterpolatorInstanceCreate*>(at(6));
  ASSERT_NE(instances, nullptr);
  ASSERT_EQ(instances->GetArrayLength(), 2);  // the item without "$$" takes no index
  auto* second = dynamic_cast<ZKeyframe3String*>(instances->GetAt(1));
  // This is the third item of the text but the second keyframe. Its empty part after the last $$
  // doesn't make it invalid.
  ASSERT_NE(second, nullptr);
  char modelPath[4096];
  ZC_Show_Segment(model->GetModelKey(), modelPath);
  // The SPATH:MODEL prefix is replaced by the full path of this model's own segment when the
  // document is read.
  EXPECT_EQ(std::string(second->GetTarget1()), std::string(modelPath) + "/j");
  // The attribute is read as a number and any value but 0 would count as set; here 2 does.
  EXPECT_TRUE(dynamic_cast<ZBhvInterpolatorColorMorph*>(at(7))->GetUseFIndex());

  // The hand-written text differs in spacing and number format from what the writer makes, so the
  // round trip compares one written document with the next.
  const std::string written = document(model.get());
  ASSERT_TRUE(ZBhvBehaviorManager::ProcessXMLData(model.get(), written.c_str()));
  EXPECT_EQ(document(model.get()), written);
}

}  // namespace
