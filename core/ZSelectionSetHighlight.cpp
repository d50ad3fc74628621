// The look of a selection set: its style segment, the selection segment and the transparent
// drawing of the rest of the model.
#include "core/ZSelectionSet.h"

#include "core/ZBaseView.h"
#include "core/ZSelectionItem.h"
#include "core/detail/ZSelectionKeys.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "zelvar/zc.h"

using namespace zselection;

namespace {

const char kTransparentStyle[] = "?Style Library/quen_transparent_highlight_style";

// Bytes become fractions of 1, so 51 gives 0.2. The alpha is not used here; setTransmission
// handles it.
void setColor(const char* targets, const ZPixelRGBA& c) {
  ZC_Set_Color_By_Value(targets, "rgb", c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f);
}

// A colour's alpha byte is a transmission: "<targets> = (transmission=(R= G= B=))", or the
// transmission unset when the alpha is 0.
void setTransmission(const char* const* targets, int count, unsigned char alpha) {
  // An alpha of 51 for edges and lines gives "edges = (transmission=(R=0.2000 G=0.2000 B=0.2000)),
  // lines = (transmission=(R=0.2000 G=0.2000 B=0.2000))".
  if (alpha) {
    const float t = alpha / 255.0f;
    Z_FORMAT_TEXT text;
    for (int i = 0; i < count; ++i)
      text.append("%s%s = (transmission=(R=%1.4f G=%1.4f B=%1.4f))", i ? ", " : "", targets[i], t, t, t);
    ZC_Set_Color(text.text());
    return;
  }
  for (int i = 0; i < count; ++i) {
    // Each target is checked by itself, so only a transmission that is really set gets unset.
    const Z_FORMAT_TEXT exists("color=%s=transmission", targets[i]);
    if (ZC_Show_Existence(exists.text())) ZC_UnSet_One_Color(Z_FORMAT_TEXT("%s=transmission", targets[i]).text());
  }
}

}  // namespace

