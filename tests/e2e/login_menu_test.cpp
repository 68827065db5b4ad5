// The login menu: its screen cell by cell on the terminal, and what each kind
// of reply becomes (seen through the template the hand-off copies).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/bbs_tree.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// Gives the bare names of a directory's entries, without descending into subdirectories. The set
// sorts them, so two listings compare equal whatever order the file system hands them out in. It
// sees files added or removed, not changed contents. A directory that does not exist makes the
// iterator throw.
std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The sysop's tree (tests/support/bbs_tree.h), the roster written by each
// test.
class LoginScreen : public ::testing::Test, public BbsTree {
protected:
    PtyOptions options() { return aim(PtyOptions{}); }

    // The whole login screen for these names (bytes as in the file) shown as
    // these characters.
    static std::vector<std::vector<Span>> menuScreen(const std::vector<std::string>& shown) {
        // One element is one terminal row: banners on rows 1 and 2, row 3 empty, names from row 4,
        // an empty row, then the prompt. Three names take rows 4 to 6 and put the prompt on row 8.
        // This holds only while each name fits on the row of its number; longer names need rows
        // built by hand, as in the test of long names.
        std::vector<std::vector<Span>> screen = {versionBanner(), copyrightBanner(), {}};
        for (std::size_t k = 0; k < shown.size(); ++k) screen.push_back(menuLine(static_cast<int>(k) + 1, shown[k]));
        screen.push_back({});
        screen.push_back(plain(choicePrompt));
        return screen;
    }
};

