// The example host: the library's global object, a model (read from a ZSF file given on the
// command line, or built here), one view on an offscreen window, an update, the picture written as
// a PNG file, and the view printed to a PostScript page in two passes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZUndoManager.h"
#include "io/ZIOHandler.h"
#include "utility/ZUtility.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace {

void printReport(int category, int specific, int severity, int count, const char* const* msgs, int,
                 const char* const*) {
  for (int i = 0; i < count; ++i)
    std::fprintf(stderr, "graphics system (%d/%d, severity %d): %s\n", category, specific, severity, msgs[i]);
}

// A unit cube as a shell: eight points, six quadrilateral faces.
void insertCube() {
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
  ZC_Insert_Shell(8, points, static_cast<int>(sizeof faces / sizeof faces[0]), faces);
}

// Two cubes side by side in the model segment, with a label.
void buildModel(long modelKey) {
  ZC_Open_Segment_By_Key(modelKey);
  ZC_Set_Color("faces = (diffuse = light blue), edges = black");
  ZC_Open_Segment("left");
  insertCube();
  ZC_Close_Segment();
  ZC_Open_Segment("right");
  const float shift[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
  ZC_Append_Modelling_Matrix(shift);
  ZC_Set_Color("faces = orange");
  insertCube();
  ZC_Close_Segment();
  ZC_Open_Segment("label");
  ZC_Insert_Text(1.5f, 1.4f, 0.5f, "two cubes");
  ZC_Close_Segment();
  ZC_Close_Segment();
}

}  // namespace

int main(int argc, char** argv) {
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&printReport);

  auto db = std::make_unique<ZDB>();
  db->Init();
  auto model = std::make_unique<ZBaseModel>();
  model->Init();
  if (argc > 1) {
    const ZFileInputResult result = model->Read(argv[1]);
    if (result != InputOK) {
      std::fprintf(stderr, "could not read %s (result %d)\n", argv[1], static_cast<int>(result));
      return 1;
    }
  } else {
    buildModel(model->GetModelKey());
  }

  static unsigned char window;  // any address names the host window
  ZCX_Register_Window(&window, 800, 600);
  std::string picture;
  {
    ZBaseView view(model.get(), nullptr, nullptr, nullptr, &window);
    view.Init();
    // Camera and light of the scene; fitting and default lights are the host's choice here.
    ZC_Open_Segment_By_Key(view.GetSceneKey());
    ZC_Set_Camera_By_Volume("perspective", -0.75f, 3.75f, -1.5f, 2.5f);
    ZC_Orbit_Camera(25, 20);
    ZC_Close_Segment();
    ZC_Open_Segment_By_Key(view.GetLightsKey());
    ZC_Insert_Distant_Light(1, 1, -1);
    ZC_Close_Segment();
    view.SetWindowColor(ZPoint(0.85f, 0.9f, 1.0f), false);
    view.Update();

    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    picture = folder + "/zview_example.png";
    if (!ZCX_Write_Driver_Picture(view.GetDriverPath(), picture.c_str())) picture.clear();
    std::printf("view %s: %d x %d pixels\n", view.GetDriverPath(), view.GetXSize(), view.GetYSize());

    // A user's first moves: fit the model, turn to the iso view (eased), undo the turn; a picture
    // after each.
    auto step = [&](const char* name) {
      const std::string path = picture.substr(0, picture.size() - 4) + "_" + name + ".png";
      if (picture.empty() || !ZCX_Write_Driver_Picture(view.GetDriverPath(), path.c_str())) return false;
      std::printf("picture after %s: %s\n", name, path.c_str());
      return true;
    };
    view.ZoomToExtents();
    view.SetSmoothTransition(true);
    view.SetSmoothTransitionDuration(0.3f);
    bool steps = step("fit");
    view.SetViewMode(7);
    steps = step("iso") && steps;
    view.GetUndoManager()->Undo(1);
    view.Update();
    if (!(step("undo") && steps)) picture.clear();

    // A letter page: the shaded faces as a raster at the paper resolution, edges and text as vectors.
    const std::string page = folder + "/zview_example.ps";
    const std::string driver = "?driver/postscript/'" + page + "'";
    ZOutputHandlerOptions options;
    options.SetView(&view);
    options.SetWindowWidth(800);
    options.SetWindowHeight(600);
    const ZFileOutputResult printed = ZUtility::TwoPassPrint(driver.c_str(), &options);
    ZC_Delete_Segment(driver.c_str());
    if (printed == OutputOK)
      std::printf("print: %s\n", page.c_str());
    else
      std::fprintf(stderr, "could not print to %s (result %d)\n", page.c_str(), static_cast<int>(printed));
  }
  ZCX_Register_Window(&window, 0, 0);
  model.reset();
  db.reset();
  if (picture.empty()) return 1;
  std::printf("picture: %s\n", picture.c_str());
  return 0;
}
