// A frame of the screen's events, written as the list of them.
#pragma once

#include "text/screen.h"

namespace marvane::testing {

template <typename... Events>
screen::Frame frameOf(const Events&... events) {
    screen::Frame frame;
    (frame.add(events), ...);
    return frame;
}

}  // namespace marvane::testing
