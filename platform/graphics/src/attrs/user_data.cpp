/*
 * Stores an item's user options as a list of name and value pairs in the order first set, and
 * converts text between UTF-8 and UTF-16. Setting, unsetting and finding all go through the same
 * linear, case-blind search of that list, and showing it writes the pairs back as one text. An
 * item gets its user data only when it is first asked for. The converters share no state with the
 * options and replace bad input rather than fail.
 */
#include "attrs/user_data.h"

#include <algorithm>

#include "core/item.h"

namespace zelvar {

bool UserData::SetOptions(std::string_view text, OptionError* err) {
  std::vector<std::pair<std::string, std::string>> items;
  if (!SplitRawItems(text, items, err)) return false;
  // A name holding all three quote kinds could not be shown again as a text that sets it.
  for (const auto& item : items) {
    const std::string& n = item.first;
    if (n.find('\'') != std::string::npos && n.find('"') != std::string::npos && n.find('`') != std::string::npos) {
      if (err) {
        err->category = kCategoryOptionText;
        err->severity = kSeverityWarning;
        err->message = "user option name holds every kind of quote: " + n;
      }
      return false;
    }
  }
  // Runs only after every name has passed, so a refusal leaves the list as it was. With
  // "a=1,b=2,A=3" the third pair finds the first, giving a=3, b=2 in the spelling stored first.
  for (auto& item : items) {
    auto pos = std::find_if(options.begin(), options.end(),
                            [&](const auto& o) { return EqualsIgnoreCase(o.first, item.first); });
    if (pos != options.end()) pos->second = std::move(item.second);
    else options.push_back(std::move(item));
  }
  return true;
}

bool UserData::UnsetOneOption(std::string_view name) {
  std::string n = Trim(name);
  auto pos = std::find_if(options.begin(), options.end(), [&](const auto& o) { return EqualsIgnoreCase(o.first, n); });
  if (pos == options.end()) return false;
  options.erase(pos);
  return true;
}

// Null means no such option; an option without a value gives a pointer to an empty string. The
// pointer goes into the list, so it holds only until the list changes.
const std::string* UserData::FindOption(std::string_view name) const {
  std::string n = Trim(name);
  for (const auto& o : options)
    if (EqualsIgnoreCase(o.first, n)) return &o.second;
  return nullptr;
}

std::string UserData::ShowOptionList(const std::vector<std::pair<std::string, std::string>>& list) {
  std::string out;
  for (const auto& [name, value] : list) {
    if (!out.empty()) out += ',';
    // odd names in quotes, one that the name itself does not hold
    out += QuotedName(name);
    if (!value.empty()) out += "=" + value;
  }
  return out;
}

std::string UserData::ShowOptions() const { return ShowOptionList(options); }

UserData& EnsureUserData(Item& item) {
  if (!item.user) item.user = UserDataPtr(new UserData);
  return *item.user;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Stays U+FFFD unless the whole sequence passes. A failed one consumes a single byte, so the
    // next is read afresh: C3 28 gives U+FFFD, then "(".
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
    } else if ((c >> 4) == 0xE) {
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        // Keeps the lead byte's payload bits: mask 1F, 0F or 07 for length 2, 3 or 4.
        char32_t v = c & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(s[i + k]);
          if ((cc & 0xC0) != 0x80) ok = false;
          v = (v << 6) | (cc & 0x3F);
        }
        // Smallest value each length may carry, by length; it refuses overlong forms such as C0
        // 80, which decodes to 0.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
        else len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves F600, which splits into D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half is used up too; without this step it would come out again as U+FFFD.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The bound is tested before each read, so a text with no terminator yields max; null yields 0.
size_t Utf16Length(const unsigned short* s, size_t max) {
  size_t n = 0;
  if (!s) return 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace zelvar
