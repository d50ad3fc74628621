#pragma once
// Scene files as exporters write them, every node named by DEF, beside their twins without the names:
// the same nodes, the same picture.
//   flat       n `DEF Tn Transform { … children [ DEF Sn Shape { … Box } ] }` (VRML)
//   deep       n face sets under DEF'd Transforms 3 to 5 deep, with DEF'd Appearance, Material and
//              Coordinate (VRML)
//   inventor   n `DEF Tn Separator { Translation … DEF Mn Material … DEF Cn Cube }`
//   face sets  n `Separator { Coordinate3 … DEF Fn IndexedFaceSet … }` (Inventor)
#include <cstdio>
#include <string>

#include "GeneratedFile.h"

namespace zv_bench {

enum class NamedKind { kFlat, kDeep, kInventor, kFaceSets };

// The file of n shapes (named or its twin), written once into $TMPDIR and kept for later runs.
inline std::string NamedFile(NamedKind kind, int n, bool named) {
  const char* const kinds[] = {"flat", "deep", "inventor", "facesets"};
  const bool vrml = kind == NamedKind::kFlat || kind == NamedKind::kDeep;
  const std::string path = TempPath("zv_named_", std::string(kinds[int(kind)]) + std::to_string(n) +
                                                     (named ? "_named" : "_plain") + (vrml ? ".wrl" : ".iv"));
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  GeneratedFile out(path);
  std::FILE* f = out.get();
  std::fputs(vrml ? "#VRML V2.0 utf8\n" : "#Inventor V2.1 ascii\n\n", f);
  for (int i = 0; i < n; ++i) {
    const double x = (i % 200) * 2.5, y = (i / 200) * 2.5;
    // "DEF <prefix><i> " for the named file, nothing for its twin.
    auto def = [&](const std::string& prefix) {
      return named ? "DEF " + prefix + std::to_string(i) + " " : std::string();
    };
    switch (kind) {
      case NamedKind::kFlat:
        std::fprintf(
            f,
            "%sTransform { translation %g %g 0 children [ %sShape { appearance Appearance { material "
            "Material { diffuseColor 0.8 0.2 0.2 } } geometry Box { size 1 1 1 } } ] }\n",
            def("T").c_str(), x, y, def("S").c_str());
        break;
      case NamedKind::kDeep: {
        const int depth = 3 + i % 3;
        for (int l = 0; l < depth; ++l)
          std::fprintf(f, "%sTransform { translation %g %g 0 children [ ",
                       def("T" + std::to_string(l) + "_").c_str(), l == 0 ? x : 0.1, l == 0 ? y : 0.0);
        std::fprintf(f,
                     "%sShape { appearance %sAppearance { material %sMaterial { diffuseColor 0.2 0.6 0.3 } } "
                     "geometry IndexedFaceSet { coord %sCoordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } "
                     "coordIndex [ 0 1 2 3 -1 ] } }",
                     def("S").c_str(), def("A").c_str(), def("M").c_str(), def("C").c_str());
        for (int l = 0; l < depth; ++l) std::fputs(" ] }", f);
        std::fputc('\n', f);
        break;
      }
      case NamedKind::kInventor:
        std::fprintf(
            f,
            "%sSeparator { Translation { translation %g %g 0 } %sMaterial { diffuseColor 0.8 0.2 0.2 } "
            "%sCube { } }\n",
            def("T").c_str(), x, y, def("M").c_str(), def("C").c_str());
        break;
      case NamedKind::kFaceSets:
        std::fprintf(
            f,
            "Separator { Coordinate3 { point [ %g %g 0, %g %g 0, %g %g 0, %g %g 0, %g %g 0, %g %g 0 ] } "
            "%sIndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1, 4, 5, 3, -1 ] } }\n",
            x, y, x + 1, y, x, y + 1, x + 1, y + 1, x + 2, y, x + 2, y + 1, def("F").c_str());
        break;
    }
  }
  out.Close();
  return path;
}

}  // namespace zv_bench
