// A view's file input and output through a handler of the I/O manager.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "foundation/ZCamera.h"
#include "foundation/detail/ZLocaleSwitch.h"
#include "foundation/Z_UTF32.h"
#include "io/ZIOHandler.h"
#include "io/detail/ZIOOutOfMemory.h"
#include "io/ZIOManager.h"
#include "rendering/ZConstantFrameRate.h"
#include "utility/ZBestImageDriver.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"

namespace {

// Formats with "C"-locale numbers whatever the host's locale.
template <typename... Args>
std::string FormatC(const char* format, Args... args) {
  // Must live until the text is formatted. Under a locale with decimal commas, 0.5 would come out
  // as "0,5", and the comma would split the option list it is put into.
  zv_detail::ZLocaleSwitch c;
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// For one read or write, the view's progress bar follows the handler's percent notices, which still
// reach the host's own callback; the bar goes when the call ends, however it ends.
class ProgressBarRelay : public ZIOPercentNoticeCallback {
 public:
  ProgressBarRelay(ZBaseView* view, ZInputHandler* input) : m_pView(view), m_pInput(input) {
    // Installing the relay hands back the host's callback, which is kept for forwarding and for
    // the destructor. Each constructor sets just one of the two handler pointers, and the
    // destructor tells the direction by that. View and handler must outlive the relay.
    m_pHost = input->SetInputPercentProgressNoticeCallback(this);
  }
  ProgressBarRelay(ZBaseView* view, ZOutputHandler* output) : m_pView(view), m_pOutput(output) {
    m_pHost = output->SetOutputPercentProgressNoticeCallback(this);
  }
  ~ProgressBarRelay() override {
    if (m_pInput) m_pInput->SetInputPercentProgressNoticeCallback(m_pHost);
    else m_pOutput->SetOutputPercentProgressNoticeCallback(m_pHost);
    m_pView->FlushProgressBar();
  }
  // A copy would put the host's callback back and flush the bar a second time when it is
  // destroyed.
  ProgressBarRelay(const ProgressBarRelay&) = delete;
  ProgressBarRelay& operator=(const ProgressBarRelay&) = delete;
  void Notice(float share) override {
    if (m_pHost) m_pHost->Notice(share);
    // The share is a fraction of one, turned into thousandths: 0.25 is reported as 250 of 1000. It
    // must not be negative, since it is cast to an unsigned count.
    ZBaseView::StreamProgressCallback(static_cast<unsigned long>(share * 1000.0f), 1000, m_pView);
  }

 private:
  ZBaseView* m_pView;
  ZInputHandler* m_pInput = nullptr;
  ZOutputHandler* m_pOutput = nullptr;
  ZIOPercentNoticeCallback* m_pHost = nullptr;
};

// The companion ZSF file of an HTML page: its extension replaced, found in the last path component
// only, so a dot in a directory name is left alone.
std::wstring CompanionName(const wchar_t* name) {
  // "out.v2/page.html" becomes "out.v2/page.zsf". For "out.v2/page" the last dot is at 3, before
  // the component's start at 7, so nothing is erased and the extension is just appended.
  std::wstring companion(name);
  const size_t slash = companion.find_last_of(L"/\\");
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = companion.rfind(L'.');
  if (dot != std::wstring::npos && dot >= start) companion.erase(dot);
  return companion + L".zsf";
}

// One option of the net rendering options of a segment ("" when unset); values may be bracketed.
std::string NetRenderingOption(long key, const char* name) {
  std::string text(8192, '\0');
  ZC_PShow_Net_Rendering_Options(1, &key, &text[0]);
  text.resize(std::strlen(text.c_str()));
  const std::string wanted = std::string(name) + "=";
  size_t at = 0;
  int depth = 0;
  // Runs one position past the end and treats that as a comma, so the last option is closed off by
  // the same code as the others.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // A comma inside brackets belongs to a value. In "a=(x=1,y=2),anti-alias=4" the first comma is
    // met at depth 1 and skipped, so a search for "anti-alias" sees two items and returns "4".
    if (c == ',' && depth == 0) {
      std::string item = text.substr(at, i - at);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      // The wanted text includes the equals sign, so a longer option name that merely begins with
      // this one does not match.
      if (item.compare(0, wanted.size(), wanted) == 0) {
        std::string value = item.substr(wanted.size());
        // One outer pair of brackets is removed because the callers put their own around the value
        // when they build a new option text.
        if (value.size() >= 2 && value.front() == '(' && value.back() == ')') value = value.substr(1, value.size() - 2);
        return value;
      }
      at = i + 1;
    }
  }
  return "";
}

// Three sources in order: the listed render modes give hidden line with the view's own options,
// other modes take the handler's default, and the caller's fallback serves when the handler has
// none.
std::string HiddenSurfaceText(ZBaseView* view, ZOutputHandler* handler, const char* fallback) {
  const int mode = view->GetRenderMode();
  if (mode == 4 || mode == 6 || mode == 20) {
    const std::string hlr = NetRenderingOption(view->GetViewKey(), "hidden line removal options");
    return "hsra = hidden line, hidden line removal options = (" + hlr + ")";
  }
  const char* hsra = handler->GetOutputDefaultHSRA();
  return hsra ? std::string("hsra = ") + hsra : std::string(fallback);
}

// Every frame-rate setting an image capture changes, put back afterwards: the mode with its own
// rate (the target frame rate in target mode, the update-time bound otherwise), the culling
// threshold, the hard extent and a host-set update-time limit.
class FramerateState {
 public:
  explicit FramerateState(ZBaseView* view) : m_pView(view) {
    m_Mode = view->GetFramerateMode();
    m_MaxUpdateTime = view->GetMaximumUpdateTime();
    m_Culling = view->GetCullingThreshold();
    m_HardExtent = view->GetHardExtent();
    m_Rate = m_MaxUpdateTime;
    m_ExtentCutoff = m_Culling;
    ZConstantFrameRate* controller = view->GetConstantFrameRateObject();
    ZConstFRSimpType** list = nullptr;
    float frameTime = 0;
    int count = 0;
    // The second list entry is read below, hence the demand for at least two; the cast then skips
    // an entry that is not a ZFrExtent.
    if (controller && controller->GetMode(&list, &frameTime, &count) && list && count >= 2) {
      if (auto* extent = dynamic_cast<ZFrExtent*>(list[1])) {
        m_Levels = extent->m_MaxLevel;
        m_ExtentFlag = extent->m_Flag;
        // The cutoff is rebuilt from step and level count: a step of 10 with 5 levels gives 50. A
        // level count of zero is treated as one, so the cutoff does not collapse to zero.
        if (m_Mode == FramerateTarget) m_ExtentCutoff = extent->m_ExtentStep * (m_Levels > 0 ? m_Levels : 1);
      }
      // The controller reports seconds per frame while the mode is set with frames per second:
      // 0.05 becomes 20. A time of zero gives rate 0 instead of a division by zero.
      if (m_Mode == FramerateTarget) m_Rate = frameTime > 0 ? 1.0f / frameTime : 0.0f;
    }
  }
  void Restore() {
    // The mode is set first and the single values after it, so that they have the last word over
    // whatever the mode call changed. A saved -1 for culling or hard extent is not written back.
    m_pView->SetFramerateMode(m_Mode, m_Rate, m_ExtentCutoff, m_ExtentFlag, m_Levels, m_HardExtent > 0 ? m_HardExtent : 1);
    if (m_Mode != FramerateTarget) {
      if (m_Culling != m_pView->GetCullingThreshold() && m_Culling != -1) m_pView->SetCullingThreshold(m_Culling);
      if (m_HardExtent != m_pView->GetHardExtent() && m_HardExtent != -1) m_pView->SetHardExtent(m_HardExtent);
    }
    m_pView->SetMaximumUpdateTime(m_MaxUpdateTime);
  }

