#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rendering/ZMaterialLibrary.h"
#include "rendering/ZTK_Material.h"
#include "support/GraphicsTest.h"
#include "support/RecordingErrorHandler.h"
#include "support/TempDir.h"
#include "zelvar/zc.h"
#include "zelvar_stream/records.h"
#include "zelvar_stream/toolkit.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Tga(int w, int h, unsigned char value) {
  std::string t(18, '\0');
  t[2] = 3;
  t[12] = static_cast<char>(w), t[14] = static_cast<char>(h), t[16] = 8;
  return t + std::string(static_cast<size_t>(w * h), static_cast<char>(value));
}

// The bytes of the stream of a segment, written with the given postwalk handler.
std::string WriteModel(const char* path, BBaseOpcodeHandler* postwalk) {
  ZStreamFileToolkit tk;
  tk.SetPostwalkHandler(postwalk);
  ZC_Open_Segment(path);
  std::string out;
  std::vector<char> buffer(1000);
  TK_Status s;
  do {
    int used = 0;
    s = tk.GenerateBuffer(buffer.data(), static_cast<int>(buffer.size()), used);
    out.append(buffer.data(), static_cast<size_t>(used));
  } while (s == TK_Pending);
  ZC_Close_Segment();
  EXPECT_EQ(s, TK_Complete);
  return out;
}

TK_Status ReadModel(const char* path, const std::string& bytes, ZMaterialLibrary* lib) {
  ZStreamFileToolkit tk;
  tk.SetOpcodeHandler(TKE_Material, new ZTK_Material_Composite(lib));
  ZC_Open_Segment(path);
  const TK_Status s = ZTK_Read_Stream_Bytes(bytes.data(), bytes.size(), &tk);
  ZC_Close_Segment();
  return s;
}

class MaterialStreamTest : public zvtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    file("wood/index.dat", "CHANNEL: SHADER\nSOURCE: s.txt\nTWEAKABLES: k\n");
    file("wood/s.txt", "uniform float k = 0.5;\nvoid main() {}\n");
    file("bump/index.dat", "CHANNEL: TEXTURE1\nSOURCE: h.tga\nHEIGHTFIELD: 0.25\n");
    file("bump/h.tga", Tga(4, 4, 100));
    file("metal/steel/index.dat", "CHANNEL: SHADER\nSOURCE: s.txt\n");
    file("metal/steel/s.txt", "void main() {}");
  }
  void file(const std::string& rel, const std::string& text) { Write(dir.file(rel), text); }

  // A model whose parts use a clone of wood (tweaked) and the heightfield material.
  void buildModel(ZMaterialLibrary& lib) {
    char clone[64];
    ASSERT_TRUE(lib.CloneMaterial("wood", clone, sizeof clone));
    ASSERT_TRUE(lib.Tweak(clone, 0, 0.75f, 0, 0, 0));
    ZC_Open_Segment("/model/a");
    ASSERT_TRUE(lib.ApplyMaterial(clone));
    ZC_Close_Segment();
    ZC_Open_Segment("/model/b");
    ASSERT_TRUE(lib.ApplyMaterial("bump"));
    ZC_Close_Segment();
  }
  static bool hasSegment(const std::string& path) { return ZC_QShow_Existence(path.c_str(), "self") > 0; }
  static long imageIn(const std::string& segment, const char* name) {
    long found = -1;
    for (const auto& c : contents(segment.c_str(), "images")) {
      char format[4096];
      ZC_Show_Image_Format(c.second, format);
      if (std::string(format).find(name) != std::string::npos) found = c.second;
    }
    return found;
  }
  zvtest::TempDir dir;
};

}  // namespace

