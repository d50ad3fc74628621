// Two-pass printing: the view's shaded faces from an offscreen raster pass become the hardcopy
// driver's window texture, and the vector pass draws lines, edges, markers and text over it.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/ZBaseView.h"
#include "foundation/ZCamera.h"
#include "foundation/Z_FORMAT_TEXT.h"
#include "foundation/detail/ZCNumber.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOHandler.h"
#include "markup/ZUtilityAnnotation.h"
#include "utility/TiledImageStore.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

using zv_detail::ZOpenKey;

float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The subscreen of the printout, -1..1 on each axis of the page.
struct Subscreen {
  float left = -1, right = 1, bottom = -1, top = 1;
};

// Margins in subscreen units; a paper side of 0 gives no margins on it.
void applyMargins(const ZOutputHandlerOptions& o, Subscreen& s) {
  const float pw = o.GetPaperWidth(), ph = o.GetPaperHeight();
  float mL = pw > 0 ? clamp(2 * o.m_LeftMargin / pw, 0, 2) : 0;
  float mR = pw > 0 ? clamp(2 * o.m_RightMargin / pw, 0, 2) : 0;
  float mB = ph > 0 ? clamp(2 * o.m_BottomMargin / ph, 0, 2) : 0;
  float mT = ph > 0 ? clamp(2 * o.m_TopMargin / ph, 0, 2) : 0;
  if (mL + mR >= 2) mL = mR = 0;
  if (mB + mT >= 2) mB = mT = 0;
  if (mL > std::fabs(-1 - s.left)) s.left = mL - 1;
  if (mR > std::fabs(1 - s.right)) s.right = 1 - mR;
  if (mB > std::fabs(-1 - s.bottom)) s.bottom = mB - 1;
  if (mT > std::fabs(1 - s.top)) s.top = 1 - mT;
}

// "force grayscale = on" on a segment, its own rendering options kept to be put back.
bool pushGrayscale(long key) {
  ZOpenKey open(key);
  const bool saved = ZUtility::PushAttribute("rendering options");
  ZC_Set_Rendering_Options("force grayscale = on");
  return saved;
}

void popGrayscale(long key, bool saved) {
  ZOpenKey open(key);
  if (!saved || !ZUtility::PopAttribute("rendering options")) ZC_UnSet_One_Rendering_Option("force grayscale");
}

// True when any byte of the raster differs from 0xFF: something other than white paper was drawn.
bool showsFaces(TiledImageStore& store) {
  const size_t bytes = static_cast<size_t>(store.GetWidth()) * 4;
  for (int y = 0; y < store.GetHeight(); ++y) {
    const unsigned char* row = store.GetRow(y);
    if (!row) continue;
    for (size_t i = 0; i < bytes; ++i)
      if (row[i] != 0xFF) return true;
  }
  return false;
}

void prepareStore(TiledImageStore& store, const std::string& options, bool useWindowColor, const ZPoint& top,
                  const ZPoint& bottom) {
  store.SetRenderingOptions(options.c_str());
  store.SetVisibility("lines = off, edges = off, markers = off, text = off");
  if (useWindowColor) store.SetWindowColors(top, bottom);
}

}  // namespace

