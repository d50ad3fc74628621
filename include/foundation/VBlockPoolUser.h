#pragma once
// VBlockPoolUser: the base of objects made and destroyed in great numbers: their storage comes from the block
// pool, and while any of them lives the pool keeps freed blocks for reuse.
#include <cstddef>

#include "../foundation/ZExport.h"

class Z_API VBlockPoolUser {
public:
    VBlockPoolUser();
    VBlockPoolUser(const VBlockPoolUser&);
    VBlockPoolUser& operator=(const VBlockPoolUser&) = default;
    virtual ~VBlockPoolUser();

    // The size passed to delete is the most derived object's, thanks to the virtual destructor.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
};
