#pragma once
// A small deep scene as exporters write it, every node named by DEF, and its twin without names:
// two squares, three and four transforms deep. Read into a model as a host reads a file, the named
// one keeps its definitions in the model's hidden store and shows them through includes.
#include <memory>
#include <string>

#include "io/ZIOHandler.h"
#include "support/FileBytes.h"
#include "support/ModelTest.h"
#include "support/TempDir.h"

namespace zvtest {

inline std::string SmallDeepFile(bool named) {
  const auto def = [named](const std::string& name) { return named ? "DEF " + name + " " : std::string(); };
  const int depths[] = {3, 4};
  const char* const offsets[] = {"0", "2.5"};
  std::string out = "#VRML V2.0 utf8\n";
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    std::string node = def("S" + n) + "Shape { appearance " + def("A" + n) + "Appearance { material " + def("M" + n) +
                       "Material { diffuseColor 0.2 0.6 0.3 } } geometry IndexedFaceSet { coord " + def("C" + n) +
                       "Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 3 -1 ] } }";
    for (int d = depths[i] - 1; d >= 0; --d)
      node = def("T" + std::to_string(d) + "_" + n) + "Transform { translation " + (d == 0 ? offsets[i] : "0.1") +
             " 0 0 children [ " + node + " ] }";
    out += node + "\n";
  }
  return out;
}

// Each test reads the named file and its twin into a fresh model of its own.
class DeepTwinModelTest : public ModelTest {
 protected:
  void readDeep(bool named) {
    model = std::make_unique<ZBaseModel>();
    model->Init();
    const std::string path = dir.file(named ? "named.wrl" : "plain.wrl");
    writeFile(path, SmallDeepFile(named));
    ASSERT_EQ(InputOK, model->Read(path.c_str()));
  }
  TempDir dir;
};

}  // namespace zvtest
