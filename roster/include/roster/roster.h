// The users a login run offers: up to ten names in order.
#pragma once

#include <array>
#include <string>

namespace marvane {

struct Roster {
    static constexpr int capacity = 10;
    std::array<std::string, capacity> names;  // position k-1 is user number k
    int count = 0;                            // 0 to 10
};

}  // namespace marvane
