#pragma once
// The library's version, for hosts that build against more than one release. CMake checks at
// configure time that these agree with the project's version.
#define ZVIEW_VERSION_MAJOR 0
#define ZVIEW_VERSION_MINOR 1
#define ZVIEW_VERSION_PATCH 0
#define ZVIEW_VERSION_STRING "0.1.0"
// One number that compares in release order: 10203 for 1.2.3.
#define ZVIEW_VERSION (ZVIEW_VERSION_MAJOR * 10000 + ZVIEW_VERSION_MINOR * 100 + ZVIEW_VERSION_PATCH)