TEST_F(LoginScreen, ShowsTheNumberedMenuAndEnterQuits) {
    struct Row {
        const char* name;
        std::vector<std::string> names;
    } rows[] = {
        {"one user", {"Alice"}},
        {"three users, commas and quotes verbatim", {"Smith, John", "\"Q\" Bert", "carol"}},
        {"ten users", {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "The Tenth User"}},
        {"an empty name", {"", "Bob"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(roster, rosterBytes(row.names));
        // Listed after the roster is written, so the roster belongs to the expected set and any
        // other new file shows as a difference.
        const auto before = filesIn(sysop);

        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        const auto screen = menuScreen(row.names);
        // The prompt is the last row of the expected screen and rows count from 1, so the size is
        // its row number: 6 for one user, 15 for ten.
        const int promptRow = static_cast<int>(screen.size());
        EXPECT_TRUE(rowsAre(pty, 1, screen));
        EXPECT_TRUE(blankFrom(pty, promptRow + 1));
        // Columns count from 1 too, so the cursor belongs one past the prompt's length, where the
        // reply will be typed.
        EXPECT_TRUE(pty.waitForCursor(promptRow, static_cast<int>(choicePrompt.size()) + 1));

        pty.send(enterKey);
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        // The same rows are compared again after the exit: quitting must leave the menu standing
        // and print nothing below the prompt.
        EXPECT_TRUE(rowsAre(pty, 1, screen));
        EXPECT_TRUE(blankFrom(pty, promptRow + 1));
        // Nothing opened: no template made, no exit information, no BBS.
        EXPECT_EQ(filesIn(sysop), before);
        EXPECT_TRUE(filesIn(bbs).empty());
        EXPECT_FALSE(fileExists(bbsRan));
        EXPECT_EQ(readFile(roster), rosterBytes(row.names));
    }
}

// The cases sit on both sides of two limits of an 80-column row. The number in front of a name
// takes 5 columns, so 75 characters just fit beside it and 76 do not. A name moved to its own row
// has all 80 columns, so 81 characters leave one for a further row.
TEST_F(LoginScreen, LongNamesFollowTheLineFitRule) {
    const std::string n75(75, 'L'), n76(76, 'M'), n80(80, 'N'), n81(81, 'O');
    // A name that has left the row of its number, as a span of its own; the number stays behind on
    // the row above as menuLine(1, "").
    auto name = [](const std::string& text) { return std::vector<Span>{{text, 10, 0}}; };
    struct Row {
        const char* name;
        std::string user;
        std::vector<std::vector<Span>> menu;  // rows from 4 up to the prompt row
    } rows[] = {
        {"75 characters fill the row", n75, {menuLine(1, n75), {}, plain(choicePrompt)}},
        {"76 characters start on the next row", n76, {menuLine(1, ""), name(n76), {}, plain(choicePrompt)}},
        {"a full row adds no empty row", n80, {menuLine(1, ""), name(n80), {}, plain(choicePrompt)}},
        {"81 characters wrap",
         n81,
         {menuLine(1, ""), name(n81.substr(0, 80)), name(n81.substr(80)), {}, plain(choicePrompt)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(roster, rosterBytes({row.user}));
        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        EXPECT_TRUE(rowsAre(pty, 1, {versionBanner(), copyrightBanner(), {}}));
        EXPECT_TRUE(rowsAre(pty, 4, row.menu));
        // The rows listed in the table start below the three fixed ones, so 75 characters put the
        // prompt on row 6, 76 or 80 on row 7 and 81 on row 8.
        const int promptRow = 3 + static_cast<int>(row.menu.size());
        EXPECT_TRUE(blankFrom(pty, promptRow + 1));
        EXPECT_TRUE(pty.waitForCursor(promptRow, static_cast<int>(choicePrompt.size()) + 1));
        pty.send(enterKey);
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
    }
}

TEST_F(LoginScreen, ControlAndHighBytesOfANameShowAsTheirGlyphs) {
    // Names as the file holds them, and the characters they must show as. An
    // LF that does not follow a CR belongs to the name.
    writeFile(roster, std::string("Esc\x1B"
                                  "x\r\n1\r\nBell\x07\r\n2\r\nTab\t.\r\n3\r\nLf\nx\r\n4\r\n"
                                  "Del\x7F\r\n5\r\nCaf\x82 \xFE\r\n6\r\n"));
    PtyScreen pty(options());
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    // Every byte of a name takes one cell, drawn as in code page 437: the tab does not jump to a
    // tab stop, the LF does not break the row, and byte 0x82 shows as é.
    EXPECT_TRUE(rowsAre(pty, 1, menuScreen({"Esc←x", "Bell•", "Tab○.", "Lf◙x", "Del⌂", "Café ■"})));
    // Six names fill rows 4 to 9, row 10 is empty and the prompt is on row 11.
    EXPECT_TRUE(blankFrom(pty, 12));
    pty.send(enterKey);
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
}

TEST_F(LoginScreen, ReplyWithTwoFieldsIsAskedAgain) {
    writeFile(roster, rosterBytes({"Alice"}));
    PtyScreen pty(options());
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    pty.send("1,2");
    // Waits for the echo of the reply before Enter is sent, so the row checked below holds the
    // whole reply.
    ASSERT_TRUE(pty.waitForText(std::string(choicePrompt) + "1,2"));
    pty.send(enterKey);
    // Waits for a given row, because the first prompt is still on row 6 and a search for the text
    // alone would succeed at once.
    ASSERT_TRUE(pty.waitForRow(9, choicePrompt));
    EXPECT_TRUE(
        rowsAre(pty, 6, {plain(std::string(choicePrompt) + "1,2"), {}, plain("Redo from start"), plain(choicePrompt)}));
    EXPECT_TRUE(blankFrom(pty, 10));
    EXPECT_TRUE(pty.waitForCursor(9, static_cast<int>(choicePrompt.size()) + 1));
    // The second prompt must really wait for a reply, not be printed just before the program ends.
    EXPECT_TRUE(pty.stillRunningAfter(std::chrono::milliseconds(200)));

    // A bare Enter at the repeated prompt quits as it does at the first one; nothing of the
    // rejected "1,2" is carried over.
    pty.send(enterKey);
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_FALSE(fileExists(exitInfo));
    EXPECT_FALSE(fileExists(bbsRan));
}

// What a reply becomes, read off which template the hand-off copied. Every
// template holds its own name, so a wrong choice shows which one was taken.
TEST_F(LoginScreen, RepliesAreNormalisedToTheUserNumber) {
    writeFile(roster, rosterBytes({"Alice", "Bob", "Carol"}));
    // Templates exist for the wrong readings as well: 5 beside 05, 0 and 00 beside 000, and 12 for
    // a "1,2" that lost its comma. A wrong reading then finds a file to copy and shows up by its
    // contents.
    for (const char* number : {"0", "00", "000", "01", "02", "05", "07", "10", "12", "5", "7", "1"}) {
        writeFile(sysop + "/" + number + ".DAT", std::string("template ") + number + " ....");
    }
    // Blanks and quotes around the number drop away and a single digit gains a leading zero, so "
    // 5 " becomes 05 and selects 05.DAT. An empty reply, 0 and 00 quit, but 000 is taken as a user
    // number. The roster's three names set no upper limit: 7 still selects 07.DAT.
    struct Row {
        const char* name;
        // A reply that is asked again needs a second line to answer the new prompt: "1,2\n\n"
        // quits there, "1,2\n2\n" goes on to 02.
        std::string input;  // the keys, line ends included
        int exitStatus;
        std::optional<std::string> copied;  // template whose bytes EXITINFO.BBS holds; nullopt: none
        bool redo = false;
    } rows[] = {
        {"Enter alone quits", "\n", 0, std::nullopt},
        {"0 quits", "0\n", 0, std::nullopt},
        {"00 quits", "00\n", 0, std::nullopt},
        {"blanks around 0 quit", "  0  \n", 0, std::nullopt},
        {"quoted empty quits", "\"\"\n", 0, std::nullopt},
        {"000 goes on as 000", "000\n", 0, "000"},
        {"5 becomes 05", "5\n", 0, "05"},
        {"blanks around 5", " 5 \n", 0, "05"},
        {"quoted 7 becomes 07", "\"7\"\n", 0, "07"},
        {"7 beyond the roster", "7\n", 0, "07"},
        {"blanks after the closing quote", "\"7\"  \n", 0, "07"},
        {"10 stays 10", "10\n", 0, "10"},
        {"05 stays 05", "05\n", 0, "05"},
        {"a comma asks again", "1,2\n\n", 0, std::nullopt, true},
        {"text after the closing quote asks again", "\"7\"x\n\n", 0, std::nullopt, true},
        {"asked again, then a choice", "1,2\n2\n", 0, "02", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both traces of the previous row are removed first, otherwise its files would pass for
        // results of this run. A file that is not there does no harm, as the result of the call is
        // ignored.
        std::remove(exitInfo.c_str());
        std::remove(bbsRan.c_str());
        RunOptions o = aim(RunOptions{});
        o.input = row.input;
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        // Compares the two truth values, so a missing message fails and so does one that was not
        // expected.
        EXPECT_EQ(run.output.find("Redo from start") != std::string::npos, row.redo) << run.output;
        if (row.copied) {
            ASSERT_TRUE(fileExists(exitInfo)) << run.output;
            EXPECT_EQ(readFile(exitInfo), "template " + *row.copied + " ....");
            EXPECT_TRUE(fileExists(bbsRan));
        } else {
            EXPECT_FALSE(fileExists(exitInfo)) << run.output;
            EXPECT_FALSE(fileExists(bbsRan));
        }
    }
}

}  // namespace
}  // namespace marvane
