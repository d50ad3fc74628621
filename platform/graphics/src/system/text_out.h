#pragma once
// Text results of the C calls. The calls take no capacity (callers pass 4096-byte buffers or ask for
// a length first), so a text is written whole when it fits in kTextCapacity, else cut and reported.

#include <cstddef>
#include <string_view>

namespace zelvar {

constexpr size_t kTextCapacity = 4096;

// Copies text with its terminator into out (ignored when out is null).
void writeText(char* out, std::string_view text, const char* routine,
               size_t capacity = kTextCapacity);

}  // namespace zelvar
