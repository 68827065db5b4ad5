// NO_COLOR on the terminal: set and not empty, the login menu and the setup
// dialog keep every character, cursor move and row of theirs, and every cell
// is in the terminal's own colours; the only SGR sequence sent is SGR 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

enum class Scenario { menu, setup };

// What one run left: the bytes it wrote, and the screen at its end.
struct Seen {
    std::string output;
    std::vector<std::string> rows;
    int cursorRow = 0, cursorColumn = 0;
    std::string notDefault;  // the cells not in the terminal's own colours
};

Seen run(Scenario scenario, const std::optional<std::string>& noColor) {
    ScopedTempDir dir;
    const std::string bbs = dir / "bbs";
    ::mkdir(bbs.c_str(), 0755);
    if (scenario == Scenario::menu) writeFile(dir / "MARVANE.DAT", rosterBytes({"Alice", "Bob", "Carol"}));
    PtyOptions o;
    o.directory = dir.path();
    o.environment["RA"] = bbs;
    o.unset = {"COMSPEC", "NO_COLOR"};
    o.arguments = {"true"};
    if (noColor) {
        o.environment["NO_COLOR"] = *noColor;
        o.unset.pop_back();
    }
    Seen seen;
    PtyScreen pty(o);
    if (scenario == Scenario::menu) {
        EXPECT_TRUE(pty.waitForText(choicePrompt));
        pty.send(enterKey);
    } else {
        // Key by key, each echo awaited, so that every run draws the same
        // redraws.
        EXPECT_TRUE(pty.waitForRow(4, namePrompt));
        std::string typed;
        for (const char key : std::string("Al")) {
            pty.send(std::string(1, key));
            typed += key;
            EXPECT_TRUE(pty.waitForRow(4, std::string(namePrompt) + typed));
        }
        pty.send(enterKey);
        EXPECT_TRUE(pty.waitForRow(5, namePrompt));
        pty.send(enterKey);
    }
    EXPECT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    seen.output = pty.output();
    for (int row = 1; row <= PtyScreen::rows; ++row) {
        seen.rows.push_back(pty.rowText(row));
        for (int column = 1; column <= PtyScreen::columns; ++column) {
            const Cell cell = pty.cell(row, column);
            if (!cell.terminalDefault)
                seen.notDefault += " " + std::to_string(row) + ":" + std::to_string(column) + " '" + cell.text + "' " +
                                   std::to_string(cell.foreground) + "/" + std::to_string(cell.background);
        }
    }
    seen.cursorRow = pty.cursorRow();
    seen.cursorColumn = pty.cursorColumn();
    return seen;
}

const std::regex sgr("\033\\[[0-9;]*m");

std::vector<std::string> sgrSequences(const std::string& output) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), sgr); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string withoutSgr(const std::string& output) { return std::regex_replace(output, sgr, ""); }

TEST(NoColour, SetAndNotEmptyDrawsTheSameScreensInTheTerminalsColours) {
    struct Row {
        const char* name;
        std::optional<std::string> noColor;
        bool colours;
    } rows[] = {
        {"NO_COLOR empty: colours as ever", "", true},
        {"NO_COLOR=1", "1", false},
        {"NO_COLOR=0 counts as set too", "0", false},
    };
    for (const Scenario scenario : {Scenario::menu, Scenario::setup}) {
        SCOPED_TRACE(scenario == Scenario::menu ? "login menu" : "setup dialog");
        const Seen coloured = run(scenario, std::nullopt);
        ASSERT_FALSE(coloured.notDefault.empty()) << "the reference run shows no colour at all";
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const Seen seen = run(scenario, row.noColor);
            if (row.colours) {
                EXPECT_EQ(seen.output, coloured.output);
                continue;
            }
            EXPECT_EQ(seen.rows, coloured.rows);
            EXPECT_EQ(seen.cursorRow, coloured.cursorRow);
            EXPECT_EQ(seen.cursorColumn, coloured.cursorColumn);
            EXPECT_EQ(seen.notDefault, "") << "cells not in the terminal's own colours";
            for (const std::string& sequence : sgrSequences(seen.output))
                EXPECT_EQ(sequence, "\033[0m") << "an SGR sequence other than SGR 0";
            // Every other byte, cursor moves and the scrolling region
            // included, is what the coloured run sent.
            EXPECT_EQ(withoutSgr(seen.output), withoutSgr(coloured.output));
        }
    }
}

}  // namespace
}  // namespace marvane
