// Local attributes through the C calls: set, show, unset one, and what bad input leaves behind.
#include "attrs/attribute_set.h"
#include "core/database.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using zvtest::GraphicsTest;
using zvtest::RecordingErrorHandler;

// The setter under test gets no buffer size, so the text must fit in 4096 bytes. Starting from "?"
// makes a call that writes nothing come back as "?", so a comparison with "" passes only when the
// call itself wrote an empty string.
std::string show(void (*fn)(char*)) {
  char buf[4096] = "?";
  fn(buf);
  return buf;
}

// Works as show() does, for calls that take an item name first; the "?" again tells an untouched
// buffer from an empty answer.
std::string showOne(void (*fn)(const char*, char*), const char* name) {
  char buf[4096] = "?";
  fn(name, buf);
  return buf;
}

class Attributes : public GraphicsTest {};

// Removal works at two depths: a bare name drops the whole item, and a name with a value drops one
// member of its list. What is left keeps its order, and the shown text uses the long names, so
// "lod" comes back as "level of detail".
TEST_F(Attributes, UnsetOneRenderingOptionRemovesOnlyThatItem) {
  ZC_Open_Segment("/a");
  ZC_Set_Rendering_Options("lod, simple shadow = (plane = (0,1,0,0)), attribute lock = (marker size, marker symbol)");
  ZC_UnSet_One_Rendering_Option("simple shadow");
  EXPECT_EQ(show(ZC_Show_Rendering_Options), "level of detail,attribute lock=(marker size,marker symbol)");
  // Only the named member goes: (marker size,marker symbol) becomes (marker symbol), and the item
  // itself stays because a member is left.
  ZC_UnSet_One_Rendering_Option("attribute lock = marker size");
  EXPECT_EQ(show(ZC_Show_Rendering_Options), "level of detail,attribute lock=(marker symbol)");
  // Unsetting an item the segment does not hold must leave the others alone, which the "lod"
  // lookup below confirms.
  ZC_UnSet_One_Rendering_Option("not set at all");
  EXPECT_EQ(showOne(ZC_Show_One_Rendering_Option, "lod"), "on");
  ZC_Close_Segment();
}

// Round trip for each kind of text: set it in one segment, show it, set the shown text in a second
// segment and show that. The two shown texts are compared with each other and not with the input,
// because showing may change spacing and spelling.
TEST_F(Attributes, WholeTextsSetAgainToTheSameShow) {
  struct Case {
    void (*set)(const char*);
    void (*showWhole)(char*);
    const char* text;
  };
  // The texts mix nested lists, quoted names, bare words that mean on, units and chained targets
  // such as lines=edges=white, so that a shown form which cannot be read back is caught for each
  // of these shapes.
  const Case cases[] = {
      {ZC_Set_Heuristics, ZC_Show_Heuristics, "culling = (view frustum, maximum extent = 7), no related selection limit"},
      {ZC_Set_Rendering_Options, ZC_Show_Rendering_Options, "hsra = hidden line, screen range=(0.1, 1.0, 0.1, 1.0)"},
      {ZC_Set_Visibility, ZC_Show_Visibility, "everything = off, edges = (perimeters = on), faces"},
      {ZC_Set_Selectability, ZC_Show_Selectability, "off, markers = on!"},
      {ZC_Set_Color, ZC_Show_Color, "faces = (diffuse = light blue, transmission = (r=0.5 g=0.5 b=0.5)), lines=edges=white"},
      {ZC_Set_Color, ZC_Show_Color, "faces = (diffuse = (material, tex1), gloss = 37.2)"},
      {ZC_Set_Text_Font, ZC_Show_Text_Font, "size = 12 pts, name = 'sans serif', transforms = off"},
  };
  for (const Case& c : cases) {
    ZC_Open_Segment("/first");
    c.set(c.text);
    std::string once = show(c.showWhole);
    ZC_Close_Segment();
    ZC_Open_Segment("/second");
    c.set(once.c_str());
    EXPECT_EQ(show(c.showWhole), once) << c.text;
    ZC_Close_Segment();
    // Both paths are used again by the next case, and setters merge with what a segment holds, so
    // the segments must go before the loop continues.
    ZC_Delete_Segment("/first");
    ZC_Delete_Segment("/second");
  }
}

