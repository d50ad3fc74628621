#include "foundation/vtemp.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "detail/ZTempFiles.h"
#include "zelvar/atomic_file.h"

namespace {

// "zsf" and ".zsf" alike give ".zsf"; null keeps ".tmp".
bool suffix_for(const char* extension, std::string* suffix) {
    if (!extension) {
        *suffix = ".tmp";
        return true;
    }
    if (std::strchr(extension, '/')) return false;  // the name must stay in the directory
    *suffix = extension[0] == '.' ? extension : std::string(".") + extension;
    return true;
}

// Reserves the name and closes the file: the caller reopens it by name.
bool reserve(const std::string& suffix, std::string* path) {
    int fd = zv::detail::CreateUniqueFile(suffix, path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace

int make_temp_file_name(char* name, const char* extension, size_t name_size) {
    if (!name || name_size == 0) return 0;
    name[0] = '\0';
    std::string suffix, path;
    if (!suffix_for(extension, &suffix)) return 0;
    if (zv::detail::UniquePathLength(suffix) + 1 > name_size) return 0;
    if (!reserve(suffix, &path)) return 0;
    std::memcpy(name, path.c_str(), path.size() + 1);
    return 1;
}

int make_temp_file_name_w(wchar_t* name, const wchar_t* extension, size_t name_size) {
    if (!name || name_size == 0) return 0;
    name[0] = L'\0';
    std::string narrow_ext;
    if (extension && !zv::detail::WideToUtf8(extension, &narrow_ext)) return 0;
    std::string suffix, path;
    if (!suffix_for(extension ? narrow_ext.c_str() : nullptr, &suffix)) return 0;
    // Check the wide length before anything is created.
    std::wstring wide;
    if (!zv::detail::Utf8ToWide(zv::detail::TempDirectory(), &wide)) return 0;
    std::wstring wide_suffix;
    zv::detail::Utf8ToWide(suffix, &wide_suffix);
    size_t fixed = zv::detail::UniquePathLength("") - zv::detail::TempDirectory().size();  // "/ZELXXXXXX"
    if (wide.size() + fixed + wide_suffix.size() + 1 > name_size) return 0;
    if (!reserve(suffix, &path) || !zv::detail::Utf8ToWide(path, &wide) || wide.size() + 1 > name_size) {
        if (!path.empty()) unlink(path.c_str());
        return 0;
    }
    std::wmemcpy(name, wide.c_str(), wide.size() + 1);
    return 1;
}

FILE* open_temp_file() {
    std::string path;
    int fd = zv::detail::CreateUniqueFile(".tmp", &path);
    if (fd < 0) return nullptr;
    unlink(path.c_str());  // gone from the directory at once; the data lives until the close
    // Through the platform's stream, so a scratch file stops at the file-size limit as a full disk
    // would, rather than let the limit's signal end the process.
    return zelvar::OpenScratchStream(fd);
}
