// Letter case as DOS has it: a-z upper-cased, every other byte (the code
// page's own letters included) kept as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvane::ascii {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper(c);
    return result;
}

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace marvane::ascii