// Items given one heuristics text share its parsed tree: a change to one item, or to a copy, must
// leave the others and the next item given that text as they were.
TEST_F(Attributes, HeuristicsSetFromOneTextStayApartWhenOneChanges) {
  // The input has blanks around the equals sign and the shown form has none, so a match with
  // kShown also proves the text was parsed and written anew.
  const char* const kText = "polygon handedness = right";
  const char* const kShown = "polygon handedness=right";
  auto heuristicsOf = [](const char* path) {
    ZC_Open_Segment(path);
    std::string shown = show(ZC_Show_Heuristics);
    ZC_Close_Segment();
    return shown;
  };
  // Three segments get the identical text first; each then goes its own way: /a gains an item, /b
  // loses its only one, and /c meets a bad text.
  for (const char* path : {"/a", "/b", "/c"}) ZC_QSet_Heuristics(path, kText);
  ZC_QSet_Heuristics("/a", "quick moves");
  ZC_Open_Segment("/b");
  ZC_UnSet_One_Heuristic("polygon handedness");
  ZC_Close_Segment();
  {
    RecordingErrorHandler rec;
    // The closing parenthesis is missing, so the text is reported once and /c must keep the
    // handedness it had.
    ZC_QSet_Heuristics("/c", "culling = (maximum extent = 5");
    EXPECT_EQ(rec.size(), 1u);
  }
  ZC_Copy_Segment("/c", "/d");
  ZC_QSet_Heuristics("/d", "polygon handedness = left");
  // This comes after all the changes on purpose: if any of them had altered the shared tree, /e
  // would now show the altered value instead of "right".
  ZC_QSet_Heuristics("/e", kText);
  EXPECT_EQ(heuristicsOf("/a"), std::string(kShown) + ",quick moves");
  EXPECT_EQ(heuristicsOf("/b"), "");
  EXPECT_EQ(heuristicsOf("/c"), kShown);
  EXPECT_EQ(heuristicsOf("/d"), "polygon handedness=left");
  EXPECT_EQ(heuristicsOf("/e"), kShown);
}

// A colour entry is a pair of target and channel. The steps build on one segment, so each expected
// text depends on the sets and unsets before it, and the order of the steps cannot be changed
// freely.
TEST_F(Attributes, ColourTextsKeepTargetsAndChannelsApart) {
  ZC_Open_Segment("/c");
  ZC_Set_Color("faces = (diffuse = white, transmission = (r=0.5 g=0.5 b=0.5)), lines=edges=red");
  std::string text = show(ZC_Show_Color);
  // Diffuse is the channel meant when none is named, so it is left out here: face=white stands
  // beside face=transmission=... for the same target. Asking for one target names diffuse only
  // when another channel is shown with it, as the next two checks show.
  EXPECT_EQ(text, "face=white,face=transmission=r=0.5 g=0.5 b=0.5,line=red,edge=red");
  EXPECT_EQ(showOne(ZC_Show_One_Color, "faces"), "diffuse=white,transmission=r=0.5 g=0.5 b=0.5");
  EXPECT_EQ(showOne(ZC_Show_One_Color, "lines"), "red");

  // "geometry" reaches the faces, but the named channel limits the removal to transmission, so the
  // diffuse white of the faces and the lines and edges stay.
  ZC_UnSet_One_Color("geometry=transmission");
  EXPECT_EQ(show(ZC_Show_Color), "face=white,line=red,edge=red");
  ZC_UnSet_One_Color("edges");
  EXPECT_EQ(show(ZC_Show_Color), "face=white,line=red");

  // The last item names a channel and no target, so it counts for faces and also for text, which
  // has no colour of its own here.
  ZC_Set_Color("faces = (white, mirror=black), transmission=black");
  EXPECT_EQ(showOne(ZC_Show_One_Color, "faces"), "diffuse=white,mirror=black,transmission=black");
  EXPECT_EQ(showOne(ZC_Show_One_Color, "text"), "transmission=black");
  // These two unsets bring the faces back to plain diffuse white, which the ambient light check
  // below relies on.
  ZC_UnSet_One_Color("transmission");
  ZC_UnSet_One_Color("faces = mirror");

  // "ambient" alone is a target; followed by "light" it is a channel
  ZC_Set_Color("faces =(ambient light = (r=0.2 g=0.2 b=0.2))");
  EXPECT_EQ(showOne(ZC_Show_One_Color, "faces"), "diffuse=white,ambient light=r=0.2 g=0.2 b=0.2");
  ZC_UnSet_One_Color("faces = ambient light");

  ZC_Set_Color_By_Value("faces, window contrast", "RGB", 0.25f, 0.5f, 1.0f);
  char space[16] = "";
  float r = 0, g = 0, b = 0;
  ZC_Show_One_Color_By_Value("window contrast", space, &r, &g, &b);
  EXPECT_STREQ(space, "RGB");
  EXPECT_FLOAT_EQ(r, 0.25f);
  EXPECT_FLOAT_EQ(g, 0.5f);
  EXPECT_FLOAT_EQ(b, 1.0f);

  // Hue 120 at full saturation and value converts to r=0, g=1, b=0. The colour is read back as
  // RGB, and the small tolerance allows for rounding in the conversion.
  ZC_Set_Color_By_Value("edges", "HSV", 120, 1, 1);  // pure green
  ZC_Show_One_Color_By_Value("edges", space, &r, &g, &b);
  EXPECT_NEAR(r, 0, 1e-6);
  EXPECT_NEAR(g, 1, 1e-6);
  EXPECT_NEAR(b, 0, 1e-6);

  // a target text met again sets the same targets; a bad one is reported every time
  ZC_Set_Color_By_Value("faces, window contrast", "RGB", 1, 0, 0);
  ZC_Show_One_Color_By_Value("window contrast", space, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, 0.0f);
  for (int i = 0; i < 2; ++i) {
    RecordingErrorHandler rec;
    ZC_Set_Color_By_Value("facez", "RGB", 0, 0, 0);
    EXPECT_EQ(rec.size(), 1u);
  }
  ZC_Close_Segment();
}

