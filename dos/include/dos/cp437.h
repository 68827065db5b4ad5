// Code page 437, the character set of the program's texts, and its meeting
// with Unicode terminals.
//
// The table is the program's own: the host's converters turn bytes 1-31 and
// 127 into control codes, and printed tables disagree on a few of those
// pictures, so the glyphs are pinned here (and by a test).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvane::cp437 {

// The Unicode code point of the glyph byte `b` shows. Every byte has a
// glyph: 0 is a blank, 1-31 and 127 are the PC's pictures (27 is U+2190 "←"),
// 254 is U+25A0 "■", 255 the no-break space.
char32_t glyph(std::uint8_t b);

// The byte whose glyph is `c`, if any. A blank is 32, never 0.
std::optional<std::uint8_t> fromUnicode(char32_t c);

// Appends the UTF-8 form of `b`'s glyph.
void appendUtf8(std::string& out, std::uint8_t b);

}  // namespace marvane::cp437
