// Materials: a material whose four 1024 x 1024 textures travel inside a model's stream beside the
// same segments written and read as a plain stream, and registration of a large material tree beside
// a bare directory walk of it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "rendering/ZMaterialLibrary.h"
#include "rendering/ZTK_Material.h"
#include "zelvar/zc.h"
#include "zelvar_stream/toolkit.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An uncompressed 24-bit TGA, rows top-down, of a gradient (so no two textures are alike).
std::string Tga(int size, int seed) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = static_cast<char>(size & 0xff), t[13] = static_cast<char>(size >> 8);
  t[14] = static_cast<char>(size & 0xff), t[15] = static_cast<char>(size >> 8);
  t[16] = 24, t[17] = 0x20;
  t.reserve(t.size() + size_t(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      t += static_cast<char>(x + seed);
      t += static_cast<char>(y * seed);
      t += static_cast<char>(x ^ y);
    }
  return t;
}

struct TempTree {
  fs::path root = fs::temp_directory_path() / ("zv_material_bench_" + std::to_string(getpid()));
  TempTree() { fs::create_directories(root); }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The stream of the open segment's tree, written with the given postwalk handler (or none).
std::string WriteStream(const char* path, BBaseOpcodeHandler* postwalk) {
  ZStreamFileToolkit tk;
  if (postwalk) tk.SetPostwalkHandler(postwalk);
  ZC_Open_Segment(path);
  std::string out;
  std::vector<char> buffer(1 << 16);
  TK_Status s;
  do {
    int used = 0;
    s = tk.GenerateBuffer(buffer.data(), static_cast<int>(buffer.size()), used);
    out.append(buffer.data(), static_cast<size_t>(used));
  } while (s == TK_Pending);
  ZC_Close_Segment();
  return out;
}

TK_Status ReadStream(const char* path, const std::string& bytes, ZMaterialLibrary* lib) {
  ZStreamFileToolkit tk;
  if (lib) tk.SetOpcodeHandler(TKE_Material, new ZTK_Material_Composite(lib));
  ZC_Open_Segment(path);
  const TK_Status s = ZTK_Read_Stream_Bytes(bytes.data(), bytes.size(), &tk);
  ZC_Close_Segment();
  return s;
}

// A tree of one material with four textures; a model segment of a few lines uses it.
struct TexturedModel {
  TempTree tree;
  TexturedModel() {
    std::string index;
    for (int k = 1; k <= 4; ++k) {
      index += "CHANNEL: TEXTURE" + std::to_string(k) + "\nSOURCE: t" + std::to_string(k) + ".tga\n\n";
      WriteFile(tree.root / "stone" / ("t" + std::to_string(k) + ".tga"), Tga(1024, k));
    }
    WriteFile(tree.root / "stone/index.dat", index);
  }
  // A new scene and library, the model built and the material applied.
  std::unique_ptr<ZMaterialLibrary> Fresh(ZMaterialLibrary::Write_Flags flags) const {
    ZC_Reset_System();
    auto lib = std::make_unique<ZMaterialLibrary>();
    lib->RegisterMaterials(tree.root.string().c_str());
    lib->SetWriteFlags(flags);
    ZC_Open_Segment("/model/part");
    for (int k = 0; k < 16; ++k) ZC_Insert_Line(0, 0, float(k), 1, 1, float(k));
    lib->ApplyMaterial("stone");
    ZC_Close_Segment();
    return lib;
  }
};

// The model saved with its material embedded (compiled again each time, as a fresh library would) and
// read back, the material rebuilt from the stream.
void BM_EmbeddedMaterialRoundTrip(benchmark::State& state) {
  TexturedModel fixture;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<ZMaterialLibrary> lib = fixture.Fresh(ZMaterialLibrary::Write_Embed_Data);
    state.ResumeTiming();
    const std::string stream = WriteStream("/model", new ZTK_Material_Composite(lib.get()));
    ZC_Delete_Segment("/model");
    if (ReadStream("/model", stream, lib.get()) != TK_Complete) state.SkipWithError("read failed");
    bytes = stream.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EmbeddedMaterialRoundTrip)->Unit(benchmark::kMillisecond);

// The same segments, the model and the built material, written and read as plain streams.
void BM_PlainStreamRoundTrip(benchmark::State& state) {
  TexturedModel fixture;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<ZMaterialLibrary> lib = fixture.Fresh(0);
    const std::string material = std::string(lib->GetContainerSegment()) + "/stone";
    state.ResumeTiming();
    const std::string model = WriteStream("/model", nullptr);
    const std::string built = WriteStream(material.c_str(), nullptr);
    ZC_Delete_Segment("/model");
    ZC_Flush_Contents(material.c_str(), "everything");
    if (ReadStream("/model", model, nullptr) != TK_Complete || ReadStream(material.c_str(), built, nullptr) != TK_Complete)
      state.SkipWithError("read failed");
    bytes = model.size() + built.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PlainStreamRoundTrip)->Unit(benchmark::kMillisecond);

// 10,000 material folders, 100 groups of 100.
struct MaterialTree {
  TempTree tree;
  MaterialTree() {
    for (int g = 0; g < 100; ++g)
      for (int m = 0; m < 100; ++m) {
        const fs::path dir = tree.root / ("g" + std::to_string(g)) / ("m" + std::to_string(m));
        fs::create_directories(dir);
        std::ofstream(dir / "index.dat");
      }
  }
};

void BM_RegisterMaterials10k(benchmark::State& state) {
  static MaterialTree fixture;
  for (auto _ : state) {
    ZMaterialLibrary lib;
    if (!lib.RegisterMaterials(fixture.tree.root.string().c_str())) state.SkipWithError("nothing registered");
    benchmark::DoNotOptimize(lib.GetMaterialList(nullptr, 0));
  }
}
BENCHMARK(BM_RegisterMaterials10k)->Unit(benchmark::kMillisecond);

// The floor: a recursive walk that finds the same index files.
void BM_FilesystemWalk10k(benchmark::State& state) {
  static MaterialTree fixture;
  for (auto _ : state) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(fixture.tree.root))
      if (e.path().filename() == "index.dat") found.push_back(fs::relative(e.path().parent_path(), fixture.tree.root).string());
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_FilesystemWalk10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