TEST_F(MaterialStreamTest, CompiledFilesAreNamedByTheMaterialAndRegisterByTheirComment) {
  ZMaterialLibrary lib;
  lib.RegisterMaterials(dir.path().c_str());
  ASSERT_TRUE(lib.Compile("metal/steel"));
  const std::string path = dir.file("metal.steel.zsf");
  ASSERT_TRUE(fs::exists(path));
  if (const char* keep = std::getenv("ZV_KEEP_COMPILED")) fs::copy_file(path, keep, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(lib.Compile("missing"));

  zvtest::TempDir other;
  fs::copy_file(path, other.file("metal.steel.zsf"));
  // A stream that does not begin with the comment registers nothing.
  ZC_Open_Segment("/plain");
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  ZStreamFileToolkit tk;
  ZC_Open_Segment("/plain");
  ASSERT_EQ(ZTK_Write_Stream_File(other.file("plain.zsf").c_str(), &tk), TK_Complete);
  ZC_Close_Segment();
  Write(other.file("junk.zsf"), "not a stream at all");
  ZMaterialLibrary fresh;
  EXPECT_TRUE(fresh.RegisterMaterials(other.path().c_str()));
  EXPECT_STREQ(fresh.GetMaterialList(nullptr, 0), "metal/steel;");
}

TEST_F(MaterialStreamTest, ModelRecordsRebuildClonesTweaksAndNormalMaps) {
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    ZC_Reset_System();
    std::string bytes;
    {
      ZMaterialLibrary lib;
      lib.RegisterMaterials(dir.path().c_str());
      lib.SetWriteFlags(flags);
      buildModel(lib);
      bytes = WriteModel("/model", new ZTK_Material_Composite(&lib));
      // A later save carries the tweak made since.
      ASSERT_TRUE(lib.Tweak("wood+1", 0, 0.875f, 0, 0, 0));
      bytes = WriteModel("/model", new ZTK_Material_Composite(&lib));
    }
    ZC_Reset_System();
    ZMaterialLibrary lib;
    lib.RegisterMaterials(dir.path().c_str());
    zvtest::RecordingErrorHandler errors;
    ASSERT_EQ(ReadModel("/model", bytes, &lib), TK_Complete);
    EXPECT_EQ(errors.count(2), 0u);
    const std::string container = lib.GetContainerSegment();
    ASSERT_TRUE(hasSegment(container + "/wood+1"));
    EXPECT_TRUE(lib.IsValidMaterial("wood+1"));
    float v = 0;
    ASSERT_TRUE(lib.GetTweakableDefaults("wood+1", 0, &v));
    EXPECT_FLOAT_EQ(v, 0.875f);
    ASSERT_TRUE(lib.GetTweakableDefaults("wood", 0, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_NE(imageIn(container + "/bump", "h_image"), -1);
  }
}

TEST_F(MaterialStreamTest, ModelWithoutMaterialsWritesNoMaterialData) {
  ZMaterialLibrary lib;
  lib.RegisterMaterials(dir.path().c_str());
  ZC_Open_Segment("/model/a");
  ZC_Insert_Line(0, 0, 0, 1, 1, 1);
  ZC_Close_Segment();
  BStreamFileToolkit tk;
  ZTK_Material_Composite composite(&lib);
  ZC_Open_Segment("/model");
  EXPECT_EQ(composite.Interpret(tk, ZC_Create_Segment("."), 0), TK_Normal);
  ZC_Close_Segment();
  EXPECT_TRUE(composite.m_blocks.empty());
}

namespace {

// One raw material record: name length and bytes as given, then flags and the rest.
std::string Record(uint32_t length, const std::string& name, uint32_t flags, const std::string& rest = "") {
  std::string r(1, '\x02');
  r.append(reinterpret_cast<const char*>(&length), 4);
  r += name;
  r.append(reinterpret_cast<const char*>(&flags), 4);
  return r + rest;
}

}  // namespace

TEST_F(MaterialStreamTest, HostileRecordsAreRefusedBeforeTheyOpenAnything) {
  // A material outside the root that a path escape would build.
  zvtest::TempDir outside;
  Write(outside.file("canary/index.dat"), "CHANNEL: SHADER\nSOURCE: s.txt\n");
  const std::string escape = fs::relative(outside.file("canary"), dir.path()).string();
  uint32_t hundredTweaks = 1;
  std::string tweak;
  tweak.append(reinterpret_cast<const char*>(&hundredTweaks), 4);
  const uint32_t two = 2;
  tweak.append(reinterpret_cast<const char*>(&two), 4);
  tweak += std::string("k\0", 2);
  tweak += static_cast<char>(100);
  const std::string cases[] = {
      Record(static_cast<uint32_t>(escape.size() + 1), escape + std::string(1, '\0'), 0),
      Record(15, std::string("../../outside\0", 14) + std::string(1, '\0'), 0),
      Record(25, std::string("/include library/model_0", 24) + std::string(1, '\0'), 0),
      Record(9, std::string("?Picture", 8) + std::string(1, '\0'), 0),
      Record(5000, std::string(5000, 'a'), 0),
      Record(0x7fffffff, "", 0),
      Record(0, "", 0),
      Record(5, std::string("wood\0", 5), ZTK_One_Material::Tweaks, tweak),
      Record(5, std::string("wo\0d\0", 5), 0),
  };
  ZMaterialLibrary lib;
  lib.RegisterMaterials(dir.path().c_str());
  for (const std::string& bytes : cases) {
    zvtest::RecordingErrorHandler errors;
    ASSERT_TRUE(lib.InitRead(TK_File_Format_Version));
    EXPECT_EQ(lib.ParseBuffer(bytes.data(), static_cast<int>(bytes.size())), TK_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.errors()[0].messages[0].find("invalid"), std::string::npos) << errors.errors()[0].messages[0];
  }
  EXPECT_FALSE(hasSegment(std::string(lib.GetContainerSegment()) + "/canary"));
  EXPECT_FALSE(hasSegment("/include library/model_0"));
}

TEST_F(MaterialStreamTest, TruncatedMaterialStreamsFailCleanly) {
  std::string bytes;
  {
    ZMaterialLibrary lib;
    lib.RegisterMaterials(dir.path().c_str());
    lib.SetWriteFlags(1);
    buildModel(lib);
    bytes = WriteModel("/model", new ZTK_Material_Composite(&lib));
  }
  for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
    ZC_Reset_System();
    ZMaterialLibrary lib;
    lib.RegisterMaterials(dir.path().c_str());
    zvtest::RecordingErrorHandler errors;
    EXPECT_NE(ReadModel("/model", bytes.substr(0, cut), &lib), TK_Complete) << cut;
  }
}
