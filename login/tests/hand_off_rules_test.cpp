// The hand-off's rules on their own, without a run: the template's name, the
// exit-information path from RA, the start command from the command tail and
// its length in characters. They hold on every host.
#include "login/hand_off_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace marvane {
namespace {

// The choice is not examined, just extended: "000", which isQuit lets through, and a choice with a
// directory part both give a name.
TEST(HandOffNames, TemplateIsTheChoiceWithDat) {
    EXPECT_EQ(templateName("03"), "03.DAT");
    EXPECT_EQ(templateName("000"), "000.DAT");
    EXPECT_EQ(templateName("..\\07"), "..\\07.DAT");
}

// The path is RA plus "\\EXITINFO.BBS", upper-cased as a whole. An unset RA counts as an empty
// one, and a trailing backslash is not noticed, so "C:\\RA\\" ends up with two in a row. Byte 0xE9
// stays because it lies outside a-z.
TEST(HandOffNames, ExitInfoPathUpperCasesRaAndAddsNoSeparator) {
    struct Row {
        const char* name;
        std::optional<std::string_view> ra;
        const char* path;
    } rows[] = {
        {"unset names the root", std::nullopt, "\\EXITINFO.BBS"},
        {"empty names the root", std::string_view(""), "\\EXITINFO.BBS"},
        {"lower case drive and directory", std::string_view("c:\\ra"), "C:\\RA\\EXITINFO.BBS"},
        {"host path upper-cased", std::string_view("/srv/bbs"), "/SRV/BBS\\EXITINFO.BBS"},
        {"trailing backslash doubles", std::string_view("C:\\RA\\"), "C:\\RA\\\\EXITINFO.BBS"},
        {"only a-z change", std::string_view("/t\xe9st dir"), "/T\xe9ST DIR\\EXITINFO.BBS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exitInfoPath(row.ra), row.path);
    }
}

// The rows depend on the order of the steps: cut at the first CR or NUL, skip leading blanks, then
// count. Ten blanks and 124 characters make a tail of 134 that is still accepted.
TEST(HandOffCommand, StartCommandFromTheTail) {
    // The tail is a std::string with a given length so that the NUL row keeps the bytes after its
    // zero. For `command`, an empty string is a valid result, an empty command, while nullopt
    // means refused.
    struct Row {
        const char* name;
        std::string tail;
        std::optional<std::string> command;
    } rows[] = {
        {"empty", "", std::string()},
        {"case kept", "bbs -Node 1", std::string("bbs -Node 1")},
        {"leading blanks skipped", "   bbs", std::string("bbs")},
        {"leading tab stays", "\tbbs", std::string("\tbbs")},
        {"trailing blanks stay", "bbs  ", std::string("bbs  ")},
        {"cut at CR", "bbs\rrest", std::string("bbs")},
        {"cut at NUL", std::string("bbs\0rest", 8), std::string("bbs")},
        {"124 characters fit", std::string(124, 'x'), std::string(124, 'x')},
        {"125 characters refused", std::string(125, 'x'), std::nullopt},
        {"blanks before do not count", std::string(10, ' ') + std::string(124, 'x'), std::string(124, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(startCommand(row.tail), row.command);
    }
}

// A well-formed sequence counts as one character and a byte outside such a sequence as one each.
// So 31 rounds of the four pieces are 124 characters in 310 bytes and fit, while the two bytes of
// the overlong form plus 123 make 125 and do not.
TEST(HandOffCommand, TheLimitCountsCharacters) {
    const std::string e = "\xc3\xa9";             // é, two bytes
    const std::string euro = "\xe2\x82\xac";      // €, three bytes
    const std::string clef = "\xf0\x9d\x84\x9e";  // U+1D11E, four bytes
    // Appended piece by piece: a literal + a temporary trips a false
    // -Wrestrict of g++ 12 at -O3.
    auto padded = [](std::string text, std::size_t xs) { return text.append(xs, 'x'); };
    auto times = [](const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += piece;
        return text;
    };
    // `accepted` has to agree with `characters`: true up to 124, false from 125. Both are written
    // out so that a wrong count and a wrong limit fail separately.
    struct Row {
        const char* name;
        std::string command;
        std::size_t characters;
        bool accepted;
    } rows[] = {
        {"100 characters, 30 of them e-acute (130 bytes)", padded(times(e, 30), 70), 100, true},
        {"124 e-acute fit", times(e, 124), 124, true},
        {"125 e-acute are refused", times(e, 125), 125, false},
        {"124 characters of one to four bytes", times(e + euro + clef + "x", 31), 124, true},
        {"a byte that is no UTF-8 counts as one", std::string(124, '\xff'), 124, true},
        {"125 such bytes are refused", std::string(125, '\xff'), 125, false},
        {"a lone continuation byte is one", padded("\x80", 123), 124, true},
        {"a cut sequence counts byte by byte", padded("\xe2\x82", 122), 124, true},
        {"an overlong form counts byte by byte", padded("\xc0\xaf", 123), 125, false},
        {"a surrogate counts byte by byte", padded("\xed\xa0\x80", 121), 124, true},
        {"beyond U+10FFFF counts byte by byte", padded("\xf4\x90\x80\x80", 121), 125, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(characterCount(row.command), row.characters);
        const std::optional<std::string> command = startCommand(row.command);
        EXPECT_EQ(command.has_value(), row.accepted);
        if (command) {
            // No row has leading blanks, a CR or a NUL, so an accepted command comes back byte for
            // byte, malformed bytes included.
            EXPECT_EQ(*command, row.command);
        }
    }
}

}  // namespace
}  // namespace marvane