ZFileOutputResult ZUtility::TwoPassPrint(const char* driverPath, ZOutputHandlerOptions* options) {
  if (!driverPath || !*driverPath || !options || !options->GetView()) return OutputBadOptions;
  ZOutputHandlerOptions& o = *options;
  ZBaseView* view = o.GetView();
  const long scene = view->GetSceneKey(), axis = view->GetAxisTriadKey();
  if (scene == -1 || axis == -1) return OutputBadOptions;  // a view not yet initialised
  // The progress bar that the writer's starting notice drew into the view belongs to the screen, not
  // to the page; a later notice draws it again.
  view->FlushProgressBar();

  // 1. Grey scale on the scene and its axis child.
  const bool grayscale = o.GetForceGrayscale();
  bool sceneSaved = false, axisSaved = false;
  if (grayscale) {
    sceneSaved = pushGrayscale(scene);
    axisSaved = pushGrayscale(axis);
  }

  // 2. The markup notes are resized for the printer with the model's.
  long markup = -1;
  {
    ZOpenKey overwrite(view->GetOverwriteKey());
    markup = ZC_Open_Segment("markup");
    ZC_Close_Segment();
  }

  // The device size first: with a window height of 0 it stands in for the paper size below.
  if (o.GetWindowHeight() == 0) {
    char size[4096] = "";
    ZC_Show_Device_Info_By_Key(view->GetViewKey(), "size", size);
    char* end = nullptr;
    const float w = static_cast<float>(zv_detail::c_strtod(size, &end));
    const float h = end && *end == ',' ? static_cast<float>(zv_detail::c_strtod(end + 1, nullptr)) : 0.0f;
    o.SetWindowWidth(w);
    o.SetWindowHeight(h);
  }

  // 3, 5, 6. Paper, aspect and subscreen.
  const float pw = o.GetPaperWidth() > 0 ? o.GetPaperWidth() : o.GetWindowWidth();
  const float ph = o.GetPaperHeight() > 0 ? o.GetPaperHeight() : o.GetWindowHeight();
  const float pa = ph > 0 ? pw / ph : 1;
  const float wa = o.GetWindowHeight() > 0 ? o.GetWindowWidth() / o.GetWindowHeight() : pa;
  Subscreen s;
  if (o.GetUseSubscreen() && wa > 0 && pa > 0) {
    if (wa <= pa) {
      s.left = -wa / pa;
      s.right = wa / pa;
    } else {
      s.bottom = -pa / wa;
      s.top = pa / wa;
    }
  }
  applyMargins(o, s);

  // 7. The camera's field takes the window's pixel aspect.
  ZCamera saved;
  view->GetCamera(&saved);
  {
    float in[3] = {1, -1, 0}, out[3] = {0, 0, 0};
    {
      ZOpenKey open(view->GetViewKey());
      ZC_Compute_Coordinates(".", "local window", in, "local pixels", out);
    }
    float fw = saved.field_width, fh = saved.field_height;
    if (out[0] > 0 && out[1] > 0 && fw > 0 && fh > 0) {
      const float pixels = out[0] / out[1], field = fw / fh;
      if (pixels <= field)
        fh = fh * field / pixels;
      else
        fw = fw * pixels / field;
      const float position[3] = {saved.position.x, saved.position.y, saved.position.z};
      const float target[3] = {saved.target.x, saved.target.y, saved.target.z};
      const float up[3] = {saved.up_vector.x, saved.up_vector.y, saved.up_vector.z};
      ZOpenKey open(scene);
      ZC_Set_Camera(position, target, up, fw, fh, saved.projection);
    }
  }

  // 8, 9. Printed extent, the view's hidden-surface choice and window colours.
  const float ew = (s.right - s.left) * pw / 2, eh = (s.top - s.bottom) * ph / 2;
  std::string hsra;
  {
    char value[4096] = "";
    const long viewKey = view->GetViewKey();
    ZC_PShow_One_Net_Rendering_Opti(1, &viewKey, "hsra", value);
    hsra = value;
  }
  ZPoint top, bottom;
  view->GetWindowColor(top, bottom);

  // 10-12. The hardcopy driver segment.
  const long driver = ZC_Open_Segment(driverPath);
  ZC_Set_Driver_Options(Z_FORMAT_TEXT("no border,disable input = all,no landscape orientation,subscreen stretching,"
                                      "isolated,absolute line weight,text preference = outline,physical size = (%f, "
                                      "%f),hardcopy resolution = %d,subscreen = (%f, %f, %f, %f)",
                                      pw * 2.54, ph * 2.54, o.GetPaperDpi(), s.left, s.right, s.bottom, s.top)
                            .text());
  const long include = ZC_Include_Segment_By_Key(scene);
  {
    const long modelPath[2] = {view->GetIncludeLinkKey(), include};
    ZUtilityAnnotation::recursive_resize(view->GetModelKey(), 2, modelPath, driver);
    ZUtilityAnnotation::recursive_resize(markup, 1, &include, driver);
  }
  const int handedness = view->GetHandedness();
  if (handedness == 0) ZC_Set_Handedness("left");
  if (handedness == 1) ZC_Set_Handedness("right");
  ZC_Set_Window_Frame(o.GetWindowFrame() ? "on" : "off");
  ZC_Set_Window_Pattern("blend");
  ZC_Close_Segment();

  const ZShadowMode shadowMode = view->GetShadowMode();
  const int outputType = o.GetOutputType();
  const std::string storeOptions =
      Z_FORMAT_TEXT("hsra = %s,attribute lock = (visibility = (lines, edges ,markers, text)),ignore subsegment locks = "
                    "(visibility = (lines, edges ,markers, text)),force grayscale = %s",
                    hsra.c_str(), grayscale ? "on" : "off")
          .text();

  // The raster pass, kept when any face shows in it: the view's faces are drawn once for the
  // raster, not first for a probe that asks whether a raster is needed.
  ZFileOutputResult result = OutputOK;
  std::unique_ptr<TiledImageStore> raster;
  if (outputType != 4 && outputType != 5) {
    raster.reset(new TiledImageStore(ew, eh, o.GetPaperDpi(), scene, view->GetDriverType(),
                                     TiledImageStore::GetMaxTileSize()));
    prepareStore(*raster, storeOptions, o.GetUseWindowColor(), top, bottom);
    if (raster->Render()) {
      if (!showsFaces(*raster)) raster.reset();
    } else {
      // The print fails only if the raster was needed, which a coarse probe tells.
      raster.reset();
      TiledImageStore probe(ew, eh, 24, scene, view->GetDriverType());
      prepareStore(probe, storeOptions, o.GetUseWindowColor(), top, bottom);
      if (probe.Render() && showsFaces(probe)) result = OutputFail;
    }
  }

  // The print.
  if (result == OutputOK) {
    static const char* const kLock = "attribute lock = heuristics,ignore subsegment locks = heuristics";
    {
      ZOpenKey open(driver);
      if (raster) {
        ZC_Set_Color(Z_FORMAT_TEXT("windows = %s", raster->GetTextureName()).text());
        ZC_Set_Rendering_Options("hsra = hidden line, hlro = (visibility = off)");
        ZC_Set_Rendering_Options(kLock);
      } else if (outputType == 4) {
        ZC_Set_Rendering_Options("hsra = z-sort only, transparency = style = off");
        ZC_Set_Rendering_Options(kLock);
      } else if (outputType == 5) {
        ZC_Set_Heuristics("no hidden surfaces");
        ZC_Set_Rendering_Options(kLock);
      } else if (hsra.find("hidden line") != std::string::npos) {
        ZC_Set_Rendering_Options("hsra = hidden line, hlro = (visibility = off)");
        ZC_Set_Rendering_Options(kLock);
      } else {
        ZC_Set_Heuristics("no hidden surfaces");
      }
    }
    {
      ZOpenKey open(axis);
      if (ZC_Show_Existence("rendering options = hlro") > 0) ZC_UnSet_One_Rendering_Option("hlro");
    }
    view->SetShadowMode(1, false);
    ZC_Control_Update(driverPath, "redraw everything");
    ZC_Update_One_Display(driverPath);
  }

  // 17. Everything the print changed on the view goes back, whatever happened.
  if (grayscale) {
    popGrayscale(scene, sceneSaved);
    popGrayscale(axis, axisSaved);
  }
  {
    ZOpenKey open(axis);
    ZC_Set_Rendering_Options("hlro = render faces");
  }
  view->SetShadowMode(shadowMode, true);
  {
    ZOpenKey open(scene);
    saved.Set();
  }
  ZUtilityAnnotation::WindowResizeCallback(0, nullptr, view);
  raster.reset();
  return result;
}