// Rewrites the style segment from the current settings, then prepares the selection segment that
// uses it. It runs again after each change of colour, weight, size or mode, so it has to clear
// what an earlier run left behind.
void ZSelectionSet::UpdateHighlightStyle() {
  {
    OpenKey open(m_StyleSegment);
    if (m_HighlightMode == HighlightConditional || m_HighlightMode == HighlightReference) {
      // Clearing all the options first is what drops a displacement or gray scale setting that has
      // since been switched off.
      if (ZC_Show_Existence("rendering options")) ZC_UnSet_Rendering_Options();
      if (m_bGrayScale) ZC_Set_Rendering_Options("no force gray scale");
      if (m_bAllowDisplacement) ZC_Set_Rendering_Options("general displacement = -8");
      if (!m_bHighlightAnnotations) ZC_Set_Conditions("disable_annotation_highlighting");
      ZC_Set_Rendering_Options("image tint = yellow");
      setColor("geometry", m_FaceColor);
      setColor("edges,lines", m_EdgeColor);
      setColor("markers", m_MarkerColor);
      setColor("cut edges", m_CutEdgeColor);
      setColor("cut faces", m_CutFaceColor);
      ZC_Set_Rendering_Options("attribute lock = color = (on, faces = no transmission)");
      ZC_Set_Heuristics("culling = (no maximum extent)");
      // Transmission, weights and marker size are written in conditional mode only; reference mode
      // shares just the colours and options above.
      if (m_HighlightMode == HighlightConditional) {
        static const char* const faces[] = {"geometry"};
        static const char* const edges[] = {"edges", "lines"};
        static const char* const markers[] = {"markers"};
        setTransmission(faces, 1, m_FaceColor.a());
        setTransmission(edges, 2, m_EdgeColor.a());
        setTransmission(markers, 1, m_MarkerColor.a());
        // Zero counts as a weight that was set; only a negative value, such as the initial -1,
        // releases the locks.
        if (m_EdgeWeight >= 0) {
          ZC_Set_Edge_Weight(m_EdgeWeight);
          ZC_Set_Line_Weight(m_EdgeWeight);
          ZC_Set_Rendering_Options("attribute lock = (edge weight, line weight)");
        } else {
          ZC_UnSet_One_Rendering_Option("attribute lock = edge weight");
          ZC_UnSet_One_Rendering_Option("attribute lock = line weight");
        }
        if (m_MarkerSize >= 0) {
          ZC_Set_Marker_Size(m_MarkerSize);
          ZC_Set_Rendering_Options("attribute lock = marker size");
        } else {
          ZC_UnSet_One_Rendering_Option("attribute lock = marker size");
        }
      }
    } else {
      // The transparent modes start from an empty style, so no colour or tint from the other modes
      // survives.
      ZC_Flush_Contents(".", "everything");
      ZC_Set_Color("faces=transmission=black");
      ZC_Set_Rendering_Options("no force gray scale, attribute lock=color=(faces= no transmission)");
      ZC_Set_Heuristics("culling = (no maximum extent)");
      // In the plain transparent mode the style sets no highlight colours, so the selected parts
      // are not recoloured by it.
      if (m_HighlightMode == HighlightColoredTransparentModel) {
        setColor("geometry", m_FaceColor);
        setColor("edges,lines", m_EdgeColor);
        setColor("markers", m_MarkerColor);
        setColor("cut edges", m_CutEdgeColor);
        setColor("cut faces", m_CutFaceColor);
      }
    }
  }
  if (m_HighlightMode == HighlightTransparentModel || m_HighlightMode == HighlightColoredTransparentModel) {
    ZC_Open_Segment(kTransparentStyle);
    ZC_Set_Rendering_Options("attribute lock=(visibility=edges,color=(faces=transmission))");
    ZC_Set_Visibility("no edges");
    ZC_Close_Segment();
  }

  // Without a scene the style is still up to date, but the selection segment has to wait for a
  // later call.
  if (!m_pView || m_pView->GetSceneKey() == -1) return;
  // A transparent mode turns quick moves off whatever the reference selection type; otherwise the
  // type chooses between spriting and on.
  const char* quickMoves = m_HighlightMode == HighlightTransparentModel ||
                                   m_HighlightMode == HighlightColoredTransparentModel
                               ? "off"
                           : m_ReferenceSelectionType == RefSelSpriting ? "spriting"
                                                                        : "on";
  // Made once and then reopened by its key, which the destructor uses to delete it.
  if (m_SelectionSegment == -1) {
    OpenKey scene(m_pView->GetSceneKey());
    ZC_Open_Segment("overwrite/selection_segment");
    m_SelectionSegment = ZC_Open_Segment("");
    ZC_Close_Segment();
    ZC_Close_Segment();
  }
  OpenKey open(m_SelectionSegment);
  ZC_Set_Selectability("off");
  ZC_Set_Heuristics(Z_FORMAT_TEXT("quick moves = %s, concave polygons", quickMoves).text());
  ZC_Set_Visibility("no shadows");
  ZC_Set_Rendering_Options("general displacement = -4, no simple shadow, attribute lock=(visibility=(shadows))");
  // Attached once. Later calls rewrite the contents of the style segment, and the selection
  // segment picks them up through this link.
  if (!ZC_Show_Existence("style")) ZC_Style_Segment_By_Key(m_StyleSegment);
}

// Does nothing outside the two transparent modes. Suspending, or having no items, removes the
// transparent style from the model; otherwise its transmission is refreshed and the style is
// attached if needed. Callers suspend before they change highlights and call again with false
// afterwards.
void ZSelectionSet::UpdateTransparency(bool suspend) {
  if (m_HighlightMode != HighlightTransparentModel && m_HighlightMode != HighlightColoredTransparentModel) return;
  if (m_Items.empty() || suspend) {
    if (m_TransparentStyle != -1 && KeyExists(m_TransparentStyle)) ZC_Delete_By_Key(m_TransparentStyle);
    m_TransparentStyle = -1;
    return;
  }
  const float t = m_HighlightTransparency;
  ZC_Open_Segment(kTransparentStyle);
  ZC_Set_Color(Z_FORMAT_TEXT("faces=transmission=(R=%f G=%f B=%f)", t, t, t).text());
  ZC_Close_Segment();
  // A style that is already attached follows the new transmission by itself, so there is nothing
  // more to do.
  if (m_TransparentStyle != -1 || !m_pView) return;
  const long includer = OwnerOf(m_pView->GetIncludeLinkKey());
  if (includer == -1) return;
  OpenKey open(includer);
  // A style already present on the including segment is left alone. The key then stays -1, so a
  // later suspend does not delete a style that this set did not attach.
  if (!ZC_Show_Existence("style")) m_TransparentStyle = ZC_Style_Segment(kTransparentStyle);
}