// Each case replaces the face colour set by the one before it in the same segment. 0.1f shows as
// 0.100000001 because nine significant digits are enough to get the same float back. -0 and 0
// follow each other since they compare equal as floats yet must show different texts.
TEST_F(Attributes, ColoursSetByNumberShowTheirNumbers) {
  ZC_Open_Segment("/n");
  const struct {
    float r, g, b;
    const char* shown;
  } cases[] = {
      {0.25f, 0.5f, 1, "face=r=0.25 g=0.5 b=1"},
      {0.1f, 0.2f, 0.3f, "face=r=0.100000001 g=0.200000003 b=0.300000012"},
      {-0.0f, 0, 0, "face=r=-0 g=0 b=0"},
      {0, 0, 0, "face=r=0 g=0 b=0"},
      {0.25f, 0.5f, 1, "face=r=0.25 g=0.5 b=1"},  // met again
  };
  for (const auto& c : cases) {
    ZC_Set_Color_By_Value("faces", "RGB", c.r, c.g, c.b);
    EXPECT_EQ(show(ZC_Show_Color), c.shown);
  }
  ZC_Set_Color_By_Index("lines", 3);
  ZC_Set_Color_By_FIndex("markers", 2.5f);
  ZC_Set_Color_By_Value("edges, text", "RGB", 1, 0, 0);
  const std::string all = "face=r=0.25 g=0.5 b=1,line=index=3,marker=findex=2.5,edge=r=1 g=0 b=0,text=r=1 g=0 b=0";
  EXPECT_EQ(show(ZC_Show_Color), all);
  EXPECT_EQ(showOne(ZC_Show_One_Color, "edges"), "r=1 g=0 b=0");

  char targets[256] = "";
  float r = 0, g = 0, b = 0;
  // A null pointer is accepted for the colour space. The targets returned are those that share the
  // colour of the first entry, face, so at this point only "face" is listed.
  ZC_Show_Color_By_Value(targets, nullptr, &r, &g, &b);
  EXPECT_STREQ(targets, "face");
  // The face entry now comes from text and the edge and text entries from numbers, yet all three
  // read r=1 g=0 b=0 and are listed together. Face keeps its first place because it was set again,
  // not removed.
  ZC_Set_Color("faces = r=1 g=0 b=0");  // the same text as the by-number entries beside it
  ZC_Show_Color_By_Value(targets, nullptr, &r, &g, &b);
  EXPECT_STREQ(targets, "face,edge,text");

  // the shown text sets the same colours elsewhere
  const std::string shown = show(ZC_Show_Color);
  ZC_Close_Segment();
  ZC_Open_Segment("/m");
  ZC_Set_Color(shown.c_str());
  EXPECT_EQ(show(ZC_Show_Color), shown);
  ZC_Close_Segment();
}

