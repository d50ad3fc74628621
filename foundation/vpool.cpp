/*
 * Caches freed memory blocks for reuse, with the caller supplying the size at both allocation and
 * release. Requests up to 4096 bytes are rounded to one of eight power-of-two classes, each with
 * its own stack; larger blocks share one list sorted by size. Blocks are kept only while the user
 * count is above zero at the time of a free.
 */
#include "foundation/vpool.h"

#include <cstdlib>

#include "detail/ZBlockPool.h"

namespace {

const int kClasses = 8;
const int kPerClass = 32;
const int kLarge = 32;
const size_t kLargestSmall = 4096;

struct LargeBlock {
    void* block;
    size_t size;
};

// Process-wide, one thread at a time (as the pool's users are).
int g_top[kClasses] = {-1, -1, -1, -1, -1, -1, -1, -1};
// Each class is a stack whose newest block sits at g_top, with -1 for empty.
void* g_cache[kClasses][kPerClass];
int g_large_top = -1;
LargeBlock g_large[kLarge];
int g_users = 0;

// Class c holds blocks of 32 << c bytes: 0 to 32 give class 0, 100 gives class 2 (128 bytes) and
// 4096 gives class 7.
int class_of(size_t size) {
    int c = 0;
    for (size_t s = 32; s < size; s <<= 1) ++c;
    return c;
}

void empty_pool() {
    for (int c = 0; c < kClasses; ++c) {
        for (int i = 0; i <= g_top[c]; ++i) std::free(g_cache[c][i]);
        g_top[c] = -1;
    }
    for (int i = 0; i <= g_large_top; ++i) std::free(g_large[i].block);
    g_large_top = -1;
}

}  // namespace

void* vpool_alloc(size_t size) {
    if (size <= kLargestSmall) {
        int c = class_of(size);
        if (g_top[c] >= 0) return g_cache[c][g_top[c]--];
        return std::malloc(size_t(32) << c);
    }
    // The largest block is in front, so if it is too small, none fits.
    for (int i = 0; i <= g_large_top; ++i) {
        if (g_large[i].size >= size) {
            void* block = g_large[i].block;
            for (int k = i; k < g_large_top; ++k) g_large[k] = g_large[k + 1];
            --g_large_top;
            return block;
        }
    }
    return std::malloc(size);
}

// The size must fall in the class used for the allocation, or the block would later be handed out
// for requests it cannot hold.
void vpool_free(void* block, size_t size) {
    if (!block) return;
    if (size <= kLargestSmall) {
        int c = class_of(size);
        if (g_top[c] < kPerClass - 1)
            g_cache[c][++g_top[c]] = block;
        else
            std::free(block);
    } else {
        // Insert before the first smaller block so that the list stays largest first; a full list
        // drops its smallest block.
        int at = 0;
        while (at <= g_large_top && g_large[at].size >= size) ++at;
        if (g_large_top == kLarge - 1) {
            // All 32 kept blocks are at least this large, so the new one is the smallest and is
            // dropped.
            if (at == kLarge) {
                std::free(block);
                block = nullptr;
            } else {
                std::free(g_large[g_large_top].block);
                --g_large_top;
            }
        }
        if (block) {
            for (int k = g_large_top; k >= at; --k) g_large[k + 1] = g_large[k];
            g_large[at] = LargeBlock{block, size};
            ++g_large_top;
        }
    }
    // Without users nothing stays cached, including the block just returned.
    if (g_users == 0) empty_pool();
}

int vpool_cached_block_count() {
    int n = g_large_top + 1;
    for (int c = 0; c < kClasses; ++c) n += g_top[c] + 1;
    return n;
}

namespace zv {
namespace detail {
void BlockPoolUserCreated() { ++g_users; }
void BlockPoolUserDestroyed() { --g_users; }
int BlockPoolUserCount() { return g_users; }
}  // namespace detail
}  // namespace zv
