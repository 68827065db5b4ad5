// `marvane --help` and `marvane --version` on the real program: the text on
// standard output, status 0, no file looked at or made, and on a terminal
// neither a setting changed nor an escape sequence sent. Any other command
// tail, however close, is the BBS start command as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/fault_tools.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

constexpr std::string_view usageLine = "Usage: marvane [BBS start command ...]";

std::string versionText() {
    // The notice as the banner shows it, the marker span aside.
    return "marvane 1.10\n" + copyrightBanner().at(1).text + "\n";
}

// The usage text as a reader needs it: the command form first, the
// environment, the exit statuses and where the manual is; lines that fit an
// 80-column terminal, in plain ASCII, each ended.
::testing::AssertionResult isUsageText(const std::string& text) {
    if (text.rfind(std::string(usageLine) + "\n", 0) != 0)
        return ::testing::AssertionFailure() << "no usage line:\n" << text;
    for (const char* needed : {"MARVANE.DAT", "EXITINFO.BBS", "  RA ", "  COMSPEC ", "  NO_COLOR ", "/bin/sh",
                               "Exit status: 0", "; 1 ", "man marvane\n"})
        if (text.find(needed) == std::string::npos) return ::testing::AssertionFailure() << "no \"" << needed << "\"";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= 80) return ::testing::AssertionFailure() << "too long for the terminal: " << line;
        for (const char c : line)
            if (c < 32 || c > 126) return ::testing::AssertionFailure() << "not plain ASCII: " << line;
    }
    if (text.back() != '\n') return ::testing::AssertionFailure() << "the last line has no line end";
    return ::testing::AssertionSuccess();
}

// <tmp>/sysop is the current directory, with a roster and a template or
// empty; <tmp>/bbs is RA; COMSPEC is a shell that records its arguments in
// <tmp>/bbs-ran, so a started BBS shows with its command.
class CommandLine : public ::testing::Test {
protected:
    ScopedTempDir dir;
    std::string sysop = dir / "sysop";
    std::string bbs = dir / "bbs";
    std::string shell = dir / "shell";
    std::string bbsRan = dir / "bbs-ran";

    void SetUp() override {
        ::mkdir(sysop.c_str(), 0755);
        ::mkdir(bbs.c_str(), 0755);
        writeFile(shell, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + bbsRan + "\"\n");
        ::chmod(shell.c_str(), 0755);
    }

    void loginTree() {
        writeFile(sysop + "/MARVANE.DAT", rosterBytes({"Alice"}));
        writeFile(sysop + "/01.DAT", patternBytes(40, 'a'));
    }

    RunOptions options(std::vector<std::string> arguments) {
        RunOptions o;
        o.directory = sysop;
        o.input = "1\n";
        o.environment["RA"] = bbs;
        o.environment["COMSPEC"] = shell;
        o.arguments = std::move(arguments);
        return o;
    }
};

TEST_F(CommandLine, HelpAndVersionPrintTheirTextAndTouchNothing) {
    enum class Asks { help, version };
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        Asks asks;
    } rows[] = {
        {"--help", {"--help"}, Asks::help},
        {"--version", {"--version"}, Asks::version},
        {"leading blanks in the argument", {"   --help"}, Asks::help},
        {"an empty argument first: the tail is \" --version\"", {"", "--version"}, Asks::version},
    };
    for (const bool withRoster : {false, true}) {
        SCOPED_TRACE(withRoster ? "beside a roster" : "in an empty directory");
        if (withRoster) loginTree();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const TreeSnapshot before = snapshotTree(dir.path());

            const RedirectedRun run = runRedirected(options(row.arguments));

            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(run.errors, "");
            if (row.asks == Asks::help) EXPECT_TRUE(isUsageText(run.output));
            else EXPECT_EQ(run.output, versionText());
            // No roster made or read, no record copied, no BBS started.
            EXPECT_TRUE(treeUnchanged(dir.path(), before));
        }
    }
}

TEST_F(CommandLine, AnyOtherTailIsTheStartCommand) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        const char* command;  // as the interpreter gets it after -c
    } rows[] = {
        {"a word after --help", {"--help", "x"}, "--help x"},
        {"a word after --version", {"--version", "--help"}, "--version --help"},
        {"a word before --help", {"bbs", "--help"}, "bbs --help"},
        {"a trailing blank", {"--help "}, "--help "},
        {"a leading tab is no blank", {"\t--help"}, "\t--help"},
        {"another letter case", {"--HELP"}, "--HELP"},
        {"the short form", {"-h"}, "-h"},
        {"one letter short", {"--versio"}, "--versio"},
    };
    loginTree();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(bbsRan.c_str());

        const RedirectedRun run = runRedirected(options(row.arguments));

        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find(choicePrompt), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(usageLine), std::string::npos);
        ASSERT_TRUE(fileExists(bbsRan)) << "the BBS was not started";
        EXPECT_EQ(readFile(bbsRan), std::string("-c|") + row.command + "|");
    }
}

// On a terminal the text is all that happens: the settings stay as they
// were, and the bytes that reach the terminal are the text (its line ends
// made CR LF by the terminal), no escape sequence, nothing cleared.
TEST_F(CommandLine, OnATerminalLeavesTheTerminalAlone) {
    loginTree();
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        std::string text = runRedirected(options({word})).output;
        ASSERT_FALSE(text.empty());
        std::string shown = "earlier text\r\n";
        for (const char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
        PtyOptions o;
        o.directory = sysop;
        o.environment["RA"] = bbs;
        o.environment["COMSPEC"] = shell;
        o.arguments = {word};
        o.recordTerminalSettings = true;
        o.before = "echo earlier text";
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        ASSERT_FALSE(pty.settingsBefore().empty());
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
        EXPECT_EQ(pty.output(), shown);
        EXPECT_EQ(pty.output().find('\033'), std::string::npos) << "an escape sequence was sent";
        // The last line of the text stands above the cursor's row.
        EXPECT_EQ(pty.rowText(pty.cursorRow() - 1) + "\n", text.substr(text.rfind('\n', text.size() - 2) + 1));
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    }
}

// A text that cannot be written is not a success.
TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithStatus1) {
    if (const std::string why = fullDeviceUnusable(); !why.empty()) GTEST_SKIP() << why;
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        const std::string command = "'" + marvaneBinary() + "' " + word + " 2>&1 >/dev/full";
        FILE* errors = ::popen(command.c_str(), "r");
        ASSERT_NE(errors, nullptr);
        char buffer[256] = {};
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, errors);
        const int status = ::pclose(errors);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(std::string(buffer, got), "marvane: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace marvane
