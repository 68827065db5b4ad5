// The locale's character set as the host gives it. A UTF-8 locale (the C
// locale among them) gets UTF-8 without a converter: it must take every
// byte sequence as the C library's own converter does, character, wait or
// refusal alike, and write every character as it does.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_charset.h"

namespace marvane::host {
namespace {

// One character through iconv, as the console asks for it: what it reads
// at the start of `bytes`.
text::Decoded throughIconv(iconv_t cd, std::string_view bytes, bool final) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(bytes.data());
    std::size_t fromLeft = bytes.size();
    unsigned char unit[4];
    char* to = reinterpret_cast<char*>(unit);
    std::size_t toLeft = sizeof unit;
    const int error = iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) ? errno : 0;
    const std::size_t used = bytes.size() - fromLeft;
    if (toLeft == 0) {
        const char32_t code = unit[0] | (unit[1] << 8) | (unit[2] << 16) | (static_cast<char32_t>(unit[3]) << 24);
        if (code > 0x10FFFF) return {text::Decoded::Kind::invalid, 1, 0};
        return {text::Decoded::Kind::character, used, code};
    }
    if (error == EINVAL && !final) return {text::Decoded::Kind::unfinished, 0, 0};
    if (error == EINVAL) return {text::Decoded::Kind::invalid, bytes.size(), 0};
    return {text::Decoded::Kind::invalid, used > 0 ? used : 1, 0};
}

std::optional<std::string> throughIconv(iconv_t cd, char32_t code) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char unit[4] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                    static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF)};
    char* from = unit;
    std::size_t fromLeft = sizeof unit;
    char bytes[32];
    char* to = bytes;
    std::size_t toLeft = sizeof bytes;
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(bytes, sizeof bytes - toLeft);
}

// Every sequence of one and two bytes, and longer ones whose later bytes are
// each side of every edge a byte's range has (0x80, 0x90, 0xA0, 0xC0), each
// as the end of the input and as bytes that more may follow; every code
// point written.
TEST(PosixCharset, AUtf8LocaleReadsAndWritesAsTheCLibrary) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const std::shared_ptr<text::Charset> set = localeCharset();
    ASSERT_FALSE(set->isCodePage437());
    const iconv_t in = iconv_open("UCS-4LE", "UTF-8");
    const iconv_t out = iconv_open("UTF-8", "UCS-4LE");
    ASSERT_NE(in, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(out, reinterpret_cast<iconv_t>(-1));
    int differences = 0;
    auto compare = [&](std::string_view bytes) {
        for (const bool final : {false, true}) {
            const text::Decoded want = throughIconv(in, bytes, final), got = set->decode(bytes, final);
            if (got.kind == want.kind && got.used == want.used && got.code == want.code) continue;
            if (++differences > 10) continue;
            std::string hex;
            for (const char c : bytes) hex += std::to_string(static_cast<unsigned char>(c)) + " ";
            ADD_FAILURE() << hex << (final ? "at the end" : "more to come");
        }
    };
    const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    unsigned char b[4];
    auto view = [&](std::size_t n) { return std::string_view(reinterpret_cast<const char*>(b), n); };
    for (int first = 0; first < 256; ++first) {
        b[0] = static_cast<unsigned char>(first);
        compare(view(1));
        for (int second = 0; second < 256; ++second) {
            b[1] = static_cast<unsigned char>(second);
            compare(view(2));
            if (first < 0xE0) continue;
            for (const int third : edges) {
                b[2] = static_cast<unsigned char>(third);
                compare(view(3));
                if (first < 0xF0) continue;
                for (const int fourth : edges) {
                    b[3] = static_cast<unsigned char>(fourth);
                    compare(view(4));
                }
            }
        }
    }
    EXPECT_EQ(differences, 0);
    for (char32_t code = 0; code <= 0x10FFFF; ++code)
        if (set->encode(code) != throughIconv(out, code)) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(code);
            break;
        }
    // Beyond Unicode: no character, as UTF-32 has it.
    EXPECT_EQ(set->encode(0x110000), std::nullopt);
    iconv_close(in);
    iconv_close(out);
}

}  // namespace
}  // namespace marvane::host
