// The example host: builds a small scene through the graphics system and prints its tree.
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void printReport(int category, int specific, int severity, int count, const char* const* msgs, int,
                 const char* const*) {
  for (int i = 0; i < count; ++i)
    std::fprintf(stderr, "graphics system (%d/%d, severity %d): %s\n", category, specific, severity,
                 msgs[i]);
}

// A unit cube as a shell: eight points, six quadrilateral faces.
ZC_KEY insertCube() {
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const int faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4,
                       4, 2, 3, 7, 6, 4, 1, 2, 6, 5, 4, 0, 4, 7, 3};
  return ZC_Insert_Shell(8, points, static_cast<int>(sizeof faces / sizeof faces[0]), faces);
}

void buildScene() {
  // A model kept in the include library, drawn twice in the scene.
  ZC_KEY model = ZC_Open_Segment("?Include Library/model_1");
  ZC_Set_Color("faces = (diffuse = steel blue), edges = black");
  insertCube();
  ZC_Open_Segment("label");
  ZC_Insert_Text(0.5f, 1.2f, 0.5f, "cube");
  ZC_Close_Segment();
  ZC_Close_Segment();

  ZC_Open_Segment("?Style Library/highlight");
  ZC_Set_Color("faces = orange");
  ZC_Close_Segment();

  ZC_Open_Segment("?Picture");
  ZC_Open_Segment("scene");
  ZC_Insert_Distant_Light(1, 1, -1);
  ZC_Open_Segment("left");
  ZC_Include_Segment_By_Key(model);
  ZC_Close_Segment();
  ZC_Open_Segment("right");
  const float shift[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
  ZC_Append_Modelling_Matrix(shift);
  ZC_Include_Segment_By_Key(model);
  ZC_Style_Segment("?Style Library/highlight");
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Close_Segment();
}

// ---- the picture ---------------------------------------------------------------------------------
// Draws "?Picture" offscreen into a host window of 800 × 600 and writes it as a PNG file; returns the
// file's path, or "" when it could not be written.
std::string drawPicture() {
  static unsigned char window;  // any address names the host window
  ZCX_Register_Window(&window, 800, 600);
  char options[128];
  std::snprintf(options, sizeof options, "use window id = (default = %p)", static_cast<void*>(&window));
  ZC_QSet_Driver_Options("?Picture", options);
  ZC_Open_Segment("?Picture");
  ZC_Set_Color("windows = (r=0.85 g=0.9 b=1), window contrast = (r=0.35 g=0.4 b=0.55)");
  ZC_Set_Window_Pattern("Down");
  ZC_Set_Camera_By_Volume("perspective", -0.75f, 3.75f, -1.5f, 2.5f);
  ZC_Orbit_Camera(25, 20);
  // A dimmer second light from the upper left, so the cube's faces read apart.
  ZC_Open_Segment("fill light");
  ZC_Set_Color("lights = (r=0.4 g=0.4 b=0.45)");
  ZC_Insert_Distant_Light(-1, 0.6f, -0.2f);
  ZC_Close_Segment();
  ZC_Close_Segment();
  ZC_Update_One_Display("?Picture");
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zview_example.png";
  return ZCX_Write_Driver_Picture("?Picture", path.c_str()) ? path : std::string();
}

}  // namespace

int main() {
  ZC_UnDefine_Error_Handler(&ZC_Report_Error);
  ZC_Define_Error_Handler(&printReport);
  buildScene();

  ZC_KEY root = ZC_Create_Segment("/");
  long length = ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, nullptr, 0);
  std::vector<char> text(static_cast<size_t>(length) + 1);
  ZCX_Dump_Tree(root, ZCX_DUMP_ATTRIBUTES, text.data(), static_cast<long>(text.size()));
  std::fputs(text.data(), stdout);

  int shells = ZC_QShow_Existence("/...", "shells");
  int segments = 0;
  ZC_Begin_Segment_Search("/...");
  char path[100];
  while (ZC_Find_Segment(path)) ++segments;
  ZC_End_Segment_Search();
  std::printf("%d segments, %d shell(s)\n", segments, shells);

  const std::string picture = drawPicture();
  if (picture.empty()) return 1;
  std::printf("picture: %s\n", picture.c_str());
  return 0;
}
