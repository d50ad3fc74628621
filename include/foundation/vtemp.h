#pragma once
// Temporary files in the system's temporary directory ($TMPDIR, else /tmp).
#include <cstddef>
#include <cstdio>

#include "../foundation/ZExport.h"

// Room for a path of the system's maximum length, terminator included.
enum { VTEMP_NAME_MAX = 4096 };

// Makes and reserves a new unique name with the given extension ("zsf" and ".zsf" both give a name
// ending in ".zsf"; null gives ".tmp"): the empty file of that name is created exclusively, so no
// other process can take the name, and is left for the caller to fill or remove. No other file is
// left behind. name holds name_size characters; 1 on success, else 0 with name emptied and
// nothing created (the name would not fit, the extension holds a '/', or the directory refused).
Z_API int make_temp_file_name(char* name, const char* extension, size_t name_size = VTEMP_NAME_MAX);
// The same for wide names (the directory is read as UTF-8); name_size counts wchar_t.
Z_API int make_temp_file_name_w(wchar_t* name, const wchar_t* extension, size_t name_size = VTEMP_NAME_MAX);

// A new binary stream open for reading and writing whose file is gone once it is closed (it has no
// name in the directory even while open). Null on failure, with errno set.
Z_API FILE* open_temp_file();
