// The environment block as the program keeps it: "NAME=value" entries in
// the host's order (a host whose names have no letter case gives them
// upper-cased).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::environment {

// The value of the first entry that begins exactly (letter case included)
// with `name` and "="; none when no entry does. An empty value is a value.
inline std::optional<std::string_view> valueIn(const std::vector<std::string>& block, std::string_view name) {
    for (const std::string& entry : block) {
        const std::string_view e(entry);
        if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
            return e.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace marvane::environment
