// The one UTF-8 decoder: well-formed characters, and where a broken one
// ends so that the byte after it is read again.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace marvane::utf8 {
namespace {

using Kind = Character::Kind;

// The length tells a reader how far to advance. For a malformed character it covers only the part
// that was still well formed, at least one byte: E2 96 followed by a gives 2, so the a is decoded
// next. Incomplete means that the bytes ran out while all of them still fitted.
TEST(Utf8, DecodesOneCharacterAtTheStart) {
    struct Row {
        const char* name;
        // Some literals are split before an a because a hex escape takes every hex digit after it,
        // and the letter would become part of the number.
        std::string_view bytes;
        Kind kind;
        std::size_t length;
        char32_t code;
    } const rows[] = {
        {"ASCII", "a\xc3\xa9", Kind::valid, 1, U'a'},
        {"two bytes", "\xc3\xa9z", Kind::valid, 2, U'\u00e9'},
        {"three bytes", "\xe2\x96\xa0", Kind::valid, 3, U'\u25a0'},
        {"four bytes", "\xf0\x9f\x98\x80", Kind::valid, 4, U'\U0001f600'},
        {"the highest code point", "\xf4\x8f\xbf\xbf", Kind::valid, 4, U'\U0010ffff'},
        {"the lowest three-byte form", "\xe0\xa0\x80", Kind::valid, 3, U'\u0800'},
        {"a stray continuation byte", "\x80" "a", Kind::malformed, 1, 0},
        {"C0 and C1 start only overlong forms", "\xc1\xbf", Kind::malformed, 1, 0},
        {"F5 and above start nothing", "\xf5\x80\x80\x80", Kind::malformed, 1, 0},
        {"a lead byte before ASCII", "\xc3" "a", Kind::malformed, 1, 0},
        {"an overlong three-byte form", "\xe0\x80\xaf", Kind::malformed, 1, 0},
        {"a surrogate", "\xed\xa0\x80", Kind::malformed, 1, 0},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", Kind::malformed, 1, 0},
        {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", Kind::malformed, 1, 0},
        {"broken at the third byte", "\xe2\x96" "a", Kind::malformed, 2, 0},
        {"broken at the fourth byte", "\xf0\x9f\x98\xc3", Kind::malformed, 3, 0},
        {"cut off after the lead", "\xe2", Kind::incomplete, 1, 0},
        {"cut off after two of four", "\xf0\x9f", Kind::incomplete, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Character c = decode(row.bytes);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(c.length, row.length);
        // Only a valid character has its code compared; the 0 in the other rows is not checked.
        if (row.kind == Kind::valid) {
            EXPECT_EQ(c.code, row.code);
        }
    }
}

// Every lead byte against the table of well-formed UTF-8: the shortest
// and the longest second byte it takes, and the bytes just outside.
TEST(Utf8, EveryLeadByteTakesExactlyItsSecondBytes) {
    // The counter is an int, as an unsigned char would wrap from FF to 0 and the loop would never
    // end.
    for (int b = 0x80; b <= 0xff; ++b) {
        SCOPED_TRACE(b);
        const Lead l = lead(static_cast<unsigned char>(b));
        const std::size_t expected = b < 0xc2 ? 0 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : b < 0xf5 ? 4 : 0;
        ASSERT_EQ(l.length, expected);
        // Continuation bytes, C0, C1 and F5 upwards start nothing, so there is no second byte to
        // try, and the string built below would be empty.
        if (l.length == 0) continue;
        // The string has the lead's full length and its tail is 80, a continuation byte that is
        // good in third and fourth place. The second byte alone therefore decides the result, and
        // it can't come out as incomplete.
        const auto withSecond = [&](int second) {
            std::string bytes(l.length, '\x80');
            bytes[0] = static_cast<char>(b);
            bytes[1] = static_cast<char>(second);
            return decode(bytes);
        };
        EXPECT_EQ(withSecond(l.low).kind, Kind::valid);
        EXPECT_EQ(withSecond(l.high).kind, Kind::valid);
        // For E0 the range is A0 to BF, so 9F and C0 are the bytes that must fail.
        EXPECT_EQ(withSecond(l.low - 1).kind, Kind::malformed);
        EXPECT_EQ(withSecond(l.high + 1).kind, Kind::malformed);
    }
}

}  // namespace
}  // namespace marvane::utf8