// One value set on several targets: each (target, channel) keeps its place when set again or unset,
// and copies and children see every target.
TEST_F(Attributes, AColourOnManyTargetsKeepsEachTargetsPlace) {
  const std::string blue = "r=0 g=0 b=1", red = "r=1 g=0 b=0";
  ZC_Open_Segment("/g");
  ZC_Set_Color_By_Value("geometry", "RGB", 0, 0, 1);
  // "geometry" spreads to six targets, in this fixed order, and each becomes an entry that can be
  // changed alone.
  EXPECT_EQ(show(ZC_Show_Color), "face=" + blue + ",edge=" + blue + ",line=" + blue + ",marker=" + blue +
                                     ",text=" + blue + ",vertex=" + blue);
  ZC_Set_Color_By_Value("edges", "RGB", 1, 0, 0);
  ZC_UnSet_One_Color("markers");
  EXPECT_EQ(show(ZC_Show_Color), "face=" + blue + ",edge=" + red + ",line=" + blue + ",text=" + blue +
                                     ",vertex=" + blue);
  // Faces still have an entry and change in place, first in the list. Markers were unset above, so
  // their entry is new and goes behind vertex, even though markers are named first in this call.
  ZC_Set_Color_By_Value("markers, faces", "RGB", 1, 0, 0);
  ZC_Set_Color("vertex = transmission = black");
  const std::string all = "face=" + red + ",edge=" + red + ",line=" + blue + ",text=" + blue + ",vertex=" + blue +
                          ",marker=" + red + ",vertex=transmission=black";
  EXPECT_EQ(show(ZC_Show_Color), all);
  EXPECT_EQ(showOne(ZC_Show_One_Color, "vertices"), "diffuse=" + blue + ",transmission=black");
  char targets[256] = "";
  // All outputs but the target list may be null. Vertex is not listed, since its diffuse colour is
  // blue; face, edge and marker share the red of the first entry.
  ZC_Show_Color_By_Value(targets, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(targets, "face,edge,marker");
  ZC_Close_Segment();

  ZC_Copy_Segment("/g", "/h");
  ZC_Open_Segment("/h");
  EXPECT_EQ(show(ZC_Show_Color), all);
  // With no channel named, the unset removes all channels of the six targets, so the transmission
  // entry of vertex goes as well and nothing is left to show.
  ZC_UnSet_One_Color("geometry");
  EXPECT_EQ(show(ZC_Show_Color), "");
  ZC_Set_Color_By_Value("edges, faces, lines", "RGB", 1, 0, 0);  // in the order given
  EXPECT_EQ(show(ZC_Show_Color), "edge=" + red + ",face=" + red + ",line=" + red);
  ZC_Close_Segment();

  // Opening the path creates the child, which gets no colour of its own. The net lookups through a
  // path of one key must therefore find the values of /g: blue lines and red markers, untouched by
  // the changes made to the copy /h.
  const ZC_KEY child = ZC_Open_Segment("/g/child");
  ZC_Close_Segment();
  char space[16] = "";
  float r = 0, g = 0, b = 0;
  ZC_PShow_One_Net_Color_By_Value(1, &child, "lines", space, &r, &g, &b);
  EXPECT_EQ(b, 1.0f);
  ZC_PShow_One_Net_Color_By_Value(1, &child, "markers", space, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
}

// Names match in any letter case, and component texts may come in any order, with commas, blanks
// or parentheses around them. Each output starts at -1, so a component the call did not fill fails
// the comparison.
TEST_F(Attributes, ComputeColorReadsNamesAndComponentTexts) {
  const std::pair<const char*, std::array<float, 3>> cases[] = {
      {"light grey", {0.75f, 0.75f, 0.75f}},
      {"Green Yellow", {0.5f, 1, 0}},
      {"r=0.1 g=0.2 b=0.3", {0.1f, 0.2f, 0.3f}},
      {"(R = 1 G = 0.5 B = 0)", {1, 0.5f, 0}},
      {"b=1, r=0 ,g=0", {0, 0, 1}},
  };
  for (const auto& [text, want] : cases) {
    float out[3] = {-1, -1, -1};
    ASSERT_TRUE(ZC_Compute_Color(text, "RGB", out)) << text;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << text;
  }
  RecordingErrorHandler rec;
  // The first text lacks its b component and the second is no colour name. The 7 shows that a
  // failed call leaves the caller's array as it was.
  float out[3] = {7, 7, 7};
  EXPECT_FALSE(ZC_Compute_Color("r=1 g=2", "RGB", out));
  EXPECT_FALSE(ZC_Compute_Color("no such colour", "RGB", out));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(rec.count(1), 2u);
}

// An item is looked up from the specific to the general: a sub-kind first, then what "everything"
// says. The steps share one segment, so later answers rest on the earlier sets.
TEST_F(Attributes, VisibilityEverythingResetsEarlierItemsAndShowsExactOff) {
  ZC_Open_Segment("/v");
  ZC_Set_Visibility("everything=off, edges=on");
  // The new "everything" wipes edges=on from the line above, so edges now answer "off" through it,
  // while faces, named after it in the same text, are kept.
  ZC_Set_Visibility("everything=off, faces=on");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "edges"), "off");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "faces"), "on");
  EXPECT_EQ(show(ZC_Show_Visibility), "everything=off,faces=on");
  // A list can hold a state for the item itself beside states for its parts: lights are on while
  // their edges are off. A part named without a value, such as perimeters, counts as on.
  ZC_Set_Visibility("lights = (on, edges = off), edges = (interior silhouettes, perimeters)");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "lights"), "on");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "lights = edges"), "off");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "edges=perimeter"), "on");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "edges = hard"), "off");  // falls back to everything
  ZC_Set_Visibility("edges = hard");  // one sub-kind named without parentheses
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "edges = hard"), "on");
  // With its own entry gone, lights answer from everything=off again, not from a built-in "on".
  ZC_UnSet_One_Visibility("lights");
  EXPECT_EQ(showOne(ZC_Show_One_Visibility, "lights"), "off");
  // A bare state replaces all the items collected so far, so the shown text is that single word.
  // Unsetting the class further down gives an empty text, which differs from "on".
  ZC_Set_Visibility("off");
  EXPECT_EQ(show(ZC_Show_Visibility), "off");
  ZC_Set_Visibility("on");
  EXPECT_EQ(show(ZC_Show_Visibility), "on");
  ZC_UnSet_Visibility();
  EXPECT_EQ(show(ZC_Show_Visibility), "");
  ZC_Close_Segment();
}

