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

#include "text/utf8.h"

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

// Whether a locale name (language[_territory][.codeset][@modifier]) says
// its set is UTF-8: the codeset part, letters and digits only and in any
// case, reads "utf8".
inline bool localeNamesUtf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string key;
    for (const char c : codeset) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return key == "utf8";
}

// One UTF-8 character from the start of `bytes` (not empty): utf8.h's rule.
inline Decoded decodeUtf8(std::string_view bytes, bool final) {
    const utf8::Character c = utf8::decode(bytes);
    switch (c.kind) {
    case utf8::Character::Kind::valid: return {Decoded::Kind::character, c.length, c.code};
    case utf8::Character::Kind::incomplete:
        if (!final) return {Decoded::Kind::unfinished, 0, 0};
        return {Decoded::Kind::invalid, c.length, 0};
    case utf8::Character::Kind::malformed: break;
    }
    return {Decoded::Kind::invalid, c.length, 0};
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
