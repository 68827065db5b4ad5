// The DOS name rules and the 8.3 wildcard match, as pure functions.
#include "dos_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marvane::dosname {
namespace {

// Shows how a name is cut to 8.3: after eight characters a full stop is put in and at most three
// more are kept, so longfilename becomes LONGFILE.NAM. Relative directories are shaped the same
// way, but directories of an absolute name keep their case, length and characters, because they
// belong to the host. Only the last part is shaped in both cases.
TEST(DosName, ParseShapesAndSplits) {
    struct Row {
        const char* name;
        std::string input;
        bool absolute;
        std::vector<std::string> directories;
        std::string last;
    };
    const Row rows[] = {
        {"upper-cased", "marvane.dat", false, {}, "MARVANE.DAT"},
        {"long base gets a full stop", "longfilename", false, {}, "LONGFILE.NAM"},
        {"nine characters", "ABCDEFGHI", false, {}, "ABCDEFGH.I"},
        {"long extension cut", "file.text", false, {}, "FILE.TEX"},
        {"trailing full stop dropped", "FILE.", false, {}, "FILE"},
        {"relative parts shaped", "sub dir\\longdirectory\\x", false, {"SUB DIR", "LONGDIRE.CTO"}, "X"},
        {"drive dropped", "c:marvane.dat", false, {}, "MARVANE.DAT"},
        {"absolute from the root", "\\bbs\\exitinfo.bbs", true, {"bbs"}, "EXITINFO.BBS"},
        {"absolute with a drive", "C:/bbs/ra/EXITINFO.BBS", true, {"bbs", "ra"}, "EXITINFO.BBS"},
        {"host directories as they are", "/srv/My BBS+Files.d/ex", true, {"srv", "My BBS+Files.d"}, "EX"},
        {"doubled separators collapse", "a\\\\b//c", false, {"A", "B"}, "C"},
        {"dot parts pass", ".\\..\\x.dat", false, {".", ".."}, "X.DAT"},
        {"last part dot-dot", "sub\\..", false, {"SUB"}, ".."},
        {"code page bytes kept",
         "\x8E"
         "bc.dat",
         false,
         {},
         "\x8E"
         "BC.DAT"},
        {"128 characters", std::string(124, 'A') + "\\B.C", false, {"AAAAAAAA.AAA"}, "B.C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parse(row.input);
        // Fatal, because the checks below read through the optional.
        ASSERT_TRUE(result.name.has_value());
        EXPECT_EQ(result.name->absolute, row.absolute);
        EXPECT_EQ(result.name->directories, row.directories);
        EXPECT_EQ(result.name->last, row.last);
        EXPECT_FALSE(result.name->hasWildcard);
    }
}

// An empty input has its own failure, badFileNameOrNumber; the other rows expect badFileName. A
// drive or a separator with nothing after it is refused too, since no last part remains.
TEST(DosName, ParseRefusesBadNames) {
    struct Row {
        const char* name;
        std::string input;
        Failure failure;
    };
    // Shaping can cause a refusal: longfilename.txt gets a full stop after LONGFILE, so the one
    // already written is the second. The zero byte row gives its length of 3, as a plain literal
    // would end at the a. The final row is one character over the limit: 125 + 4 = 129.
    std::vector<Row> rows = {
        {"empty", "", Failure::badFileNameOrNumber},
        {"only a drive", "C:", Failure::badFileName},
        {"only a separator", "\\", Failure::badFileName},
        {"second full stop", "a.b.c", Failure::badFileName},
        {"second full stop by shaping", "longfilename.txt", Failure::badFileName},
        {"three full stops", "...", Failure::badFileName},
        {"a control byte", "a\x01.dat", Failure::badFileName},
        {"a zero byte", std::string("a\0b", 3), Failure::badFileName},
        {"a tab", "a\tb", Failure::badFileName},
        {"asterisk", "*.dat", Failure::badFileName},
        {"question mark", "0?.dat", Failure::badFileName},
        {"bad character in a relative directory", "a+b\\x.dat", Failure::badFileName},
        {"wildcard in a relative directory", "a*\\x.dat", Failure::badFileName},
        {"bad character in an absolute last part", "/ok dir/a|b", Failure::badFileName},
        {"129 characters", std::string(125, 'A') + "\\B.C", Failure::badFileName},
    };
    // The tested character comes third, as in ab:d, so the colon cannot be taken for the end of a
    // drive letter.
    for (char c : std::string("\"+,:;<=>[]|"))
        rows.push_back({"refused character", std::string("ab") + c + "d", Failure::badFileName});
    for (const Row& row : rows) {
        // The input is added to the trace because the rows made by the loop above share one name.
        SCOPED_TRACE(row.name + (" " + row.input));
        const ParseResult result = parse(row.input);
        EXPECT_FALSE(result.name.has_value());
        EXPECT_EQ(result.failure, row.failure);
    }
}

// Two leading separators: on Windows a network root that the DOS rules
// leave alone, on POSIX an absolute name like any other.
TEST(DosName, NamesWithTwoLeadingSeparators) {
    struct Row {
        const char* name;
        std::string input;
        // The part of the name before the first directory, expected empty on POSIX.
        std::string root;
        std::vector<std::string> directories;
        std::string last;
    };
#ifdef _WIN32
    // The root comes back with backslashes even when typed with forward ones, and its characters
    // and case are kept. A share root has no separator at its end, while a long-path drive root
    // keeps it, as in \\?\C:\. The 200-letter directory shows that the limit of 128 characters
    // does not hold for these names.
    const Row rows[] = {
        {"server and share", "\\\\server\\share\\bbs\\exitinfo.bbs", "\\\\server\\share", {"bbs"}, "EXITINFO.BBS"},
        {"forward separators", "//srv/bbs share/ra/x", "\\\\srv\\bbs share", {"ra"}, "X"},
        {"host characters in the root",
         "\\\\my+srv\\a;b=c\\longdirectoryname\\x",
         "\\\\my+srv\\a;b=c",
         {"longdirectoryname"},
         "X"},
        {"long-path drive", "\\\\?\\C:\\BBS\\EXITINFO.BBS", "\\\\?\\C:\\", {"BBS"}, "EXITINFO.BBS"},
        {"long-path network", "\\\\?\\UNC\\server\\share\\bbs\\x.dat", "\\\\?\\UNC\\server\\share", {"bbs"}, "X.DAT"},
        {"long-path prefix written as the host writes it", "//?/c:/bbs/x", "\\\\?\\c:\\", {"bbs"}, "X"},
        {"past 128 characters",
         "\\\\s\\share\\" + std::string(200, 'd') + "\\x",
         "\\\\s\\share",
         {std::string(200, 'd')},
         "X"},
    };
#else
    // Here the question mark, the C: and the single full stop are ordinary host directories, kept
    // as written because the name is absolute.
    const Row rows[] = {
        {"doubled root separator collapses",
         "\\\\server\\share\\exitinfo.bbs",
         "",
         {"server", "share"},
         "EXITINFO.BBS"},
        {"no long-path prefix", "//?/C:/bbs/x", "", {"?", "C:", "bbs"}, "X"},
        {"no device namespace", "\\\\.\\bbs\\x", "", {".", "bbs"}, "X"},
    };
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parse(row.input);
        ASSERT_TRUE(result.name.has_value());
        EXPECT_TRUE(result.name->absolute);
        // No drive is reported even for \\?\C:\, where the letter stays inside the root.
        EXPECT_EQ(result.name->drive, 0);
        EXPECT_EQ(result.name->root, row.root);
        EXPECT_EQ(result.name->directories, row.directories);
        EXPECT_EQ(result.name->last, row.last);
    }
}

#ifdef _WIN32
TEST(DosName, NetworkNamesThatNameNoDirectory) {
    struct Row {
        const char* name;
        std::string input;
    };
    const Row rows[] = {
        {"device namespace", "\\\\.\\C:\\BBS\\EXITINFO.BBS"},
        {"a device", "\\\\.\\COM1"},
        {"server without a share", "\\\\server"},
        {"server and share without a file", "\\\\server\\share\\"},
        {"no server", "\\\\\\share\\x"},
        {"long-path prefix alone", "\\\\?\\"},
        {"long-path prefix of a device", "\\\\?\\GLOBALROOT\\Device\\Null"},
        {"long-path network without a share", "\\\\?\\UNC\\server"},
        {"DOS rules after the root", "\\\\server\\share\\bbs\\a|b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParseResult result = parse(row.input);
        EXPECT_FALSE(result.name.has_value());
        EXPECT_EQ(result.failure, Failure::badFileName);
    }
}
#endif

TEST(DosName, WildcardsOnlyWhereAllowed) {
    const ParseResult star = parse("sub\\*.tmp", Wildcards::allowed);
    ASSERT_TRUE(star.name.has_value());
    EXPECT_TRUE(star.name->hasWildcard);
    EXPECT_EQ(star.name->last, "*.TMP");
    // The permission covers the last part only; a question mark in a directory is still refused.
    EXPECT_FALSE(parse("su?\\x.tmp", Wildcards::allowed).name.has_value());
    // The flag tells what the name contains, not what the caller allowed.
    EXPECT_FALSE(parse("x.tmp", Wildcards::allowed).name->hasWildcard);
}

}  // namespace
}  // namespace marvane::dosname
