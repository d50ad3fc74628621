// A library that carries the plug-in mark in its name but exports none of the entry points: the
// I/O manager must release it again.
extern "C" __attribute__((visibility("default"))) int zv_empty_plugin_marker() { return 1904; }
