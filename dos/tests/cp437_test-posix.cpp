// The code page 437 glyph table.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "dos/cp437.h"

namespace marvane {
namespace {

// The pictures of bytes 0-31 and 127 as the PC's character ROM draws them;
// the host's converters map these bytes to control codes, so they are pinned
// here.
TEST(Cp437, ControlBytesHaveThePcPictures) {
    // The position in the string is the byte value, so the leading blank is the picture of byte 0
    // and the left arrow at index 27 that of byte 27. Inserting or dropping a character shifts all
    // later ones.
    const std::u32string low = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    // A fatal check, because the loop indexes the string up to 31.
    ASSERT_EQ(low.size(), 32u);
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cp437::glyph(static_cast<std::uint8_t>(b)), low[static_cast<std::size_t>(b)]);
    }
    EXPECT_EQ(cp437::glyph(127), U'⌂');
    EXPECT_EQ(cp437::glyph(27), U'\u2190');
    EXPECT_EQ(cp437::glyph(254), U'\u25A0');
    // Stops before 127, whose picture is the house checked above and not its own code.
    for (int b = 32; b < 127; ++b) EXPECT_EQ(cp437::glyph(static_cast<std::uint8_t>(b)), char32_t(b));
}

TEST(Cp437, UpperHalfAgreesWithTheHostsConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    // Must come before the first conversion, since iconv cannot use a failed descriptor.
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter on this host";
    for (int b = 128; b < 256; ++b) {
        SCOPED_TRACE(b);
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        // iconv moves the pointers and lowers the counts, so they are set afresh for each byte.
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
        // Puts the low byte first: 0x89 gives EB 00 00 00, hence U+00EB.
        const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
        EXPECT_EQ(cp437::glyph(static_cast<std::uint8_t>(b)), expected);
    }
    iconv_close(cd);
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
    // Byte 0 shares the blank's glyph: a typed blank is 32.
    EXPECT_EQ(cp437::fromUnicode(U' '), 32);
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(cp437::fromUnicode(cp437::glyph(static_cast<std::uint8_t>(b))), b);
    }
    EXPECT_FALSE(cp437::fromUnicode(U'€').has_value());
    // Byte 127 shows a house and byte 10 an inverse circle, so the control codes themselves lead
    // to no byte.
    EXPECT_FALSE(cp437::fromUnicode(0x7F).has_value());
    EXPECT_FALSE(cp437::fromUnicode(0x0A).has_value());
}

TEST(Cp437, Utf8Forms) {
    const struct {
        std::uint8_t byte;
        const char* utf8;
    } rows[] = {
        {'A', "A"}, {0, " "}, {27, "←"}, {0x89, "ë"}, {254, "■"}, {255, "\xc2\xa0"}, {0xB0, "░"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.byte);
        std::string out;
        cp437::appendUtf8(out, row.byte);
        EXPECT_EQ(out, row.utf8);
    }
}

}  // namespace
}  // namespace marvane
