#pragma once
// POSIX stand-ins for the system's temporary-file calls.
#include <string>

namespace zv {
namespace detail {

// $TMPDIR when set and not empty, else "/tmp"; without a trailing '/'.
std::string TempDirectory();

// Creates a new empty file "<dir>/ZEL<six unique characters><suffix>" exclusively and gives back
// its open descriptor and path, or -1 with errno set.
int CreateUniqueFile(const std::string& suffix, std::string* path);

// The length of the path CreateUniqueFile would make for suffix.
size_t UniquePathLength(const std::string& suffix);

// UTF-8 from wide text (UTF-32) and back; false on text that is not valid.
bool WideToUtf8(const wchar_t* in, std::string* out);
bool Utf8ToWide(const std::string& in, std::wstring* out);

}  // namespace detail
}  // namespace zv
