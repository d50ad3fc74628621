/*
 * Creates uniquely named files in the temporary directory and converts between wide text and
 * UTF-8. The directory, a fixed prefix, six placeholder characters and the suffix form the path,
 * and UniquePathLength adds up the same parts without touching the disk. The two converters are
 * strict: they stop at the first invalid value and return false, leaving what was converted so far
 * in the output.
 */
#include "detail/ZTempFiles.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zv {
namespace detail {

namespace {
const char kPrefix[] = "/ZEL";
const char kUnique[] = "XXXXXX";
}  // namespace

std::string TempDirectory() {
    const char* env = getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir == "/") dir.clear();  // "/" + "/ZEL..." would double the slash
    return dir;
}

size_t UniquePathLength(const std::string& suffix) {
    // Each sizeof counts the terminating zero, hence the - 1. With "/tmp" and ".txt" the sum is 4
    // + 4 + 6 + 4 = 18.
    return TempDirectory().size() + (sizeof(kPrefix) - 1) + (sizeof(kUnique) - 1) + suffix.size();
}

int CreateUniqueFile(const std::string& suffix, std::string* path) {
    std::string pattern = TempDirectory() + kPrefix + kUnique + suffix;
    // mkostemps writes the chosen characters over the placeholders, so it needs a writable,
    // terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The suffix length tells the call where the placeholders end. O_CLOEXEC keeps the descriptor
    // from passing to programs started with exec.
    int fd = mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return -1;
    path->assign(buf.data());
    return fd;
}

bool WideToUtf8(const wchar_t* in, std::string* out) {
    out->clear();
    for (; *in; ++in) {
        auto c = static_cast<uint32_t>(*in);
        // Surrogates are not characters on their own, and UTF-8 has no valid form for them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // For example, 0x20AC becomes E2 82 AC.
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

bool Utf8ToWide(const std::string& in, std::wstring* out) {
    out->clear();
    size_t i = 0, n = in.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(in[i]);
        uint32_t c;
        int more;
        if (b < 0x80) {
            c = b, more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, more = 3;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the string: E2 82 alone has n = 2 and more =
        // 2, so 0 + 2 >= 2 refuses it.
        if (i + static_cast<size_t>(more) >= n && more > 0) return false;  // cut short
        for (int k = 1; k <= more; ++k) {
            auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        // The smallest value each length may carry, indexed by the count of continuation bytes. It
        // refuses overlong forms: C0 80 decodes to 0, below 0x80.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out->push_back(static_cast<wchar_t>(c));
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

}  // namespace detail
}  // namespace zv
