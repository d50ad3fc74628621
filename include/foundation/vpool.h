#pragma once
// The block pool: a process-wide cache of freed heap blocks in eight classes of 32 to 4096 bytes
// (32 blocks each) and a list of 32 large blocks kept largest first. Blocks are cached only while a
// VBlockPoolUser is alive; the first vpool_free after the last one has gone empties the pool. The
// pool serves one thread at a time.
#include <cstddef>

#include "../foundation/ZExport.h"

// A block of at least size bytes: from the pool when it holds one, else from malloc.
Z_API void* vpool_alloc(size_t size);
// Gives back a block obtained for size bytes (the size asked for, or any smaller one).
Z_API void vpool_free(void* block, size_t size);
// How many blocks the pool holds now, small and large.
Z_API int vpool_cached_block_count();