bool ZSelectionSet::GetIsSelection(long key) {
  if (m_SelectionSegment == -1) return false;
  // Checks the key itself and up to three owners above it. With geometry G in A in B in the
  // selection segment, the fourth test matches; one level deeper would give false.
  for (int i = 0; i < 4 && key != -1; ++i, key = OwnerOf(key))
    if (key == m_SelectionSegment) return true;
  return false;
}

// Unhighlights and highlights each item again under the current settings, but only for reference
// selection.
void ZSelectionSet::UpdateHighlighting() {
  if (!GetReferenceSelection()) return;
  UpdateTransparency(true);
  for (auto& entry : m_Items) {
    entry.second->UnHighlight();
    entry.second->Highlight();
  }
  UpdateTransparency(false);
}

// ---- options ----

void ZSelectionSet::SetSelectionFaceColor(const ZPixelRGBA& c) {
  m_FaceColor = c;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionEdgeColor(const ZPixelRGBA& c) {
  m_EdgeColor = c;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionCutEdgeColor(const ZPixelRGBA& c) {
  m_CutEdgeColor = c;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionCutFaceColor(const ZPixelRGBA& c) {
  m_CutFaceColor = c;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionMarkerColor(const ZPixelRGBA& c) {
  m_MarkerColor = c;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionEdgeWeight(float weight) {
  m_EdgeWeight = weight;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetSelectionMarkerSize(float size) {
  m_MarkerSize = size;
  UpdateHighlightStyle();
}

void ZSelectionSet::SetGrayScale(bool on) {
  m_bGrayScale = on;
  // Switching on with nothing selected leaves the scene as it is, and the next Select turns it
  // gray. Switching off must write the option directly, because setSceneGrayScale returns early
  // once the flag is false.
  if (!(on && m_Items.empty()) && m_pView && m_pView->GetSceneKey() != -1) {
    OpenKey open(m_pView->GetSceneKey());
    ZC_Set_Rendering_Options(on ? "force gray scale" : "no force gray scale");
  }
  UpdateHighlightStyle();
}

void ZSelectionSet::SetHighlightMode(ZSelectionHighlightMode mode) {
  // The items are unhighlighted before the mode changes, so that the old highlight is undone under
  // the settings that made it.
  for (auto& entry : m_Items) entry.second->UnHighlight();
  // Suspended in the old mode, so that a transparent model does not outlive modes 2 and 3.
  UpdateTransparency(true);
  m_HighlightMode = mode;
  UpdateHighlightStyle();
  for (auto& entry : m_Items) {
    // Only ZSmartSelItem is given the mode; other kinds of item are simply highlighted again.
    if (auto* smart = dynamic_cast<ZSmartSelItem*>(entry.second)) smart->SetHighlightMode(mode);
    entry.second->Highlight();
  }
  UpdateTransparency(false);
  if (!m_Items.empty()) setSceneGrayScale(true);
}

// Swaps conditional and reference mode; in a transparent mode it changes nothing.
void ZSelectionSet::ToggleHighlightStyle() {
  if (m_HighlightMode == HighlightConditional)
    SetHighlightMode(HighlightReference);
  else if (m_HighlightMode == HighlightReference)
    SetHighlightMode(HighlightConditional);
}

// Switching off leads to conditional mode from any mode, the transparent ones included.
void ZSelectionSet::SetReferenceSelection(bool on) { SetHighlightMode(on ? HighlightReference : HighlightConditional); }

void ZSelectionSet::SetReferenceSelectionType(ZRefSelType type) {
  m_ReferenceSelectionType = type;
  // The type is stored in any case. If the selection segment does not exist yet,
  // UpdateHighlightStyle applies the type when it creates it.
  if (m_SelectionSegment == -1 || !GetReferenceSelection() || !KeyExists(m_SelectionSegment)) return;
  OpenKey open(m_SelectionSegment);
  ZC_Set_Heuristics(type != RefSelSpriting ? "quick moves = on" : "quick moves = spriting");
}

// Clamps to the range 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. The value shows at once only in
// a transparent mode with something selected; otherwise it is kept for later.
void ZSelectionSet::SetHighlightTransparency(float transparency) {
  // Not a number counts as 0.
  m_HighlightTransparency = transparency >= 0.0f ? (transparency > 1.0f ? 1.0f : transparency) : 0.0f;
  UpdateTransparency(false);
}
