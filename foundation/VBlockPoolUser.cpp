/*
 * Takes object storage from the block pool through class-level new and delete, and reports each
 * construction, copy and destruction, so the pool can follow its users.
 */
#include "foundation/VBlockPoolUser.h"

#include <new>

#include "detail/ZBlockPool.h"
#include "foundation/vpool.h"

VBlockPoolUser::VBlockPoolUser() { zv::detail::BlockPoolUserCreated(); }
VBlockPoolUser::VBlockPoolUser(const VBlockPoolUser&) { zv::detail::BlockPoolUserCreated(); }
VBlockPoolUser::~VBlockPoolUser() { zv::detail::BlockPoolUserDestroyed(); }

void* VBlockPoolUser::operator new(size_t size) {
    void* block = vpool_alloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void VBlockPoolUser::operator delete(void* block, size_t size) { vpool_free(block, size); }
