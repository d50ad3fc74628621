#pragma once
// The live-user count of the block pool, kept beside the pool's caches.
namespace zv {
namespace detail {
void BlockPoolUserCreated();
void BlockPoolUserDestroyed();
int BlockPoolUserCount();
}  // namespace detail
}  // namespace zv
