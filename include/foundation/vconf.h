#pragma once
// vconf: small text files of options, one key and value per line, with comments ("#" or ";"),
// values in double quotes or apostrophes, and in mode 1 several option sets separated by empty lines.
//
// The record owns every value and every option set; keys are the hash tables' own copies. Reading
// adds to the options already held. Results: 1 for success, 0 for failure.
#include "../foundation/ZExport.h"
#include "../foundation/vhash.h"
#include "../foundation/vlist.h"

// One options record: the options read or set, with the allocator that holds them.
struct vconf_s {
  char* path;            // copy of the path of the last read, or null
  vhash_t* options;      // the current option set: key -> value
  vlist_t* option_sets;  // mode 1: every set read, in file order (null until needed)
  char delimiter;        // between key and value, "=" by default
  int mode;              // 0 one option set, 1 several separated by empty lines
  int current_set;       // index of the current set in option_sets
  vmalloc_t malloc;
  vfree_t free;
};
typedef vconf_s vconf_t;

Z_API vconf_t* vconf_create(vmalloc_t allocate, vfree_t free);
Z_API void vconf_delete(vconf_t* vconf);
// Removes every option of the current set.
Z_API void vconf_clear_options(vconf_t* vconf);
Z_API void vconf_set_delimiter(vconf_t* vconf, char delimiter);
// 0 (refused) unless the current mode is 0 or 1.
Z_API int vconf_set_mode(vconf_t* vconf, int mode);
Z_API int vconf_option_count(vconf_t* vconf);
Z_API int vconf_option_set_count(vconf_t* vconf);
// Mode 1: makes set n current, n clamped to the sets there are; 0 in mode 0 or when no set was read.
Z_API int vconf_choose_option_set(vconf_t* vconf, int n);
// The value in the current set, or null.
Z_API const char* vconf_get_option(vconf_t* vconf, const char* key);
Z_API void vconf_set_option(vconf_t* vconf, const char* key, const char* value);
Z_API const char* vconf_get_filename(vconf_t* vconf);
Z_API vhash_t* vconf_get_option_table(vconf_t* vconf);
// 0 when the file cannot be opened (the options stay as they were).
Z_API int vconf_read_file(vconf_t* vconf, const char* path);
// Every option as: key, blank, quoted value. 0 when the file cannot be created.
Z_API int vconf_write_file(vconf_t* vconf, const char* path);
