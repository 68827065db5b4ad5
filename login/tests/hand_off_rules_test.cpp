// The hand-off's rules on their own, without a run: the template's name, the
// exit-information path from RA, the start command from the command tail and
// how the interpreter is asked to run it. They hold on every host.
#include "login/bbs_hand_off.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {
namespace {

TEST(HandOffNames, TemplateIsTheChoiceWithDat) {
    EXPECT_EQ(templateName("03"), "03.DAT");
    EXPECT_EQ(templateName("000"), "000.DAT");
    EXPECT_EQ(templateName("..\\07"), "..\\07.DAT");
}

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

TEST(HandOffCommand, StartCommandFromTheTail) {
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
        {"blanks before do not count", std::string(10, ' ') + std::string(124, 'x'),
         std::string(124, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(startCommand(row.tail), row.command);
    }
}

TEST(HandOffCommand, InterpreterInvocation) {
    Invocation sh = interpreterInvocation(std::nullopt, "bbs -l");
    EXPECT_EQ(sh.program, "/bin/sh");
    EXPECT_EQ(sh.arguments, (std::vector<std::string>{"-c", "bbs -l"}));

    Invocation custom = interpreterInvocation(std::string_view("/bin/bash"), "x");
    EXPECT_EQ(custom.program, "/bin/bash");
    EXPECT_EQ(custom.arguments, (std::vector<std::string>{"-c", "x"}));

    Invocation interactive = interpreterInvocation(std::nullopt, "");
    EXPECT_EQ(interactive.program, "/bin/sh");
    EXPECT_TRUE(interactive.arguments.empty());
}

}  // namespace
}  // namespace marvane