// A text set again is read again: it merges with what each segment holds, and a bad one is reported
// every time it is set and changes nothing.
TEST_F(Attributes, VisibilityTextSetAgainMergesWithEachSegmentsOwnAndBadOnesAreReportedEachTime) {
  // The two segments start with different contents, so the common text set next must give two
  // different results. This would fail if the outcome for one segment were reused for the other.
  ZC_QSet_Visibility("/v1", "everything = off, faces = on");
  ZC_QSet_Visibility("/v2", "lines = off");
  for (const char* path : {"/v1", "/v2"}) ZC_QSet_Visibility(path, "edges = (perimeters = on), markers");
  RecordingErrorHandler rec;
  // The first item is valid and only the second is unknown, yet the text is refused as a whole,
  // once in each round.
  for (int i = 0; i < 2; ++i) ZC_QSet_Visibility("/v2", "edges = (perimeters = on), no such item");
  EXPECT_EQ(rec.size(), 2u);
  auto shown = [](const char* path) {
    ZC_Open_Segment(path);
    std::string text = show(ZC_Show_Visibility);
    ZC_Close_Segment();
    return text;
  };
  EXPECT_EQ(shown("/v1"), "everything=off,faces=on,edges=(perimeters=on),markers=on");
  EXPECT_EQ(shown("/v2"), "lines=off,edges=(perimeters=on),markers=on");
}

