// The view's window gradients, text size, light scaling and the settings of the simple shadow. The
// graphics system keeps the shadow's options without drawing them; they travel with the scene.
#include <cstring>

#include "core/ZBaseView.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZOpenSegment.h"
#include "rendering/ZImManager.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

const char* const kGradientCallback = "ZImUtility_draw_gradiated_window_background";

// A scene key of -1 means there is no scene yet; the setting is then dropped, not kept for later.
void setSceneOption(long scene, const char* text) {
  if (scene == -1) return;
  ZOpenKey open(scene);
  ZC_Set_Rendering_Options(text);
}

// Top and bottom window colours and the window pattern on the open segment.
void setWindowColors(const ZPoint& top, const ZPoint& bottom, const char* pattern) {
  // "windows" takes the top colour and "window contrast" the bottom one, so swapping the arguments
  // would turn the gradient upside down.
  ZC_Set_Color(Z_FORMAT_TEXT("windows=(r=%f g=%f b=%f), window contrast = (r=%f g=%f b=%f)", top.x, top.y, top.z,
                             bottom.x, bottom.y, bottom.z)
                   .text());
  ZC_Set_Window_Pattern(pattern);
}

}  // namespace

void ZBaseView::emitWindowColors(const ZPoint& top, const ZPoint& bottom, int percentage) {
  if (!m_EmitMessage) return;
  Z_FORMAT_TEXT message("Z_SET_WINDOW_COLOR %f %f %f %f %f %f %d", top.x, top.y, top.z, bottom.x, bottom.y,
                        bottom.z, percentage);
  m_EmitMessage(message.text(), 0, m_EmitMessageData);
}

void ZBaseView::SetWindowColor(const ZPoint& top, const ZPoint& bottom, bool emitMessage) {
  // This overload takes no percentage, so the message repeats the one last stored by
  // SetWindowColorRange.
  if (emitMessage) emitWindowColors(top, bottom, m_WindowColorPercentage);
  {
    ZOpenKey view(m_ViewKey);
    setWindowColors(top, bottom, "Down");
    // A callback left by an earlier SetWindowColorRange would go on painting its own background
    // over the pattern set here.
    ZImManager::GetCurrentZImManager()->UnSetOneCallback("draw window");
  }
  UpdateFakeHLRColor(bottom);
}

void ZBaseView::SetWindowColorRange(const ZPoint& top, const ZPoint& bottom, int percentage, bool emitMessage) {
  // Stored even when no message is sent, because later messages from SetWindowColor read it.
  m_WindowColorPercentage = percentage;
  if (emitMessage) emitWindowColors(top, bottom, percentage);
  ZOpenKey view(m_ViewKey);
  setWindowColors(top, bottom, "solid");
  // With the "solid" pattern the blend between the colours is the callback's work, and equal
  // colours need no blend.
  if (!ZUtility::PointsEqual(&top, &bottom))
    ZImManager::GetCurrentZImManager()->SetCallback("draw window", kGradientCallback);
}

void ZBaseView::SetFontSize(const char* size, bool emitMessage) {
  if (!size) return;
  if (m_SceneKey != -1) {
    ZOpenKey scene(m_SceneKey);
    ZC_Set_Text_Font(Z_FORMAT_TEXT("size = %s", size).text());
  }
  // The message goes out even when there is no scene to set the font on; only a null size
  // suppresses it.
  if (emitMessage) emitMessageText(Z_FORMAT_TEXT("Z_SET_FONT_SIZE %s", size).text());
}

// Zero switches light scaling off. Another value is raised by the red part of the view's net
// ambient colour: scale 0.5 with ambient red 0.2 sets 0.7. The ambient values start at zero, so a
// query that fills in nothing leaves the scale as given.
void ZBaseView::SetLightScaling(float scale) {
  ZOpenKey view(m_ViewKey);
  if (scale == 0) {
    ZC_Set_Driver_Options("no light scaling");
    return;
  }
  char space[64] = "";
  float ambient[3] = {0, 0, 0};
  ZC_PShow_One_Net_Color_By_Value(1, &m_ViewKey, "ambient", space, &ambient[0], &ambient[1], &ambient[2]);
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("light scaling = %f", scale + ambient[0]).text());
}

void ZBaseView::SetShadowColor(const ZPoint& color) {
  if (m_SceneKey == -1) return;
  ZOpenKey scene(m_SceneKey);
  ZC_Open_Segment("shadows");
  ZC_Set_Color_By_Value("faces", "rgb", color.x, color.y, color.z);
  // Closed before the option is set, so that the option lands on the scene while the face colour
  // stays on "shadows".
  ZC_Close_Segment();
  ZC_Set_Rendering_Options(
      Z_FORMAT_TEXT("simple shadow = (color = '( r = %f g = %f b = %f)')", color.x, color.y, color.z).text());
}

void ZBaseView::SetShadowResolution(int resolution) {
  setSceneOption(m_SceneKey, Z_FORMAT_TEXT("simple shadow = (resolution = %d)", resolution).text());
}

void ZBaseView::SetShadowBlurring(int blurring) {
  setSceneOption(m_SceneKey, Z_FORMAT_TEXT("simple shadow = (blurring = %d)", blurring).text());
}

void ZBaseView::SetShadowIgnoresTransparency(bool ignore) {
  setSceneOption(m_SceneKey, ignore ? "simple shadow = ignore transparencies = on"
                                    : "simple shadow = ignore transparencies = off");
}

// True is the fallback: a missing scene, an empty answer or any text other than "off" counts as
// ignoring transparency.
bool ZBaseView::GetShadowIgnoresTransparency() {
  if (m_SceneKey == -1) return true;
  ZOpenKey scene(m_SceneKey);
  char value[4096] = "";
  ZC_Show_One_Rendering_Option("simple shadow = ignore transparencies", value);
  return std::strcmp(value, "off") != 0;
}

void ZBaseView::SetShadowRenderingMode(ZShadowRenderingMode mode) {
  static const char* const preferences[] = {"shadow preference = software", "shadow preference = hardware",
                                            "shadow preference = software opengl"};
  if (mode < 0 || mode > 2) return;
  ZOpenKey view(m_ViewKey);
  ZC_Set_Driver_Options(preferences[mode]);
}

// The inverse of the table in SetShadowRenderingMode. Whole texts are compared, so "software
// opengl" is not taken for "software"; it reaches 2 together with any unknown or empty value.
ZShadowRenderingMode ZBaseView::GetShadowRenderingMode() {
  char value[4096] = "";
  ZC_PShow_One_Net_Driver_Option(1, &m_ViewKey, "shadow preference", value);
  if (!std::strcmp(value, "software")) return 0;
  if (!std::strcmp(value, "hardware")) return 1;
  return 2;
}