 private:
  ZBaseView* m_pView;
  FramerateMode m_Mode;
  float m_MaxUpdateTime, m_Rate;
  int m_Culling, m_HardExtent, m_ExtentCutoff;
  int m_Levels = 20;
  bool m_ExtentFlag = false;
};

// Grey scale for an export: the scene's and its "axis" child's rendering options are saved and
// "force grayscale" set (on), or the saved options come back, or the one option goes (off).
void ForceGrayscale(long sceneKey, bool on) {
  // The null entry stands for the scene segment itself. Calls must come in pairs, since the off
  // call pops what the on call pushed on both segments.
  for (const char* child : {static_cast<const char*>(nullptr), "axis"}) {
    ZC_Open_Segment_By_Key(sceneKey);
    if (child) ZC_Open_Segment(child);
    if (on) {
      ZUtility::PushAttribute("rendering options");
      ZC_Set_Rendering_Options("force grayscale = on");
    } else if (!ZUtility::PopAttribute("rendering options")) {
      ZC_UnSet_One_Rendering_Option("force grayscale");
    }
    if (child) ZC_Close_Segment();
    ZC_Close_Segment();
  }
}

}  // namespace

ZFileInputResult ZBaseView::FileInput(const unsigned short* name, ZInputHandler* handler,
                                      ZInputHandlerOptions* options) {
  // The name is tested before the conversion reads it. A missing handler still takes precedence,
  // so the result is the same as from the wide overload.
  if (!name) return handler ? InputBadFileName : InputNotHandled;
  Z_UTF32 wide(name);
  return FileInput(reinterpret_cast<const wchar_t*>(wide.text()), handler, options);
}

