// Reading option files of many small option sets, as a material index of many materials is: the time
// should grow with the file, not with its square.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GeneratedFile.h"
#include "foundation/vconf.h"

namespace {

// `sets` option sets of one option each, separated by empty lines (5 bytes a set).
std::string OptionSets(int sets) {
  const std::string path = zv_bench::TempPath("zv_vconf_bench_", std::to_string(sets) + ".txt");
  zv_bench::GeneratedFile out(path);
  for (int i = 0; i < sets; ++i) std::fputs("a=1\n\n", out.get());
  return path;
}

void BM_ReadOptionSets(benchmark::State& state) {
  const int sets = static_cast<int>(state.range(0));
  const std::string path = OptionSets(sets);
  for (auto _ : state) {
    vconf_t* vconf = vconf_create(std::malloc, std::free);
    vconf_set_mode(vconf, 1);
    vconf_read_file(vconf, path.c_str());
    if (vconf_option_set_count(vconf) != sets) state.SkipWithError("sets lost");
    vconf_delete(vconf);
  }
  std::remove(path.c_str());
  state.SetComplexityN(sets);
  state.SetItemsProcessed(state.iterations() * sets);
}
BENCHMARK(BM_ReadOptionSets)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
