// The foundation's hash table and list sort beside the standard library on the same data:
// 10,000,000 pointer keys inserted and looked up, 1,000,000 list items sorted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "foundation/vhash.h"
#include "foundation/vlist.h"

namespace {

const size_t kKeys = 10000000;
const int kItems = 1000000;

// Keys shaped like heap addresses of 48-byte objects, in random order.
const std::vector<uintptr_t>& Keys() {
    // Built once, on the first call, and shared by all four hash benchmarks. Each calls this
    // before its timed loop, so generating and shuffling the keys is not measured.
    static std::vector<uintptr_t> keys = [] {
        std::vector<uintptr_t> k(kKeys);
        // Key 0 is 0x7f3a00000000, key 1 is 0x7f3a00000030: all are distinct, nonzero and
        // multiples of 16, so their low four bits carry nothing for a hash to use. The constant
        // needs a 64-bit uintptr_t.
        for (size_t i = 0; i < kKeys; ++i) k[i] = 0x7f3a00000000ull + i * 48;
        std::shuffle(k.begin(), k.end(), std::mt19937_64(1));
        return k;
    }();
    return keys;
}

// The same keys in another random order, so that neither container meets them as it stored them.
const std::vector<uintptr_t>& LookupOrder() {
    static std::vector<uintptr_t> order = [] {
        // Shuffles a copy, since the insert order must stay as it is for the other benchmarks.
        // Being a permutation of the same keys, every lookup hits.
        std::vector<uintptr_t> k = Keys();
        std::shuffle(k.begin(), k.end(), std::mt19937_64(2));
        return k;
    }();
    return order;
}

void BM_VhashInsert(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        // A new table for each iteration, created on the clock, so any growth while filling
        // counts, as it does for the map, which reserves nothing.
        vhash_t* t = vhash_create(1, malloc, free);
        for (uintptr_t k : keys) vhash_insert_item(t, k, reinterpret_cast<void*>(k));
        benchmark::DoNotOptimize(t);
        state.PauseTiming();
        vhash_delete(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        // On the heap so that the delete can sit in the paused stretch; a local map would be
        // destroyed at the end of the loop body, with the timer running again.
        auto* m = new std::unordered_map<uintptr_t, void*>;
        for (uintptr_t k : keys) m->emplace(k, reinterpret_cast<void*>(k));
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_VhashLookup(benchmark::State& state) {
    const auto& keys = Keys();
    vhash_t* t = vhash_create(1, malloc, free);
    for (uintptr_t k : keys) vhash_insert_item(t, k, reinterpret_cast<void*>(k));
    const std::vector<uintptr_t>& order = LookupOrder();
    for (auto _ : state) {
        // Summing the values found and handing the sum to DoNotOptimize keeps the lookups from
        // being removed as unused. The total passes 64 bits and wraps, which is harmless for an
        // unsigned type.
        uintptr_t sum = 0;
        for (uintptr_t k : order) sum += reinterpret_cast<uintptr_t>(vhash_lookup(t, k));
        benchmark::DoNotOptimize(sum);
    }
    vhash_delete(t);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    const auto& keys = Keys();
    std::unordered_map<uintptr_t, void*> m;
    for (uintptr_t k : keys) m.emplace(k, reinterpret_cast<void*>(k));
    const std::vector<uintptr_t>& order = LookupOrder();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uintptr_t k : order) {
            auto it = m.find(k);
            sum += it == m.end() ? 0 : reinterpret_cast<uintptr_t>(it->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
}

std::vector<void*> SortItems() {
    std::vector<void*> items(kItems);
    std::mt19937 rng(2);
    // Numbers from 0 to 99,999,999 stored in the pointers themselves and never dereferenced. A
    // million draws give roughly 5,000 repeats, so the sorts also meet equal items.
    for (auto& p : items) p = reinterpret_cast<void*>(static_cast<intptr_t>(rng() % 100000000));
    return items;
}

int CompareItems(void* a, void* b, void*) {
    auto x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
    // Compares instead of subtracting, as a pointer-sized difference might not fit the int result.
    return x < y ? -1 : x > y ? 1 : 0;
}

void BM_VlistSort(benchmark::State& state) {
    const std::vector<void*> items = SortItems();
    vlist_t* list = vlist_create(malloc, free);
    for (void* p : items) vlist_add_last(list, p);
    for (auto _ : state) {
        state.PauseTiming();
        size_t i = 0;
        // Restores the unsorted order, or later iterations would sort a sorted list. The list
        // holds one node per item, so i stays in range.
        for (vlist_node_s* n = list->first; n; n = n->next) n->item = items[i++];
        state.ResumeTiming();
        vlist_sort(list, CompareItems, nullptr);
    }
    vlist_delete(list);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

void BM_StdSort(benchmark::State& state) {
    const std::vector<void*> items = SortItems();
    std::vector<void*> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = items;
        state.ResumeTiming();
        // The test against 0 turns the three-way result into the strict "less" std::sort requires;
        // used directly, both -1 and 1 would count as true.
        std::sort(work.begin(), work.end(), [](void* a, void* b) { return CompareItems(a, b, nullptr) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

// std::sort calling the comparison through a pointer it cannot inline, as vlist_sort must.
void BM_StdSortIndirect(benchmark::State& state) {
    const std::vector<void*> items = SortItems();
    std::vector<void*> work;
    vlist_compare_t compare = CompareItems;
    // Makes the pointer's value opaque to the compiler, which could otherwise see that it is
    // CompareItems and inline it. It must come before the lambda copies the pointer.
    benchmark::DoNotOptimize(compare);
    for (auto _ : state) {
        state.PauseTiming();
        work = items;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), [compare](void* a, void* b) { return compare(a, b, nullptr) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

}  // namespace

// Fixed counts replace the library's own search for an iteration count, so both sides of a
// comparison do equal work: 3 × 10,000,000 keys here, 10 × 1,000,000 items for the sorts.
BENCHMARK(BM_VhashInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VhashLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VlistSort)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StdSortIndirect)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
