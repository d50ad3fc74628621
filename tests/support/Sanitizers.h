#pragma once
// Whether the tests run in the address-sanitized build: a test that limits the address space of a
// child process cannot, since the sanitizer's allocator reserves far more than the code under test.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ADDRESS_SANITIZER 1
#endif
#endif
