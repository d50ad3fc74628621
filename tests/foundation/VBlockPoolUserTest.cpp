/*
 * Checks a block pool that keeps freed blocks for reuse while at least one VBlockPoolUser object
 * is alive. The tests watch it through the cached block count and through the addresses that later
 * allocations return. Cached blocks outlast the last user, so the fixture drains the pool before
 * and after each test. Draining needs a moment without live users, so the tests hold their users
 * as locals or delete them before the end.
 */
#include "foundation/VBlockPoolUser.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/vpool.h"

namespace {

// With no pool user alive, one free empties the whole pool.
void DrainPool() { vpool_free(vpool_alloc(32), 32); }

// Inherits the allocation of its base, so new and delete of this larger type go through the pool
// too.
struct User : VBlockPoolUser {
    char payload[40];
};

class BlockPool : public ::testing::Test {
protected:
    void SetUp() override { DrainPool(); }
    void TearDown() override { DrainPool(); }
};

}  // namespace

TEST_F(BlockPool, SmallBlockComesBackToItsClass) {
    VBlockPoolUser user;
    void* block = vpool_alloc(33);  // a 64-byte block
    // Writes the last byte of the rounded-up block, well beyond the 33 bytes asked for.
    static_cast<char*>(block)[63] = 1;
    vpool_free(block, 33);
    EXPECT_EQ(vpool_cached_block_count(), 1);
    // A request for 60 bytes falls in the same 64-byte class as 33, so the cached block is handed
    // out again.
    EXPECT_EQ(vpool_alloc(60), block);
    EXPECT_EQ(vpool_cached_block_count(), 0);
    vpool_free(block, 60);
}

TEST_F(BlockPool, NothingIsCachedWithoutLiveUsers) {
    vpool_free(vpool_alloc(100), 100);
    vpool_free(vpool_alloc(9000), 9000);
    EXPECT_EQ(vpool_cached_block_count(), 0);

    {
        VBlockPoolUser user;
        vpool_free(vpool_alloc(100), 100);
        EXPECT_EQ(vpool_cached_block_count(), 1);
    }
    EXPECT_EQ(vpool_cached_block_count(), 1);  // emptied by the next free, not by the last user
    vpool_free(vpool_alloc(5000), 5000);
    EXPECT_EQ(vpool_cached_block_count(), 0);
}

TEST_F(BlockPool, EachClassKeepsAtMost32Blocks) {
    VBlockPoolUser user;
    std::vector<void*> blocks;
    // The blocks are held together so that 33 frees reach the class in a row; freeing each at once
    // would reuse a single block.
    for (int i = 0; i < 33; ++i) blocks.push_back(vpool_alloc(100));
    for (void* b : blocks) vpool_free(b, 100);
    EXPECT_EQ(vpool_cached_block_count(), 32);
}

TEST_F(BlockPool, LargeBlocksAreReusedLargestFirst) {
    VBlockPoolUser user;
    void* b5000 = vpool_alloc(5000);
    void* b8000 = vpool_alloc(8000);
    void* b6500 = vpool_alloc(6500);
    vpool_free(b5000, 5000);
    vpool_free(b8000, 8000);
    vpool_free(b6500, 6500);
    EXPECT_EQ(vpool_alloc(6000), b8000);
    EXPECT_EQ(vpool_alloc(6000), b6500);
    void* fresh = vpool_alloc(6000);  // the 5000-byte block is too small
    EXPECT_NE(fresh, b5000);
    EXPECT_EQ(vpool_alloc(4100), b5000);
    for (void* b : {b5000, b6500, b8000, fresh}) vpool_free(b, 4100);
}

TEST_F(BlockPool, UsersLiveInPoolBlocks) {
    User* keep = new User;  // keeps the pool filling
    User* a = new User;
    void* where = a;
    delete a;
    // While keep lives, deleting a leaves its block cached, and the next User of the same size
    // gets it.
    User* b = new User;
    EXPECT_EQ(static_cast<void*>(b), where);
    delete b;
    delete keep;
    DrainPool();
    EXPECT_EQ(vpool_cached_block_count(), 0);
}
