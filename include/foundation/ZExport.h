#pragma once
// Z_API marks what libzview.so exports; everything else is hidden, so hosts see only the interface
// and can still derive from the exported classes.
#define Z_API __attribute__((visibility("default")))
