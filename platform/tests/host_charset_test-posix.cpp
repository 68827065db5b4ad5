// The locale's character set as the host gives it. A UTF-8 locale (the C
// locale among them) gets UTF-8 without a converter: it must take every
// byte sequence as the C library's own converter does, character, wait or
// refusal alike, and write every character as it does.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "iconv_charset-posix.h"
#include "platform/host_charset.h"

namespace marvane::host {
namespace {

// Every sequence of one and two bytes, and longer ones whose later bytes are
// each side of every edge a byte's range has (0x80, 0x90, 0xA0, 0xC0), each
// as the end of the input and as bytes that more may follow; every code
// point written.
TEST(PosixCharset, AUtf8LocaleReadsAndWritesAsTheCLibrary) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const std::shared_ptr<text::Charset> set = localeCharset();
    ASSERT_FALSE(set->isCodePage437());
    // The C library's own converter, as any other set is read and written.
    const std::shared_ptr<text::Charset> converter = iconvCharset("UTF-8");
    ASSERT_NE(converter, nullptr);
    int differences = 0;
    auto compare = [&](std::string_view bytes) {
        for (const bool final : {false, true}) {
            const text::Decoded want = converter->decode(bytes, final), got = set->decode(bytes, final);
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
        if (set->encode(code) != converter->encode(code)) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(code);
            break;
        }
    // Beyond Unicode: no character, as UTF-32 has it.
    EXPECT_EQ(set->encode(0x110000), std::nullopt);
}

}  // namespace
}  // namespace marvane::host
