#include "platform/host_charset.h"

#include "iconv_charset-posix.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace marvane::host {

namespace {

// Code points go through iconv as UCS-4LE, one at a time: the byte order is
// named, so no byte order mark is read or written. The C library converts
// UCS-4LE itself, where UTF-32LE would load a module of its own at every
// start; the two differ only beyond U+10FFFF, which is no character here
// in either direction (as UTF-32 has it).
constexpr const char* unicodeName = "UCS-4LE";
constexpr char32_t lastCodePoint = 0x10FFFF;

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

class IconvCharset final : public text::Charset {
public:
    IconvCharset(iconv_t in, iconv_t out) : in_(in), out_(out) {}
    ~IconvCharset() override {
        iconv_close(in_);
        iconv_close(out_);
    }
    IconvCharset(const IconvCharset&) = delete;
    IconvCharset& operator=(const IconvCharset&) = delete;

    text::Decoded decode(std::string_view bytes, bool final) override {
        // Room for one code point: iconv converts the first character and
        // stops there (E2BIG) with the input just past it.
        iconv(in_, nullptr, nullptr, nullptr, nullptr);
        char* from = const_cast<char*>(bytes.data());
        std::size_t fromLeft = bytes.size();
        unsigned char unit[4];
        char* to = reinterpret_cast<char*>(unit);
        std::size_t toLeft = sizeof unit;
        const std::size_t result = iconv(in_, &from, &fromLeft, &to, &toLeft);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        const std::size_t used = bytes.size() - fromLeft;
        if (toLeft == 0) {
            const char32_t code = unit[0] | (unit[1] << 8) | (unit[2] << 16) | (static_cast<char32_t>(unit[3]) << 24);
            if (code > lastCodePoint) return {text::Decoded::Kind::invalid, 1, 0};
            return {text::Decoded::Kind::character, used, code};
        }
        // The bytes so far begin a character that goes on: wait for the
        // rest, unless none will come.
        if (error == EINVAL && !final) return {text::Decoded::Kind::unfinished, 0, 0};
        if (error == EINVAL) return {text::Decoded::Kind::invalid, bytes.size(), 0};
        // EILSEQ, or a character that is more than one code point: the
        // first byte is refused and the next one read afresh.
        return {text::Decoded::Kind::invalid, used > 0 ? used : 1, 0};
    }

    std::optional<std::string> encode(char32_t code) override {
        if (code > lastCodePoint) return std::nullopt;
        iconv(out_, nullptr, nullptr, nullptr, nullptr);
        char unit[4] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                        static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF)};
        char* from = unit;
        std::size_t fromLeft = sizeof unit;
        char bytes[32];
        char* to = bytes;
        std::size_t toLeft = sizeof bytes;
        if (iconv(out_, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        // A set with shift states ends in its initial one.
        if (iconv(out_, nullptr, nullptr, &to, &toLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        return std::string(bytes, sizeof bytes - toLeft);
    }

private:
    iconv_t in_;
    iconv_t out_;
};

// UTF-8 exactly as the C library's converter above takes it, without one:
// no converter to set up for the set most locales have. The characters are
// utf8.h's; what differs is what is refused and how much at a time. A lead
// byte of the longer forms the C library still knows (up to 0xFD) begins a
// character that is waited for while its bytes so far follow on, and a
// broken one is refused a byte at a time. Code points beyond U+10FFFF and
// the surrogates are no characters, either way.
class LibcUtf8Charset final : public text::Charset {
public:
    text::Decoded decode(std::string_view bytes, bool final) override {
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (first < 0x80) return {text::Decoded::Kind::character, 1, first};
        const std::size_t length = first < 0xC2   ? 0
                                   : first < 0xE0 ? 2
                                   : first < 0xF0 ? 3
                                   : first < 0xF8 ? 4
                                   : first < 0xFC ? 5
                                   : first < 0xFE ? 6
                                                  : 0;
        if (length == 0) return {text::Decoded::Kind::invalid, 1, 0};
        if (bytes.size() < length) {
            for (std::size_t i = 1; i < bytes.size(); ++i)
                if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return {text::Decoded::Kind::invalid, 1, 0};
            if (!final) return {text::Decoded::Kind::unfinished, 0, 0};
            return {text::Decoded::Kind::invalid, bytes.size(), 0};
        }
        const utf8::Character c = utf8::decode(bytes);
        if (c.kind == utf8::Character::Kind::valid) return {text::Decoded::Kind::character, c.length, c.code};
        return {text::Decoded::Kind::invalid, 1, 0};
    }

    std::optional<std::string> encode(char32_t code) override {
        if (code > lastCodePoint || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        std::string out;
        text::appendUtf8(out, code);
        return out;
    }
};

}  // namespace

std::shared_ptr<text::Charset> localeCharset() {
    const char* codeset = nl_langinfo(CODESET);
    std::string name = codeset ? codeset : "";
    switch (text::codesetKind(name)) {
    case text::CodesetKind::cp437: return std::make_shared<text::Cp437Charset>();
    case text::CodesetKind::utf8: return std::make_shared<LibcUtf8Charset>();
    case text::CodesetKind::other: break;
    }
    if (std::shared_ptr<text::Charset> converted = iconvCharset(name)) return converted;
    return std::make_shared<text::AsciiCharset>();
}

std::shared_ptr<text::Charset> iconvCharset(const std::string& name) {
    const iconv_t in = iconv_open(unicodeName, name.c_str());
    const iconv_t out = iconv_open(name.c_str(), unicodeName);
    if (in != noConverter && out != noConverter) return std::make_shared<IconvCharset>(in, out);
    if (in != noConverter) iconv_close(in);
    if (out != noConverter) iconv_close(out);
    return nullptr;
}

}  // namespace marvane::host
