#pragma once
// The address sanitizer's defaults for every fuzz target (ASAN_OPTIONS still wins). Its usual 256 MB
// quarantine is never filled in a short run, so every allocation of a run faults in fresh pages; 32 MB
// is still many inputs' worth of freed memory for use-after-free to land in.
#include <sanitizer/asan_interface.h>

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
