// The program's code page 437 table against the host's own: Windows'
// converter with its glyph option gives the PC's pictures for the control
// bytes, so the two must agree wherever both have a glyph.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dos/cp437.h"

namespace marvane {
namespace {

TEST(Cp437Windows, TheProgramsTableAgreesWithTheHosts) {
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t unit = 0;
        ASSERT_EQ(MultiByteToWideChar(437, MB_USEGLYPHCHARS, &byte, 1, &unit, 1), 1);
        SCOPED_TRACE("byte " + std::to_string(b));
        EXPECT_EQ(cp437::glyph(static_cast<std::uint8_t>(b)), static_cast<char32_t>(unit));
        // And back: the glyph is that byte again.
        EXPECT_EQ(cp437::fromUnicode(static_cast<char32_t>(unit)), static_cast<std::uint8_t>(b));
    }
}

}  // namespace
}  // namespace marvane
