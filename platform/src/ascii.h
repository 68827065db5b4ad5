// Letter case for the names and keywords the host code compares or folds
// (environment names, "UNC", device names, a directory's entries): a-z
// against A-Z only; every other character is kept as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace marvane::host::ascii {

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

}  // namespace marvane::host::ascii
