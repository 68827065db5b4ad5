// UTF-8 as the program reads it: what typed keys, a command's characters and
// the Windows console's text are made of. Well-formed only: no overlong
// form, no surrogate, nothing beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace marvane::utf8 {

// What a lead byte (128 or more) starts: the sequence's length and the
// range its second byte must be in; the later bytes are 0x80-0xBF. Length
// 0: the byte starts no character.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
};

constexpr Lead lead(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2};
    if (byte == 0xE0) return {3, 0xA0};        // overlong below
    if (byte == 0xED) return {3, 0x80, 0x9F};  // surrogates above
    if (byte >= 0xE1 && byte <= 0xEF) return {3};
    if (byte == 0xF0) return {4, 0x90};        // overlong below
    if (byte == 0xF4) return {4, 0x80, 0x8F};  // beyond U+10FFFF above
    if (byte >= 0xF1 && byte <= 0xF3) return {4};
    return {};
}

// The character at the start of some bytes.
struct Character {
    enum class Kind {
        valid,
        // No character: `length` bytes (1 or more) are its broken start,
        // and the byte after them may begin the next one.
        malformed,
        // The bytes end inside a character that is well-formed so far:
        // `length` is all of them.
        incomplete,
    };
    Kind kind = Kind::malformed;
    std::size_t length = 0;
    char32_t code = 0;  // when valid
};

// Decodes the character at the start of `bytes`, which are not empty.
constexpr Character decode(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return {Character::Kind::valid, 1, first};
    const Lead l = lead(first);
    if (l.length == 0) return {Character::Kind::malformed, 1};
    char32_t code = first & (0x7F >> l.length);
    for (std::size_t i = 1; i < l.length; ++i) {
        if (i >= bytes.size()) return {Character::Kind::incomplete, i};
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool fits = i == 1 ? c >= l.low && c <= l.high : c >= 0x80 && c <= 0xBF;
        if (!fits) return {Character::Kind::malformed, i};
        code = (code << 6) | (c & 0x3F);
    }
    return {Character::Kind::valid, l.length, code};
}

}  // namespace marvane::utf8
