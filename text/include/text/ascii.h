// Letter case as DOS has it, and as the host code compares names and
// keywords (environment names, "UNC", device names, a directory's entries):
// a-z against A-Z only; every other character, the code page's own letters
// included, is kept as it is. For narrow and wide characters alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvane::ascii {

template <typename Char>
constexpr Char upper(Char c) {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
constexpr bool equalIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The plain overloads take strings and literals as well.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) { return equalIgnoringCase<char>(a, b); }
constexpr bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return equalIgnoringCase<wchar_t>(a, b);
}

inline std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper(c);
    return result;
}

}  // namespace marvane::ascii