// Items asked in their stored spelling take a shorter way than other spellings: both answer alike.
TEST_F(Attributes, VisibilityItemAnswersAlikeInEverySpelling) {
  ZC_Open_Segment("/v");
  // "faces" is expected to be off although cut geometry = (faces = on) is set: a part belongs to
  // its parent item and does not answer for the plain item. Hard edges have no entry either and
  // fall back to everything=off.
  ZC_Set_Visibility("everything=off, lights = (edges = on), edges = (perimeters = on), cut geometry = (faces = on)");
  const struct {
    const char* stored;
    const char* other;
    const char* state;
  } cases[] = {
      {"lights=edges", "Lights = Edge", "on"},    {"edges=perimeters", "edges = perimeter", "on"},
      {"cut geometry=faces", "cut  geometry = face", "on"}, {"edges=hard", "EDGES = hard edges", "off"},
      {"faces", " Face ", "off"},                 {"cutting planes", "cutting plane", "off"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(showOne(ZC_Show_One_Visibility, c.stored), c.state) << c.stored;
    EXPECT_EQ(showOne(ZC_Show_One_Visibility, c.other), c.state) << c.other;
  }
  ZC_Close_Segment();
}

// These classes store a normal form, so the text shown can differ from the text given: "Right"
// comes back as "right", and the selection level "geometry" as "entity".
TEST_F(Attributes, ValueClassesReplaceAndCanonicalise) {
  ZC_Open_Segment("/x");
  ZC_Set_Handedness("Right");
  EXPECT_EQ(show(ZC_Show_Handedness), "right");
  ZC_Set_Heuristics("selection level = geometry");
  EXPECT_EQ(showOne(ZC_Show_One_Heuristic, "selection level"), "entity");
  ZC_Set_Variable_Marker_Size("3 pixels");
  EXPECT_EQ(show(ZC_Show_Variable_Marker_Size), "3 pixels");
  float size = -1;
  // A size with a unit cannot be given as a plain number, so the numeric call returns false while
  // the text call answers. After a plain 0.5 is set, both calls work.
  EXPECT_FALSE(ZC_Show_Marker_Size(&size));
  ZC_Set_Marker_Size(0.5f);
  EXPECT_TRUE(ZC_Show_Marker_Size(&size));
  EXPECT_FLOAT_EQ(size, 0.5f);
  EXPECT_EQ(show(ZC_Show_Variable_Marker_Size), "0.5");
  ZC_Set_Marker_Symbol("(*)");
  EXPECT_EQ(show(ZC_Show_Marker_Symbol), "(*)");
  ZC_Set_Conditions("c1, C2");
  // Conditions merge with those already held and are stored in lower case: {c1, c2} loses c1
  // through "no c1" and gains c3, which leaves "c2,c3".
  ZC_Set_Conditions("c3, no c1");
  EXPECT_EQ(show(ZC_Show_Conditions), "c2,c3");
  ZC_UnSet_One_Condition("C2");
  EXPECT_EQ(show(ZC_Show_Conditions), "c3");
  ZC_Close_Segment();
}

// Colours by text and by value go to the open face or vertex, and an unset there leaves the face's.
TEST_F(Attributes, SubFramesTakeTheirOwnColourAndVisibility) {
  // The same steps run once with colours given as text and once as numbers; only the shown form
  // differs between the two rows.
  const struct {
    void (*faces)();
    void (*marker)();
    const char* faceShown;
    const char* markerShown;
  } ways[] = {
      {[] { ZC_Set_Color("faces = blue"); }, [] { ZC_Set_Color("markers = red"); }, "face=blue", "marker=red"},
      {[] { ZC_Set_Color_By_Value("faces", "RGB", 0, 0, 1); },
       [] { ZC_Set_Color_By_Value("markers", "RGB", 1, 0, 0); }, "face=r=0 g=0 b=1", "marker=r=1 g=0 b=0"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.faceShown);
    ZC_Open_Segment("/shell");
    const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // The face list gives the number of corners first, then the vertex indices: one triangle over
    // vertices 0, 1 and 2, four integers in all.
    const int faces[] = {3, 0, 1, 2};
    ZC_Open_Geometry(ZC_Insert_Shell(3, pts, 4, faces));
    way.faces();
    ZC_Open_Vertex(1);
    way.marker();
    EXPECT_EQ(show(ZC_Show_Color), way.markerShown);
    // Show reads only what the open level itself holds, so after this unset it gives an empty text
    // and not the shell's face colour. Closing the vertex brings the shell's level back, and
    // closing the geometry brings the segment's, which has no colour.
    ZC_UnSet_Color();
    EXPECT_EQ(show(ZC_Show_Color), "");
    ZC_Close_Vertex();
    EXPECT_EQ(show(ZC_Show_Color), way.faceShown);
    ZC_Close_Geometry();
    EXPECT_EQ(show(ZC_Show_Color), "");
    ZC_Close_Segment();
    ZC_Delete_Segment("/shell");
  }
}

// An unset on the open vertex or face also clears what the shell's per-element colour arrays gave it,
// so that element follows the shell's colour again.
TEST_F(Attributes, UnsetOnASubFrameClearsItsColourByValue) {
  const struct {
    const char* name;
    void (*set)(ZC_KEY key, const float* rgb);
    void (*open)(int);
    void (*close)();
    void (*types)(ZC_KEY key, char* types);
    std::vector<char> expected;  // 1 by value, 0 none
  } ways[] = {
      {"vertex", [](ZC_KEY k, const float* rgb) { ZC_MSet_Vertex_Colors_By_Value(k, "faces", 0, "rgb", 3, rgb); },
       ZC_Open_Vertex, ZC_Close_Vertex, [](ZC_KEY k, char* t) { ZC_MShow_Vertex_Color_Types(k, "faces", 0, 3, t); },
       {1, 0, 1}},
      {"face", [](ZC_KEY k, const float* rgb) { ZC_MSet_Face_Colors_By_Value(k, "faces", 0, "rgb", 2, rgb); },
       ZC_Open_Face, ZC_Close_Face, [](ZC_KEY k, char* t) { ZC_MShow_Face_Color_Types(k, 0, 2, t); }, {1, 0}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ZC_Open_Segment("/shell");
    const float pts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // Two triangles over the same three vertices with opposite winding, so the shell has a second
    // face to open in the "face" row.
    const int faces[] = {3, 0, 1, 2, 3, 2, 1, 0};
    const ZC_KEY key = ZC_Insert_Shell(3, pts, 8, faces);
    // Three colours, one for each vertex; the "face" row uses only the first two.
    const float rgb[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    way.set(key, rgb);
    ZC_Open_Geometry(key);
    // Index 1 is the middle vertex or the second face, so {1, 0, 1} and {1, 0} also prove that the
    // neighbours kept their colours.
    way.open(1);
    ZC_UnSet_Color();
    way.close();
    ZC_Close_Geometry();
    // -1 is neither of the expected values, so an element the call leaves unwritten does not pass
    // for "none".
    std::vector<char> types(way.expected.size(), -1);
    way.types(key, types.data());
    EXPECT_EQ(types, way.expected);
    ZC_Close_Segment();
    ZC_Delete_Segment("/shell");
  }
}

// Setters keep the text they met last and know it again by its characters: a caller that writes
// each text into one buffer gets what the buffer holds at each call, longer, shorter or bad.
TEST_F(Attributes, TextsWrittenIntoOneBufferAreReadAtEachCall) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: reported, nothing set
  };
  // Each text is a longer, shorter or changed form of the one before it, at the same address.
  // Knowing a text by its pointer, or by its first characters alone, would give the previous
  // result. The good text after the bad one checks that the failure was not remembered.
  const Case heuristics[] = {
      {"polygon handedness=right", "polygon handedness=right"},
      {"polygon handedness=right,quick moves", "polygon handedness=right,quick moves"},
      {"polygon handedness=left", "polygon handedness=left"},
      {"polygon handedness=(right", nullptr},
      {"polygon handedness=right", "polygon handedness=right"},
  };
  const Case colours[] = {
      {"faces", "face=r=1 g=0 b=0"}, {"faces, edges", "face=r=1 g=0 b=0,edge=r=1 g=0 b=0"},
      {"face", "face=r=1 g=0 b=0"},  {"facez", nullptr},
      {"faces", "face=r=1 g=0 b=0"},
  };
  using Set = void (*)(const char*);
  using Show = void (*)(char*);
  char text[64];
  // Each case opens a segment with its own number, such as /h0 and then /h1, so the shown text
  // comes from that case alone. The prefix keeps the two tables apart.
  auto check = [&text](const Case* cases, size_t n, const char* prefix, Set set, Show showWhole) {
    for (size_t i = 0; i < n; ++i) {
      const Case& c = cases[i];
      std::strcpy(text, c.text);
      ZC_Open_Segment((prefix + std::to_string(i)).c_str());
      RecordingErrorHandler rec;
      set(text);
      EXPECT_EQ(rec.size(), c.shown ? 0u : 1u) << c.text;
      EXPECT_EQ(show(showWhole), c.shown ? c.shown : "") << c.text;
      ZC_Close_Segment();
    }
  };
  check(heuristics, std::size(heuristics), "/h", ZC_Set_Heuristics, ZC_Show_Heuristics);
  // The lambda captures nothing, so it converts to the plain function pointer that check() takes,
  // and the buffer holds the target names in place of a whole colour text.
  Set byValue = [](const char* targets) { ZC_Set_Color_By_Value(targets, "RGB", 1, 0, 0); };
  check(colours, std::size(colours), "/c", byValue, ZC_Show_Color);
}

// Bad texts are reported with a category and a severity and change nothing.
TEST_F(Attributes, MalformedTextsAndUnknownNamesChangeNothing) {
  struct Case {
    void (*set)(const char*);
    void (*showWhole)(char*);
    const char* good;
    const char* bad;
  };
  // Some bad texts begin with a valid part, such as "everything = off, facez = on". If items were
  // applied while still being read, that first part would wipe faces = off before the error is
  // found.
  const Case cases[] = {
      {ZC_Set_Color, ZC_Show_Color, "faces = red", "faces = (red"},
      {ZC_Set_Color, ZC_Show_Color, "faces = red", "facez = blue"},
      {ZC_Set_Color, ZC_Show_Color, "faces = red", "faces = r=1 g=x b=0"},
      {ZC_Set_Visibility, ZC_Show_Visibility, "faces = off", "everything = off, facez = on"},
      {ZC_Set_Visibility, ZC_Show_Visibility, "faces = off", "edges = (bogus)"},
      {ZC_Set_Selectability, ZC_Show_Selectability, "faces = off", "faces = maybe"},
      {ZC_Set_Heuristics, ZC_Show_Heuristics, "quick moves", "culling = (maximum extent = 5"},
      {ZC_Set_Rendering_Options, ZC_Show_Rendering_Options, "lod", "= 5"},
      {ZC_Set_Rendering_Options, ZC_Show_Rendering_Options, "lod", "simple shadow = (plane = (0, 1)))"},
      {ZC_Set_Text_Font, ZC_Show_Text_Font, "size = 12 pts", "name = 'open"},
      {ZC_Set_Handedness, ZC_Show_Handedness, "left", "upwards"},
      {ZC_Set_Conditions, ZC_Show_Conditions, "c1", "c2 = 5"},
  };
  for (const Case& c : cases) {
    ZC_Open_Segment("/bad");
    c.set(c.good);
    std::string before = show(c.showWhole);
    {
      RecordingErrorHandler rec;
      c.set(c.bad);
      // An assertion that stops the test is needed here, because the next lines read the first
      // recorded error.
      ASSERT_EQ(rec.size(), 1u) << c.bad;
      EXPECT_GT(rec.errors()[0].category, 0) << c.bad;
      EXPECT_GE(rec.errors()[0].severity, 1) << c.bad;
    }
    EXPECT_EQ(show(c.showWhole), before) << c.bad;
    ZC_Close_Segment();
    ZC_Delete_Segment("/bad");
  }
}

// A text size no text can be drawn at (0, below 0, not a number, infinite, in any unit) is refused
// with the error a non-finite value of another setter gets, and the font stays as it was; a size
// that is a word is the font's to read, as before.
TEST_F(Attributes, TextSizesThatNoTextCanTakeAreRefused) {
  ZC_Open_Segment("/t");
  zvtest::ReportedError nonFinite;
  {
    RecordingErrorHandler rec;
    // The reference error is taken from a setter that refuses a NaN, so the test holds no error
    // numbers of its own and follows them if they change.
    ZC_Set_Text_Spacing(NAN);
    ASSERT_EQ(rec.size(), 1u);
    nonFinite = rec.errors()[0];
  }
  ZC_Set_Text_Font("size = 12 pts");
  const std::string kept = show(ZC_Show_Text_Font);
  // "1e999" is too large for a floating point number and so counts as infinite. In the last text
  // the name is valid, but the negative size must refuse the whole text, so the name is not
  // applied either.
  for (const char* bad : {"size = 0", "size = 0 oru", "size = -2 pts", "size = nan", "size = NaN oru", "size = inf",
                          "size = -infinity sru", "size = 1e999 pts", "name = stroked, Size = -1"}) {
    RecordingErrorHandler rec;
    ZC_Set_Text_Font(bad);
    ASSERT_EQ(rec.size(), 1u) << bad;
    EXPECT_EQ(nonFinite.category, rec.errors()[0].category) << bad;
    EXPECT_EQ(nonFinite.specific, rec.errors()[0].specific) << bad;
    EXPECT_EQ(nonFinite.severity, rec.errors()[0].severity) << bad;
    EXPECT_EQ(kept, show(ZC_Show_Text_Font)) << bad;
  }
  for (const char* good : {"size = 0.5 oru", "size = +3 pts", "size = 2e-3", "size = large", "name = stroked"}) {
    RecordingErrorHandler rec;
    ZC_Set_Text_Font(good);
    EXPECT_TRUE(rec.empty()) << good;
  }
  // "name = stroked" came last and did not touch the size, so the word set just before it is still
  // there.
  EXPECT_EQ("large", showOne(ZC_Show_One_Text_Font, "size"));
  ZC_Close_Segment();
}

// The set of a segment, null when it has none.
zelvar::AttributeSet* attributesOf(ZC_KEY segment) {
  // The pointer is borrowed from the item, so use it before the segment is deleted, as the tests
  // below do.
  zelvar::Item* item = zelvar::Database::get().resolve(static_cast<zelvar::Key>(segment));
  return item ? item->attrs.get() : nullptr;
}

// Classes few items set live in a block of their own: a copy takes its own block, and unsetting the
// last of them leaves the set empty.
TEST_F(Attributes, RareClassesCopyApartAndUnsetToAnEmptySet) {
  struct Case {
    const char* name;
    void (*set)();
    void (*change)();
    std::string (*show)();
    void (*unset)();
  };
  const Case cases[] = {
      {"line weight", [] { ZC_Set_Line_Weight(2); }, [] { ZC_Set_Variable_Line_Weight("3 pixels"); },
       [] { return show(ZC_Show_Variable_Line_Weight); }, ZC_UnSet_Line_Weight},
      {"conditions", [] { ZC_Set_Conditions("c1"); }, [] { ZC_Set_Conditions("c2"); },
       [] { return show(ZC_Show_Conditions); }, ZC_UnSet_Conditions},
      {"selectability", [] { ZC_Set_Selectability("off"); }, [] { ZC_Set_Selectability("faces = on"); },
       [] { return show(ZC_Show_Selectability); }, ZC_UnSet_Selectability},
      {"text font", [] { ZC_Set_Text_Font("size = 12 pts"); }, [] { ZC_Set_Text_Font("name = mono"); },
       [] { return show(ZC_Show_Text_Font); }, ZC_UnSet_Text_Font},
  };
  for (const Case& c : cases) {
    // The key is kept so that the attribute set can be looked at after the segment is closed.
    ZC_KEY src = ZC_Open_Segment("/src");
    c.set();
    const std::string before = c.show();
    ZC_Close_Segment();
    ZC_Copy_Segment("/src", "/dst");
    ZC_Open_Segment("/dst");
    EXPECT_EQ(c.show(), before) << c.name;
    c.change();
    // The copy must differ after its change while the source, checked next, does not; sharing one
    // block between them would break the second check.
    EXPECT_NE(c.show(), before) << c.name;
    ZC_Close_Segment();
    ZC_Open_Segment("/src");
    EXPECT_EQ(c.show(), before) << c.name;
    c.unset();
    EXPECT_EQ(c.show(), "") << c.name;
    ZC_Close_Segment();
    // The set object itself remains after the last unset; it is only empty. The pointer is checked
    // first because the next line uses it.
    ASSERT_NE(attributesOf(src), nullptr);
    EXPECT_TRUE(attributesOf(src)->Empty()) << c.name;
    ZC_Delete_Segment("/src");
    ZC_Delete_Segment("/dst");
  }
}

// Shows, net shows, existence counts and unsets of classes never set make no block for them.
TEST_F(Attributes, ReadingOrUnsettingAnUnsetRareClassMakesNothing) {
  ZC_KEY seg = ZC_Open_Segment("/plain");
  // Colour and visibility give the segment an attribute set, so the final check on the rare block
  // has a set to look at.
  ZC_Set_Color("faces = red");
  ZC_Set_Visibility("edges = off");
  float w = 0;
  EXPECT_FALSE(ZC_Show_Line_Weight(&w));
  EXPECT_EQ(show(ZC_Show_Conditions), "");
  EXPECT_EQ(show(ZC_Show_Selectability), "");
  EXPECT_EQ(showOne(ZC_Show_One_Text_Font, "size"), "");
  char net[256] = "";
  ZC_PShow_Net_Variable_Line_Weight(0, nullptr, net);
  EXPECT_EQ(ZC_Show_Existence_By_Key(seg, "color"), 1);
  EXPECT_EQ(ZC_Show_Existence_By_Key(seg, "line weight"), 0);
  EXPECT_EQ(ZC_Show_Existence_By_Key(seg, "callbacks"), 0);
  ZC_UnSet_Line_Weight();
  ZC_UnSet_One_Condition("c1");
  ZC_UnSet_Selectability();
  ZC_Close_Segment();
  ASSERT_NE(attributesOf(seg), nullptr);
  EXPECT_EQ(attributesOf(seg)->FindRare(), nullptr);
}

// No segment is open, and all but the first call also carry a bad argument: a null text, a window
// whose left is beyond its right, a negative weight and an unknown colour space. Five calls must
// give five reports.
TEST_F(Attributes, CallsWithNothingOpenOrNullArgumentsReportAndDoNothing) {
  RecordingErrorHandler rec;
  ZC_Set_Color("faces = red");
  ZC_Set_Heuristics(nullptr);
  ZC_Set_Window(1, -1, 0, 1);
  ZC_Set_Line_Weight(-2);
  ZC_Set_Color_By_Value("faces", "CMYK", 0, 0, 0);
  EXPECT_EQ(rec.count(2), 5u);
  // Even with nothing open, the show call writes an empty string over the "?", so callers do not
  // read a stale buffer.
  char buf[16] = "?";
  ZC_Show_Color(buf);
  EXPECT_STREQ(buf, "");
}

}  // namespace
