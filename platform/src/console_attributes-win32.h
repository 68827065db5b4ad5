// The screen's colours as the console API's character attributes, which
// are the DOS attribute byte: the foreground in the low nibble (blue 1,
// green 2, red 4, intensity 8), the background in the high one, blink as
// bit 7. The terminal's own colours are grey on black, 0x07.
#pragma once

#include <cstdint>

#include "text/screen.h"

namespace marvane::host::win32 {

constexpr std::uint16_t attributeFor(const screen::Colours& c) {
    if (c.terminalOwn) return 0x07;
    const int blink = c.foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint16_t>(blink | (c.background & 7) << 4 | (c.foreground & 15));
}

}  // namespace marvane::host::win32
