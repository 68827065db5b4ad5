// The host's character set, as the console meets it: a terminal's keys and
// screen, and redirected streams.
//
// A set reads one character from the start of some bytes (the first of
// them 128 or more: the key reader handles ASCII itself) and spells a code
// point in its own bytes. The sets that need the host's converters live
// behind the host interface; the rules that need none are here: which set a
// locale names, UTF-8, and the bytes of code page 437 passed unchanged.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace marvane::text {

struct Decoded {
    enum class Kind {
        character,   // `code` is the character; `used` bytes made it
        invalid,     // `used` bytes mean nothing in the set (refused)
        unfinished,  // the character goes on past the bytes given
    };
    Kind kind = Kind::invalid;
    std::size_t used = 1;
    char32_t code = 0;
};

class Charset {
public:
    virtual ~Charset() = default;
    // One character from the start of `bytes`; `final`: no more bytes will
    // come, so a character cut off is invalid, never unfinished.
    virtual Decoded decode(std::string_view bytes, bool final) = 0;
    // The set's bytes for `code`; none when the set lacks it.
    virtual std::optional<std::string> encode(char32_t code) = 0;
    // Code page 437 itself: bytes, not Unicode (Cp437Charset).
    virtual bool isCodePage437() const { return false; }
};

// What a locale's character set (nl_langinfo(CODESET)) is to the console.
enum class CodesetKind {
    utf8,   // UTF-8, and the C and POSIX locales' ASCII (taken as UTF-8)
    cp437,  // code page 437 itself: bytes pass unchanged
    other,  // converted by the host's converters
};

namespace detail {

// Upper case, without '-' and '_': "utf-8", "UTF8" and "Utf_8" are one.
inline std::string codesetKey(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c == '-' || c == '_') continue;
        key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

}  // namespace detail

inline CodesetKind codesetKind(std::string_view name) {
    const std::string key = detail::codesetKey(name);
    // The C and POSIX locales' set under its names: a terminal that sends
    // bytes of 128 and over there is a UTF-8 one, and the C library's own
    // multibyte functions refuse every such byte.
    if (key.empty() || key == "UTF8" || key == "ANSIX3.41968" || key == "ASCII" || key == "USASCII" ||
        key == "ISO646US" || key == "POSIX")
        return CodesetKind::utf8;
    if (key == "IBM437" || key == "CP437" || key == "437" || key == "CSPC8CODEPAGE437") return CodesetKind::cp437;
    return CodesetKind::other;
}

// The UTF-8 rule: no overlong form, no surrogate, nothing beyond U+10FFFF.
// What a lead byte (128 or more) starts: the length and the range of its
// second byte; the later bytes are 0x80-0xBF. Length 0: no character.
struct Utf8Lead {
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
};

constexpr Utf8Lead utf8Lead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0};        // overlong below
    if (lead == 0xED) return {3, 0x80, 0x9F};  // surrogates above
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // beyond U+10FFFF above
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    return {};
}

// One UTF-8 character from the start of `bytes` (not empty). A broken
// sequence is invalid up to its first byte that does not fit.
inline Decoded decodeUtf8(std::string_view bytes, bool final) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Decoded::Kind::character, 1, lead};
    const Utf8Lead rule = utf8Lead(lead);
    if (rule.length == 0) return {Decoded::Kind::invalid, 1, 0};
    char32_t code = lead & (0x7F >> rule.length);
    for (std::size_t i = 1; i < rule.length; ++i) {
        if (i >= bytes.size()) return final ? Decoded{Decoded::Kind::invalid, i, 0} : Decoded{Decoded::Kind::unfinished, 0, 0};
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool fits = i == 1 ? (c >= rule.low && c <= rule.high) : (c >= 0x80 && c <= 0xBF);
        if (!fits) return {Decoded::Kind::invalid, i, 0};
        code = (code << 6) | (c & 0x3F);
    }
    return {Decoded::Kind::character, rule.length, code};
}

// Appends the UTF-8 form of a code point (below U+110000).
inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class Utf8Charset final : public Charset {
public:
    Decoded decode(std::string_view bytes, bool final) override { return decodeUtf8(bytes, final); }
    std::optional<std::string> encode(char32_t code) override {
        std::string out;
        appendUtf8(out, code);
        return out;
    }
};

// Code page 437 itself. The console passes its bytes unchanged both ways;
// the "code points" here are the bytes themselves, not Unicode.
class Cp437Charset final : public Charset {
public:
    bool isCodePage437() const override { return true; }
    Decoded decode(std::string_view bytes, bool) override {
        return {Decoded::Kind::character, 1, static_cast<unsigned char>(bytes[0])};
    }
    std::optional<std::string> encode(char32_t code) override {
        if (code > 0xFF) return std::nullopt;
        return std::string(1, static_cast<char>(code));
    }
};

// Only ASCII: what is left when the host has no converter for the locale's
// set. Every other byte is refused and every other glyph is "?".
class AsciiCharset final : public Charset {
public:
    Decoded decode(std::string_view, bool) override { return {Decoded::Kind::invalid, 1, 0}; }
    std::optional<std::string> encode(char32_t code) override {
        if (code >= 0x80) return std::nullopt;
        return std::string(1, static_cast<char>(code));
    }
};

}  // namespace marvane::text