ZFileInputResult ZBaseView::FileInput(const char* name, ZInputHandler* handler, ZInputHandlerOptions* options) {
  if (!name) return handler ? InputBadFileName : InputNotHandled;
  Z_UTF32 wide(name);
  return FileInput(reinterpret_cast<const wchar_t*>(wide.text()), handler, options);
}

ZFileInputResult ZBaseView::FileInput(const wchar_t* name, ZInputHandler* handler, ZInputHandlerOptions* options) {
  if (!handler) return InputNotHandled;
  if (!name) return InputBadFileName;
  // Stands in for null options and lives until the function returns, so the handler can use it
  // throughout the read.
  ZInputHandlerOptions defaults;
  if (!options) options = &defaults;
  options->m_pView = this;
  const long modelKey = GetModel() ? GetModel()->GetModelKey() : -1;
  // Created after the null tests because it uses the handler at once; as a local it is undone on
  // every return below.
  const ProgressBarRelay bar(this, handler);
  switch (handler->GetInputStyle()) {
    case ZInputHandlerStyleModel:
      return zv_io::ReadWithinMemory(*handler, modelKey,
                                     [&] { return handler->FileInputByKey(name, modelKey, options); });
    case ZInputHandlerStyleImage: {
      long image = -1;
      const ZFileInputResult result = handler->FileInputToImageKey(name, &image, modelKey, options);
      // Shown whole in the window, as a model read is after its fit, not one pixel per pixel.
      if (result == InputOK && image != -1) {
        // Stored before the fit, because fitImage is given a size but no key.
        m_FittedImageKey = image;
        int width = 0, height = 0;
        windowPixels(width, height);
        fitImage(width, height);
      }
      return result;
    }
    default:
      return InputNotHandled;
  }
}

ZFileOutputResult ZBaseView::FileOutput(const char* name, ZOutputHandler* handler, ZOutputHandlerOptions* options) {
  if (!name) return handler ? OutputBadFileName : OutputNotHandled;
  Z_UTF32 wide(name);
  return FileOutput(reinterpret_cast<const wchar_t*>(wide.text()), handler, options);
}

ZFileOutputResult ZBaseView::FileOutput(const wchar_t* name, ZOutputHandler* handler,
                                        ZOutputHandlerOptions* options) {
  if (!handler) return OutputNotHandled;
  if (!name) return OutputBadFileName;
  ZOutputHandlerOptions defaults;
  // 6.4 by 4.8 at 100 dots per inch gives an image of 640 by 480 pixels.
  defaults.SetWindowWidth(6.4f);
  defaults.SetWindowHeight(4.8f);
  defaults.SetImageDpi(100);
  if (!options) options = &defaults;
  options->SetView(this);
  const long modelKey = GetModel() ? GetModel()->GetModelKey() : -1;
  const ProgressBarRelay bar(this, handler);

  switch (handler->GetOutputStyle()) {
    case ZOutputHandlerStyleModel: {
      ZCamera camera;
      ZCamera* saved = options->GetCamera();
      // Without a camera from the caller, the scene's current one is lent to the options.
      if (!saved) {
        ZC_Open_Segment_By_Key(GetSceneKey());
        camera.Show();
        ZC_Close_Segment();
        options->SetCamera(&camera);
      }
      // A key already chosen by the caller wins over the view's model; one filled in here stays in
      // the options after the call.
      if (options->GetKey() == -1) options->SetKey(modelKey);
      const ZFileOutputResult result = zv_io::WriteWithinMemory(
          *handler, [&] { return handler->FileOutputByKey(name, options->GetKey(), options); });
      // The camera lived for this call only.
      options->SetCamera(saved);
      return result;
    }
    case ZOutputHandlerStyleImage: {
      // Captured before the next line changes the settings. Restore is an explicit call, not a
      // destructor's work, so any new return from this case has to call it first.
      FramerateState framerate(this);
      SetFramerateMode(0, 0.1f, 150, false, 20, 1);
      // This result stands when width, height or resolution is zero, as the whole capture is then
      // skipped.
      ZFileOutputResult result = OutputBadOptions;
      if (options->GetWindowWidth() != 0 && options->GetWindowHeight() != 0 && options->GetImageDpi() != 0) {
        char color[1024] = "";
        char pattern[256] = "solid";
        ZC_Open_Segment_By_Key(GetViewKey());
        // A colour set directly on the view segment is reused as it is; otherwise an equivalent
        // text is built from GetWindowColor. The view segment must be open for this test.
        if (ZC_Show_Existence("color")) {
          ZC_Show_Color(color);
        } else {
          ZPoint top, bottom;
          GetWindowColor(top, bottom);
          std::snprintf(color, sizeof color, "%s",
                        FormatC("windows=(r=%f g=%f b=%f), window contrast = (r=%f g=%f b=%f)", top.x, top.y, top.z,
                                bottom.x, bottom.y, bottom.z)
                            .c_str());
        }
        const long viewKey = GetViewKey();
        ZC_PShow_Net_Window_Pattern(1, &viewKey, pattern);
        const std::string hsra = HiddenSurfaceText(this, handler, "hsra = szb, technology = software frame buffer");
        std::string antialias = NetRenderingOption(viewKey, "anti-alias");
        // An unset option would otherwise produce empty brackets in the text sent to the driver.
        if (antialias.empty()) antialias = "off";
        ZC_Close_Segment();

        // Adding a half rounds to the nearest pixel: a product just under 640 would be cut to 639
        // without it.
        const int width = static_cast<int>(options->GetWindowWidth() * options->GetImageDpi() + 0.5f);
        const int height = static_cast<int>(options->GetWindowHeight() * options->GetImageDpi() + 0.5f);
        // Kept as a named local because driverPath is taken from it and is used up to the display
        // update.
        ZBestImageDriver best(GetDriverType());
        const char* driverPath = best;
        char imagePath[128];
        // The view's address in the name gives each living view a separate image segment.
        std::snprintf(imagePath, sizeof imagePath, "?driver/null/zbaseview_%p", static_cast<void*>(this));
        const long imageSegment = ZC_Open_Segment(imagePath);
        // Inserted without pixels: the driver below is pointed at this image by its key and draws
        // into it.
        const long image = ZC_Insert_Image(0, 0, 0, "rgba", width, height, nullptr);
        ZC_Close_Segment();
        const long driver = ZC_Open_Segment(driverPath);
        ZC_Set_Window_Frame("off");
        ZC_Set_Rendering_Options(hsra.c_str());
        ZC_Set_Rendering_Options(FormatC("anti-alias = (%s), force grayscale = %s", antialias.c_str(),
                                         options->GetForceGrayscale() ? "on" : "off")
                                     .c_str());
        // Window sizes are in inches, as their product with the resolution is in pixels, while the
        // physical size is given in centimetres: 6.4 becomes 16.256.
        ZC_Set_Driver_Options(FormatC("use window id = (image key = %p),subscreen = (-1, 1, -1, 1),isolated,"
                                      "no gamma correction,physical size = (%g, %g),hardcopy resolution = %d",
                                      reinterpret_cast<void*>(static_cast<intptr_t>(image)),
                                      options->GetWindowWidth() * 2.54, options->GetWindowHeight() * 2.54,
                                      options->GetImageDpi())
                                  .c_str());
        ZC_Set_Color(color);
        ZC_Set_Window_Pattern(pattern);
        // The scene is included, not copied, so the driver draws the live segment. Settings on the
        // view segment do not come along, which is why colour, pattern, hidden surface and
        // anti-alias options were gathered and set on the driver.
        ZC_Include_Segment_By_Key(GetSceneKey());
        ZC_Close_Segment();
        ZBaseView* optionsView = options->GetView();
        const bool grey = options->GetForceGrayscale() && optionsView;
        // This changes the live scene itself, so it has to be undone once the picture is drawn.
        if (grey) ForceGrayscale(optionsView->GetSceneKey(), true);
        // A fitted image fills the picture as it fills the window.
        fitImage(width, height);
        ZC_Update_One_Display(driverPath);
        int windowWidth = 0, windowHeight = 0;
        windowPixels(windowWidth, windowHeight);
        // Returns the fitted image to the window's size as soon as the capture is drawn, before
        // the file is written.
        fitImage(windowWidth, windowHeight);
        if (grey) ForceGrayscale(optionsView->GetSceneKey(), false);
        // Needs the finished update above and must come before the deletions below, since it reads
        // the image by its key.
        result = handler->FileOutputFromImageKey(name, image, options);
        ZC_Delete_By_Key(driver);
        ZC_Delete_By_Key(imageSegment);
      }
      framerate.Restore();
      return result;
    }
    case ZOutputHandlerStyleHardcopy: {
      ZC_Open_Segment_By_Key(GetViewKey());
      const std::string hsra = HiddenSurfaceText(this, handler, "hsra = painters");
      ZC_Close_Segment();
      // Both pointers are put back after the write, because the replacements point to locals that
      // end with this case.
      const char* savedHsra = options->GetHSRAOptions();
      ZPoint* savedColor = options->GetWindowColor();
      ZPoint windowColor;
      GetWindowColor(windowColor);
      options->SetHSRAOptions(hsra.c_str());
      options->SetWindowColor(&windowColor);
      const ZFileOutputResult result =
          zv_io::WriteWithinMemory(*handler, [&] { return handler->FileOutputByKey(name, GetSceneKey(), options); });
      options->SetHSRAOptions(savedHsra);
      options->SetWindowColor(savedColor);
      return result;
    }
    case ZOutputHandlerStyleHTML: {
      // Looked up before anything is written, so a missing "zsf" handler does not leave a page
      // without its companion.
      ZOutputHandler* zsf = ZDB::GetZIOManager()->GetOutputHandler("zsf");
      if (!zsf) return OutputNotHandled;
      const ZFileOutputResult result =
          zv_io::WriteWithinMemory(*handler, [&] { return handler->FileOutputByKey(name, modelKey, options); });
      // The companion is written only after the page succeeded; from then on the result returned
      // is the companion's.
      if (result != OutputOK) return result;
      return zv_io::WriteWithinMemory(
          *zsf, [&] { return zsf->FileOutputByKey(CompanionName(name).c_str(), modelKey, options); });
    }
    default:
      return OutputNotHandled;
  }
}
